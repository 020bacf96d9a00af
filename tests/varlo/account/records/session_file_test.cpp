#include "varlo/account/records/session_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.hpp"
#include "tests/support/file_size_cap.hpp"
#include "tests/support/temp_folder.hpp"

// The stored sign-in against real files in a temporary data folder. Tokens
// are secrets even here: they are compared without ever being printed, so
// a failure message names the case, never the token.

namespace varlo {
namespace {

bool holds(const std::optional<std::string>& token, std::string_view expected) {
    return token.has_value() && *token == expected;
}

bool file_holds(const std::filesystem::path& path, std::string_view expected) {
    const Result<std::string> content = read_whole_file(path);
    return content.has_value() && *content == expected;
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs `work` and returns what it wrote to standard output and error.
template <typename Work>
std::string output_of(Work work) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    work();
    std::string out = ::testing::internal::GetCapturedStdout();
    return out + ::testing::internal::GetCapturedStderr();
}

TEST(SessionFile, LivesInTheDataFolderWithoutExtension) {
    EXPECT_EQ(session_file_path("/home/p/.varlo"), std::filesystem::path("/home/p/.varlo/session"));
}

struct StoredCase {
    const char* what;
    std::string content;
    std::optional<std::string> token;
};

TEST(ReadSession, TrimsWhiteSpaceAndRefusesBlankOrMalformedFilesSilently) {
    const std::vector<StoredCase> cases = {
        {"a line break and spaces after the token", "tok\n  ", "tok"},
        {"white space only", "  \n\n \r\n\t", std::nullopt},
        {"empty", "", std::nullopt},
        {"malformed UTF-8", "tok\xff", std::nullopt},
        {"an encoded surrogate", "tok\xed\xa0\x80", std::nullopt},
        {"Unicode white space at both ends", "\u2028\u00a0t\u00f6k en\u3000\u0085", "t\u00f6k en"},
        {"a plain token as written by hand", "eyJhbGciOi.payload.sig", "eyJhbGciOi.payload.sig"},
    };
    for (const StoredCase& c : cases) {
        testing::TempFolder data;
        testing::write_file(data / "session", c.content);
        ASSERT_EQ(::chmod((data / "session").c_str(), 0600), 0);
        std::optional<std::string> token;
        EXPECT_EQ(output_of([&] { token = read_session(data.path()); }), "") << c.what;
        EXPECT_EQ(token.has_value(), c.token.has_value()) << c.what;
        if (c.token) {
            EXPECT_TRUE(holds(token, *c.token)) << c.what;
        }
    }
}

TEST(ReadSession, AMissingFileOrAFolderInItsPlaceGivesNoneSilently) {
    testing::TempFolder data;
    std::optional<std::string> token = "before";
    EXPECT_EQ(output_of([&] { token = read_session(data.path()); }), "");
    EXPECT_FALSE(token.has_value());
    EXPECT_FALSE(read_session(data / "no such folder").has_value());
    std::filesystem::create_directory(data / "session");
    EXPECT_EQ(output_of([&] { token = read_session(data.path()); }), "");
    EXPECT_FALSE(token.has_value());
}

// Owner-only is what protects the token here: a file that others could
// have read, or that is not plainly this user's own, holds no token.
TEST(ReadSession, RefusesAFileOthersCouldReadOrThatIsNotPlainlyTheUsers) {
    struct ModeCase {
        mode_t mode;
        bool token;
    };
    for (const ModeCase c : {ModeCase{0600, true}, ModeCase{0400, true}, ModeCase{0644, false},
                             ModeCase{0640, false}, ModeCase{0604, false}, ModeCase{0602, false},
                             ModeCase{0610, false}}) {
        testing::TempFolder data;
        testing::write_file(data / "session", "tok");
        ASSERT_EQ(::chmod((data / "session").c_str(), c.mode), 0);
        std::optional<std::string> token;
        EXPECT_EQ(output_of([&] { token = read_session(data.path()); }), "");
        EXPECT_EQ(token.has_value(), c.token) << std::oct << c.mode;
    }
    // A link to an owner-only file: the link could point anywhere.
    testing::TempFolder data;
    testing::write_file(data / "real", "tok");
    ASSERT_EQ(::chmod((data / "real").c_str(), 0600), 0);
    std::filesystem::create_symlink(data / "real", data / "session");
    EXPECT_FALSE(read_session(data.path()).has_value());
    // A pipe in its place is refused without blocking.
    std::filesystem::remove(data / "session");
    ASSERT_EQ(::mkfifo((data / "session").c_str(), 0600), 0);
    EXPECT_FALSE(read_session(data.path()).has_value());
}

TEST(SaveSession, WritesExactlyTheTokenOwnerOnlyAndKeepsItInMemory) {
    testing::TempFolder data;
    // An older file of a wider mode, as an earlier build might have left it.
    testing::write_file(data / "session", "an older and longer token text");
    ASSERT_EQ(::chmod((data / "session").c_str(), 0644), 0);
    std::optional<std::string> stored = "old token";
    std::optional<std::string> line;
    EXPECT_EQ(output_of([&] { line = save_session(data.path(), stored, "new-token-4f1c"); }), "");
    EXPECT_FALSE(line.has_value());
    EXPECT_TRUE(holds(stored, "new-token-4f1c"));
    EXPECT_TRUE(file_holds(data / "session", "new-token-4f1c"));
    EXPECT_EQ(mode_of(data / "session"), 0600u);
    EXPECT_EQ(names_in(data.path()), std::vector<std::string>{"session"});
    // The launcher reads back what the client saved.
    EXPECT_TRUE(holds(read_session(data.path()), "new-token-4f1c"));
}

TEST(SaveSession, AWriteFailingHalfWayKeepsTheOldFileAndTheNewTokenInMemory) {
    testing::TempFolder data;
    testing::write_file(data / "session", "old-token");
    std::optional<std::string> stored = "old-token";
    std::optional<std::string> line;
    {
        // The new token is longer than the cap: its first bytes reach the
        // temporary file, then the write fails as on a full disk.
        testing::FileSizeCap cap(8);
        line = save_session(data.path(), stored, std::string(48, 'k'));
    }
    EXPECT_EQ(line, std::optional<std::string>(
                        "couldn't save the sign-in (File too large); you'll need to sign in again next time"));
    EXPECT_TRUE(holds(stored, std::string(48, 'k')));
    EXPECT_TRUE(file_holds(data / "session", "old-token"));
    EXPECT_EQ(names_in(data.path()), std::vector<std::string>{"session"});
}

TEST(SaveSession, AMissingDataFolderIsReportedAndTheTokenStillKept) {
    testing::TempFolder data;
    std::optional<std::string> stored;
    const std::optional<std::string> line = save_session(data / "gone", stored, "tok");
    EXPECT_EQ(line, std::optional<std::string>("couldn't save the sign-in (No such file or directory); you'll need "
                                               "to sign in again next time"));
    EXPECT_TRUE(holds(stored, "tok"));
}

TEST(DeleteSessionFile, DeletesTheFileAndIgnoresEveryFailureSilently) {
    testing::TempFolder data;
    testing::write_file(data / "session", "tok");
    EXPECT_EQ(output_of([&] { delete_session_file(data.path()); }), "");
    EXPECT_FALSE(std::filesystem::exists(data / "session"));
    // No file: nothing happens, nothing is said.
    EXPECT_EQ(output_of([&] { delete_session_file(data.path()); }), "");
    EXPECT_EQ(output_of([&] { delete_session_file(data / "no such folder"); }), "");
    // A folder of that name is not the session's to delete.
    std::filesystem::create_directory(data / "session");
    EXPECT_EQ(output_of([&] { delete_session_file(data.path()); }), "");
    EXPECT_TRUE(std::filesystem::is_directory(data / "session"));
}

TEST(SessionProtection, LeavesTheBytesAsTheyAreOnThisSystem) {
    const std::string bytes("t\0k\xff\n", 5);
    EXPECT_TRUE(protect_session(bytes) == bytes);
    EXPECT_TRUE(holds(unprotect_session(bytes), bytes));
}

}  // namespace
}  // namespace varlo
