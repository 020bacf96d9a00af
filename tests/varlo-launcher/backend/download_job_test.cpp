// Downloading and installing a version from the local HTTPS backend into a
// launcher folder of the test's: the digest, the archive's names and kinds,
// what is taken and where it goes, the staging folders, and the redirects.

#include "varlo-launcher/backend/download_job.hpp"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_lock.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-launcher/versions/install_record.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"

namespace varlo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Pk3Entry;

const std::string client_bytes = "#!/bin/sh\necho the client\n";

// A backend and an empty launcher folder for each case. publish() puts an archive on the backend
// and returns the Release that describes it, and install() runs the whole job in the calling
// thread, so its result and the files can be checked right after.
struct Rig {
    SecureBackend backend;
    testing::TempFolder launcher;

    Release publish(const std::string& version, const std::vector<Pk3Entry>& entries) {
        std::string archive = testing::pk3_bytes(entries);
        const std::uint64_t size = archive.size();
        // The backend returns the digest of the bytes it will serve. A test that wants a mismatch
        // changes the Release afterwards.
        std::string digest = backend.publish_release(version, std::move(archive));
        return Release{version, size, digest};
    }
    DownloadResult install(const Release& release, const CallLimits& limits = download_limits) {
        HttpAgent agent(test_ca_file());
        return download_version(agent, backend.base(), release, launcher.path(), limits);
    }
    std::filesystem::path version_folder(std::string_view version) const { return launcher / "versions" / version; }
    std::vector<std::string> files_of(std::string_view version) const {
        std::vector<std::string> names;
        // With an error code, a folder that doesn't exist gives an empty list instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(version_folder(version), error))
            names.push_back(entry.path().filename().string());
        // A folder is listed in no fixed order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> stagings() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(launcher / "staging", error))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// A success gives a marker text, so a test that expects a failure reports a readable difference.
std::string failure_of(const DownloadResult& result) {
    if (const auto* failed = std::get_if<DownloadResult::Failed>(&result.value)) return failed->text;
    return "(installed)";
}

const DownloadResult installed_0_0_5 = DownloadResult::Installed{"0.0.5"};

unsigned mode_of(const std::filesystem::path& path) {
    struct stat status {};
    // lstat looks at the entry itself, so a link put in a program's place wouldn't pass with its
    // target's mode.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(DownloadJob, InstallsTheProgramsOfAnArchiveWithTheirRecord) {
    Rig rig;
    const std::string server(200'000, 's');
    // The programs land directly in the version folder whatever folder they had in the archive:
    // build/varlo becomes varlo. The docs entries aren't programs and are passed over.
    Release release = rig.publish("0.0.5", {Pk3Entry("build/varlo", client_bytes), Pk3Entry("varlo-ds", server),
                                            Pk3Entry("docs/", ""), Pk3Entry("docs/readme.txt", "read me"),
                                            Pk3Entry("libsteam_api.so", "lib", false)});
    EXPECT_EQ(rig.install(release), installed_0_0_5);
    EXPECT_EQ(rig.files_of("0.0.5"), (std::vector<std::string>{".installed", "libsteam_api.so", "varlo", "varlo-ds"}));
    EXPECT_EQ(read_whole_file(rig.version_folder("0.0.5") / "varlo"), client_bytes);
    EXPECT_EQ(read_whole_file(rig.version_folder("0.0.5") / "varlo-ds"), server);
    EXPECT_EQ(mode_of(rig.version_folder("0.0.5") / "varlo"), 0755u);
    EXPECT_EQ(installed_versions(rig.launcher.path()), std::vector<std::string>{"0.0.5"});
    Result<InstallRecord> record = read_install_record(rig.version_folder("0.0.5"));
    ASSERT_TRUE(record) << record.error();
    // The record counts the three programs; its own file .installed makes the fourth name in the
    // folder.
    EXPECT_EQ(record->size(), 3u);
    EXPECT_EQ(recorded_digest(*record, "varlo"), sha256_of(client_bytes));
    // Nothing may be left in staging once the version is in place.
    EXPECT_TRUE(rig.stagings().empty());
    std::vector<RecordedRequest> requests = rig.backend.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/releases/0.0.5");
}

TEST(DownloadJob, TheDigestIsComparedInLowerCaseAndUntrimmedBeforeAnythingIsUnpacked) {
    Rig rig;
    Release release = rig.publish("0.0.5", {Pk3Entry("varlo", client_bytes)});
    Release upper = release;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A digest made of digits alone would have no upper case, and the next check would prove
    // nothing.
    ASSERT_NE(upper.sha256, release.sha256);
    EXPECT_EQ(rig.install(upper), installed_0_0_5);

    const std::string damaged = "the download of 0.0.5 is damaged (wrong checksum): try again";
    // Only the case of letters is forgiven: the right digest with a blank before it or a line end
    // after it is still a mismatch.
    for (std::string sha : {" " + release.sha256, release.sha256 + "\n", std::string(64, '0'), std::string()}) {
        Rig fresh;
        Release wrong = fresh.publish("0.0.5", {Pk3Entry("varlo", client_bytes)});
        wrong.sha256 = sha;
        EXPECT_EQ(failure_of(fresh.install(wrong)), damaged) << sha;
        // Neither folder exists, which shows that the digest is compared before the job creates
        // anything.
        EXPECT_FALSE(std::filesystem::exists(fresh.launcher / "versions"));
        EXPECT_FALSE(std::filesystem::exists(fresh.launcher / "staging"));
    }
}

TEST(DownloadJob, TakesOnlyTheFourProgramsByTheExactLastPartOfTheirNames) {
    struct Case {
        const char* what;
        std::vector<Pk3Entry> entries;
        std::string failure;  // empty: installed
        std::vector<std::string> files;
    };
    // The name that counts is the part after the last slash or backslash, compared exactly:
    // build\varlo is taken, but VARLO and varlo-launcher.old are not. Without a varlo file the
    // version is refused, even when the server and the library are there, and a folder of that
    // name doesn't count.
    const std::vector<Case> cases = {
        {"in a folder", {Pk3Entry("build/x86_64/varlo", client_bytes)}, "", {".installed", "varlo"}},
        {"behind a backslash", {Pk3Entry("build\\varlo", client_bytes)}, "", {".installed", "varlo"}},
        {"only in capitals", {Pk3Entry("VARLO", client_bytes)}, "0.0.5 has no varlo", {}},
        {"server and library only", {Pk3Entry("varlo-ds", "s"), Pk3Entry("libsteam_api.so", "l")},
         "0.0.5 has no varlo", {}},
        {"a folder named varlo", {Pk3Entry("varlo/", ""), Pk3Entry("varlo/readme", "r")}, "0.0.5 has no varlo", {}},
        {"the later of two wins", {Pk3Entry("a/varlo", "first"), Pk3Entry("b/varlo", client_bytes)}, "",
         {".installed", "varlo"}},
        {"the launcher too", {Pk3Entry("varlo", client_bytes), Pk3Entry("varlo-launcher", "L"),
                              Pk3Entry("varlo-launcher.old", "O")}, "", {".installed", "varlo", "varlo-launcher"}},
    };
    for (const Case& c : cases) {
        Rig rig;
        DownloadResult result = rig.install(rig.publish("0.0.5", c.entries));
        if (c.failure.empty()) {
            EXPECT_EQ(result, installed_0_0_5) << c.what << ": " << failure_of(result);
            EXPECT_EQ(rig.files_of("0.0.5"), c.files) << c.what;
            // For the archive with two varlo entries this tells which one was kept: the first
            // holds other bytes.
            EXPECT_EQ(read_whole_file(rig.version_folder("0.0.5") / "varlo"), client_bytes) << c.what;
        } else {
            EXPECT_EQ(failure_of(result), c.failure) << c.what;
            EXPECT_TRUE(installed_versions(rig.launcher.path()).empty()) << c.what;
        }
        // Staging has to be empty after a refusal as well as after an install.
        EXPECT_TRUE(rig.stagings().empty()) << c.what;
    }
}

TEST(DownloadJob, RefusesArchivesWhoseNamesOrLinksWouldLeaveTheVersionFolder) {
    struct Case {
        std::vector<Pk3Entry> entries;
        std::string failure;
    };
    // One bad name refuses the whole archive, even beside a good varlo and even when the entry,
    // such as ../x, isn't a program and would never be taken. The name isn't resolved first to see
    // where it ends: a\..\b would come out as b inside the folder and is refused all the same. In
    // docs/../../varlo-ds the first .. cancels docs and the second one leaves. A link is refused
    // when it bears a program's name.
    const Case cases[] = {
        {{Pk3Entry("varlo", client_bytes), Pk3Entry("../x", "x")}, "not a version zip: ../x leaves the version folder"},
        {{Pk3Entry("varlo", client_bytes), Pk3Entry("/x", "x")}, "not a version zip: /x leaves the version folder"},
        // Names are shown log-safe: a backslash is doubled, a control character escaped.
        {{Pk3Entry("varlo", client_bytes), Pk3Entry("C:\\x", "x")},
         "not a version zip: C:\\\\x leaves the version folder"},
        {{Pk3Entry("varlo", client_bytes), Pk3Entry("a\\..\\b", "x")},
         "not a version zip: a\\\\..\\\\b leaves the version folder"},
        {{Pk3Entry("varlo", client_bytes), Pk3Entry("docs/../../varlo-ds", "x")},
         "not a version zip: docs/../../varlo-ds leaves the version folder"},
        {{Pk3Entry::link("varlo", "/bin/sh")}, "not a version zip: varlo leaves the version folder"},
        {{Pk3Entry("varlo", client_bytes), Pk3Entry::link("bin/varlo-ds", "../../x")},
         "not a version zip: bin/varlo-ds leaves the version folder"},
    };
    for (const Case& c : cases) {
        Rig rig;
        EXPECT_EQ(failure_of(rig.install(rig.publish("0.0.5", c.entries))), c.failure);
        EXPECT_TRUE(installed_versions(rig.launcher.path()).empty()) << c.failure;
        EXPECT_TRUE(rig.stagings().empty()) << c.failure;
        // From versions/0.0.5 the link target ../../x would lead to this path.
        EXPECT_FALSE(std::filesystem::exists(rig.launcher / "x"));
    }
    // A link that is not taken is passed over like any other file.
    Rig rig;
    // The last part of lib/so is "so", which is no program's name, so the link is never unpacked
    // and can do no harm to the install.
    EXPECT_EQ(rig.install(rig.publish("0.0.5", {Pk3Entry("varlo", client_bytes), Pk3Entry::link("lib/so", "x")})),
              installed_0_0_5);
}

TEST(DownloadJob, TheReadersTextForAnEntryThatCannotBeReadAndNoStagingLeft) {
    {
        Rig rig;
        // The entry is encrypted and the job has no password to give, so the zip reader's own text
        // becomes the failure.
        EXPECT_EQ(failure_of(rig.install(rig.publish("0.0.5", {Pk3Entry("varlo", client_bytes, true, "pw")}))),
                  "No password provided");
        EXPECT_TRUE(rig.stagings().empty());
    }
    {
        Rig rig;
        // The entries are stored uncompressed, so the run of 5000 letters can be found in the
        // archive and one byte of it changed.
        std::string archive =
            testing::pk3_bytes({Pk3Entry("varlo-ds", std::string(5000, 'd'), false), Pk3Entry("varlo", client_bytes, false)});
        const std::size_t at = archive.find(std::string(5000, 'd'));
        ASSERT_NE(at, std::string::npos);
        archive[at + 100] = 'e';
        // Published after the damage, so the digest fits the damaged bytes. The job gets past the
        // digest check, and only the entry's CRC can catch the change.
        const std::string digest = rig.backend.publish_release("0.0.5", archive);
        // The size of 0 in this Release doesn't stop the job: it still gets as far as reading the
        // entries.
        EXPECT_EQ(failure_of(rig.install(Release{"0.0.5", 0, digest})), "CRC error");
        EXPECT_TRUE(rig.stagings().empty());
        EXPECT_TRUE(installed_versions(rig.launcher.path()).empty());
    }
    {
        Rig rig;
        const std::string digest = rig.backend.publish_release("0.0.5", "these bytes are no zip archive");
        EXPECT_EQ(failure_of(rig.install(Release{"0.0.5", 0, digest})), "not a version zip: Not a zip archive");
        // The archive is opened before the staging folder is made, so here the folder itself is
        // missing, not just empty.
        EXPECT_FALSE(std::filesystem::exists(rig.launcher / "staging"));
    }
}

TEST(DownloadJob, RequestFailuresTouchNothing) {
    Rig rig;
    // The version becomes part of both the address and a folder path, so names like ../up and .
    // are refused before any request goes out.
    EXPECT_EQ(failure_of(rig.install(Release{"../up", 0, ""})), "../up isn't a version name");
    EXPECT_EQ(failure_of(rig.install(Release{".", 0, ""})), ". isn't a version name");
    EXPECT_TRUE(rig.backend.requests().empty());
    EXPECT_EQ(failure_of(rig.install(Release{"0.0.9", 0, ""})), "can't download 0.0.9: http status: 404");

    // Stored uncompressed, the 5000 bytes alone are more than the limit of 4000 used below,
    // whatever the zip headers add.
    Release release = rig.publish("0.0.5", {Pk3Entry("varlo", std::string(5000, 'v'), false)});
    EXPECT_THAT(failure_of(rig.install(release, CallLimits{std::chrono::seconds(30), 4000})),
                StartsWith("can't download 0.0.5: the response body is larger than request limit: 4000"));
    EndpointReply slow;
    // The delay of 3 seconds is far beyond the limit of 200 milliseconds, so the call has to time
    // out.
    slow.delay = std::chrono::seconds(3);
    slow.body = "x";
    rig.backend.set_reply(Endpoint::release, slow);
    EXPECT_EQ(failure_of(rig.install(release, CallLimits{std::chrono::milliseconds(200), 4000})),
              "can't download 0.0.5: timeout: global");
    // Holds for all the failures above, since they share one launcher folder.
    EXPECT_FALSE(std::filesystem::exists(rig.launcher / "versions"));
    EXPECT_FALSE(std::filesystem::exists(rig.launcher / "staging"));
}

TEST(DownloadJob, InstallingOverAVersionReplacesItWholeWhileItsServerRuns) {
    // Installs 0.0.5 twice into the same launcher folder, with a process started from the first
    // install still running during the second. The new version must replace the folder as a whole
    // and not be merged into it, and the old process must go on undisturbed.
    Rig rig;
    // A stand-in server that runs until told to stop, from the old files.
    const std::string server = "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.02; done\nexit 7\n";
    ASSERT_EQ(rig.install(rig.publish("0.0.5", {Pk3Entry("varlo", client_bytes), Pk3Entry("varlo-ds", server),
                                                Pk3Entry("libsteam_api.so", "old lib")})),
              installed_0_0_5);
    // A file the archive doesn't know; it must be gone after the second install.
    testing::write_file(rig.version_folder("0.0.5") / "extra", "left by hand");
    // Lies outside the version folder, so replacing that folder can't create or remove it.
    const std::filesystem::path stop = rig.launcher / "stop";
    Result<ChildProcess> running =
        ChildProcess::start(rig.version_folder("0.0.5") / "varlo-ds", std::vector<std::string>{stop.string()});
    ASSERT_TRUE(running) << running.error();

    ASSERT_EQ(rig.install(rig.publish("0.0.5", {Pk3Entry("varlo", "new client"), Pk3Entry("varlo-ds", "new server")})),
              installed_0_0_5);
    // The second archive has no libsteam_api.so. The old library and "extra" are both missing from
    // this list, which is what tells a replaced folder from a merged one.
    EXPECT_EQ(rig.files_of("0.0.5"), (std::vector<std::string>{".installed", "varlo", "varlo-ds"}));
    EXPECT_EQ(read_whole_file(rig.version_folder("0.0.5") / "varlo"), std::string("new client"));
    EXPECT_TRUE(rig.stagings().empty());

    Result<std::optional<int>> still = running->poll_exit();
    ASSERT_TRUE(still) << still.error();
    // No exit status yet means that the server lived through the replacement.
    EXPECT_FALSE(still->has_value());
    testing::write_file(stop, "");
    // Bounds the wait, so a server that never ends fails the comparison below instead of hanging
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<int> code;
    while (!code && std::chrono::steady_clock::now() < deadline) {
        Result<std::optional<int>> polled = running->poll_exit();
        ASSERT_TRUE(polled) << polled.error();
        code = *polled;
        if (!code) std::this_thread::yield();
    }
    // An empty `code`, after the deadline, or another status fails here.
    EXPECT_EQ(code, 7);
}

TEST(DownloadJob, AJobDeletesTheStagingFoldersNobodyHoldsAndLeavesHeldOnes) {
    Rig rig;
    // Stands for a job that died halfway: the folder has content but no lock on it.
    testing::write_file(rig.launcher / "staging" / "install-killed" / "varlo", "half");
    testing::write_file(rig.launcher / "staging" / "install-busy" / "varlo", "filling");
    // `busy` keeps the lock until the end of the test, as a job that is still filling its folder
    // would.
    Result<FolderLock> busy = FolderLock::try_hold(rig.launcher / "staging" / "install-busy");
    ASSERT_TRUE(busy) << busy.error();
    // A second hold is refused even within one process. The check below depends on this, because
    // the job runs in the same process as the holder.
    EXPECT_FALSE(FolderLock::try_hold(rig.launcher / "staging" / "install-busy"));
    EXPECT_EQ(rig.install(rig.publish("0.0.5", {Pk3Entry("varlo", client_bytes)})), installed_0_0_5);
    // The unlocked folder and the job's own are gone; only the held one remains.
    EXPECT_EQ(rig.stagings(), std::vector<std::string>{"install-busy"});
    EXPECT_EQ(installed_versions(rig.launcher.path()), std::vector<std::string>{"0.0.5"});
}

// Builds a chain of redirects on one backend and enters it at different points, so that the same
// archive is reached after three hops or would need four.
TEST(DownloadJob, FollowsUpToThreeRedirectsToHttpsOnly) {
    Rig rig;
    Release release = rig.publish("0.0.5", {Pk3Entry("varlo", client_bytes)});
    auto moved_to = [](std::string location) {
        EndpointReply reply;
        reply.status = 302;
        reply.location = std::move(location);
        return reply;
    };
    // The backend points the download at its mirror, three hops away.
    rig.backend.set_path_reply("GET", "/mirror/3", moved_to(rig.backend.base() + "/releases/0.0.5"));
    rig.backend.set_path_reply("GET", "/mirror/2", moved_to(rig.backend.base() + "/mirror/3"));
    rig.backend.set_path_reply("GET", "/mirror/1", moved_to(rig.backend.base() + "/mirror/2"));
    Release via = release;
    // Keeps the digest of 0.0.5, which fits because the chain ends at the same bytes. The version
    // is installed under the name that was asked for, 0.0.6.
    via.version = "0.0.6";
    // Three redirects: from 0.0.6 to /mirror/2, to /mirror/3, to the archive. That is exactly the
    // limit.
    rig.backend.set_path_reply("GET", "/releases/0.0.6", moved_to(rig.backend.base() + "/mirror/2"));
    EXPECT_EQ(rig.install(via), DownloadResult(DownloadResult::Installed{"0.0.6"}));
    Release four = release;
    four.version = "0.0.7";
    // Entering at /mirror/1 adds one hop: /mirror/1, /mirror/2, /mirror/3 and the archive make
    // four, so the job gives up.
    rig.backend.set_path_reply("GET", "/releases/0.0.7", moved_to(rig.backend.base() + "/mirror/1"));
    EXPECT_EQ(failure_of(rig.install(four)), "can't download 0.0.7: too many redirects: more than 3");

    // A backend without TLS that has the very same archive, so the digest would match and only the
    // address can be the reason for the refusal.
    LocalBackend plain(std::nullopt);
    plain.publish_release("0.0.5", testing::pk3_bytes({Pk3Entry("varlo", client_bytes)}));
    Release downgraded = release;
    downgraded.version = "0.0.8";
    rig.backend.set_path_reply("GET", "/releases/0.0.8", moved_to(plain.base() + "/releases/0.0.5"));
    EXPECT_EQ(failure_of(rig.install(downgraded)),
              "can't download 0.0.8: redirect refused: only https addresses are followed");
    // The redirect is refused before a connection is used: the plain backend never saw a request.
    EXPECT_TRUE(plain.requests().empty());
    // Neither refused download left a version behind.
    EXPECT_EQ(installed_versions(rig.launcher.path()), std::vector<std::string>{"0.0.6"});
}

TEST(DownloadJob, TheSpawnedJobSendsItsOneResult) {
    Rig rig;
    testing::ScopedEnv env;
    // The spawned job makes its own agent, so the test's certificate file has to come from the
    // environment and not from an argument as in install().
    env.set(backend_ca_file_variable, test_ca_file());
    Release release = rig.publish("0.0.5", {Pk3Entry("varlo", client_bytes)});
    Result<Receiver<DownloadResult>> receiver = spawn_download_thread(rig.launcher.path(), rig.backend.base(), release);
    ASSERT_TRUE(receiver) << receiver.error();
    Waited<DownloadResult> result = receiver->receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(60));
    // Index 0 means that a result arrived within the 60 seconds; std::get<0> below would throw for
    // anything else.
    ASSERT_EQ(result.index(), 0u);
    EXPECT_EQ(std::get<0>(result), installed_0_0_5);
}

}  // namespace
}  // namespace varlo::test
