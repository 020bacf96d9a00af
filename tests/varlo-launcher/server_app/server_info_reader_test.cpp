/*
 * Checks how a varlo-ds program is run to list its settings, modes and maps, and which outputs and
 * endings are turned down with a message. Most tests write a small shell script in the server's
 * place and run the reader on their own thread, taking its reply from a channel afterwards. Limits
 * on time and output are passed in with the call, so a script that never ends is stopped soon. The
 * last test asks the real server.
 */
#include "varlo-launcher/server_app/server_info_reader.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/wait_until.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::TempFolder;

class ServerInfoReader : public ::testing::Test {
protected:
    // A stub server in its own folder, as a version holds it.
    std::filesystem::path stub(std::string_view body) {
        const std::filesystem::path program = folder_ / "versions" / "0.0.4-p17" / "varlo-ds";
        testing::write_file(program, "#!/bin/sh\n" + std::string(body));
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        return program;
    }

    // The reader returns only after it has replied, so the reply is taken without waiting, and a
    // second look shows that no other follows. A missing reply becomes a failure value, which lets
    // the caller go on comparing.
    ServerInfoReply read(const std::filesystem::path& program, const ListingLimits& limits) {
        Channel<ServerInfoReply> channel;
        read_server_info(program, channel, limits);
        std::optional<ServerInfoReply> reply = channel.try_receive();
        EXPECT_TRUE(reply.has_value());
        EXPECT_FALSE(channel.try_receive().has_value()) << "one reply only";
        return reply.value_or(failure("no reply"));
    }

    // Whether the process the stub named in its pid file is gone (killed and
    // collected: no zombie is left either).
    bool stub_process_gone() {
        // The stubs write their pid and then exec, which keeps the same pid for the program that
        // takes over. A process that was killed but not collected would still have its entry under
        // /proc.
        const std::string pid = testing::file_text(folder_ / "pid");
        EXPECT_FALSE(pid.empty());
        std::string trimmed = pid.substr(0, pid.find('\n'));
        return !std::filesystem::exists(std::filesystem::path("/proc") / trimmed);
    }

    TempFolder folder_;
};

TEST_F(ServerInfoReader, AListingFollowedByAnErrorExitIsAListing) {
    // The stub lists what it was started with: its folder, its arguments and
    // where its standard input and error lead.
    const std::filesystem::path program = stub(
        "printf 'varlo-ds 0.0.4-p17\\n'\n"
        "printf 'cvar \"cwd\" \"%s\" \"\"\\n' \"$(pwd)\"\n"
        "printf 'cvar \"args\" \"%s\" \"\"\\n' \"$*\"\n"
        "printf 'cvar \"in\" \"%s\" \"\"\\n' \"$(readlink /proc/$$/fd/0)\"\n"
        "printf 'cvar \"err\" \"%s\" \"\"\\n' \"$(readlink /proc/$$/fd/2)\"\n"
        "printf 'mode \"lgduel\" \"g_vampiric\" \"1\"\\nmap square\\n'\n"
        "exit 3\n");
    // The script ends with code 3, yet its listing is accepted: it closed its output by itself,
    // and the exit code does not matter.
    const ServerInfoReply reply = read(program, {});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    ServerInfo expected;
    expected.cvars = {{"cwd", program.parent_path().string(), ""},
                      {"args", "--info", ""},
                      {"in", "/dev/null", ""},
                      {"err", "/dev/null", ""}};
    expected.modes = {{"lgduel", {{"g_vampiric", "1"}}}};
    expected.maps = {"square"};
    EXPECT_EQ(*reply, expected);
}

TEST_F(ServerInfoReader, AServerThatStaysAfterItsListingIsKilledAndNotBelieved) {
    // The listing is complete, but the process then sleeps for 60 seconds against a limit of 300
    // milliseconds. A server that does not end by itself may have more to say, so nothing of its
    // output is used.
    const std::filesystem::path program =
        stub("printf 'cvar a 1 h\\nmap square\\n'\necho $$ > '" + (folder_ / "pid").string() + "'\nexec sleep 60\n");
    const ServerInfoReply reply = read(program, {.time_limit = std::chrono::milliseconds(300)});
    EXPECT_EQ(reply, ServerInfoReply(failure("varlo-ds didn't list its settings (is this version too old?)")));
    EXPECT_TRUE(stub_process_gone());
}

TEST_F(ServerInfoReader, OutputPastTheCapKillsTheServer) {
    // The time limit is far beyond the test's own: only the cap can end it.
    const std::filesystem::path program =
        stub("echo $$ > '" + (folder_ / "pid").string() + "'\nexec yes 'cvar a 1 h'\n");
    Channel<ServerInfoReply> channel;
    std::thread worker([&] {
        read_server_info(program, channel, {.time_limit = std::chrono::minutes(10), .output_cap = 64 * 1024});
    });
    std::optional<ServerInfoReply> reply;
    EXPECT_TRUE(test::wait_until([&] { return (reply = channel.try_receive()).has_value(); }));
    // Without a reply the channel is closed before the join, which would otherwise last as long as
    // the reader does, up to its ten minutes.
    if (!reply) channel.close();
    // Joined before the ASSERT below: leaving the test with a thread still joinable would end the
    // whole program.
    worker.join();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, ServerInfoReply(failure("varlo-ds didn't list its settings (is this version too old?)")));
    EXPECT_TRUE(stub_process_gone());
}

TEST_F(ServerInfoReader, OutputThatIsNotUtf8CountsAsNone) {
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8. It spoils the whole output, so the
    // good line for "b" is not used either.
    const std::filesystem::path program = stub("printf 'cvar a 1 \"\\377\"\\ncvar b 2 h\\n'\n");
    EXPECT_EQ(read(program, {}), ServerInfoReply(failure("varlo-ds listed no settings (is this version too old?)")));
}

TEST_F(ServerInfoReader, MapsAndModesWithoutASettingAreNoListing) {
    // "cvar a 1" has no help text and so is no setting. The text may be empty, as in the first
    // test, but it has to be there.
    const std::filesystem::path program = stub("printf 'mode lgduel\\nmap square\\ncvar a 1\\n'\n");
    EXPECT_EQ(read(program, {}), ServerInfoReply(failure("varlo-ds listed no settings (is this version too old?)")));
}

// A failed start gives the program's path and the system's reason, not one of the messages about a
// missing listing.
TEST_F(ServerInfoReader, AProgramThatCannotStartIsNamed) {
    const std::filesystem::path missing = folder_ / "versions" / "gone" / "varlo-ds";
    EXPECT_EQ(read(missing, {}),
              ServerInfoReply(failure("can't start " + missing.string() + ": No such file or directory")));
}

TEST_F(ServerInfoReader, TheWorkerRepliesOnItsOwnThread) {
    const std::filesystem::path program = stub("printf 'cvar a 1 h\\n'\n");
    Result<Receiver<ServerInfoReply>> receiver = spawn_server_info_reader(program);
    ASSERT_TRUE(receiver.has_value());
    // The worker runs beside the test, so the reply is awaited up to a deadline; the wait may also
    // end without one, which is why the type is checked next.
    const auto reply = receiver->receive_until(std::chrono::steady_clock::now() + test::event_limit);
    ASSERT_TRUE(std::holds_alternative<ServerInfoReply>(reply));
    ASSERT_TRUE(std::get<ServerInfoReply>(reply).has_value());
    EXPECT_EQ(std::get<ServerInfoReply>(reply)->cvars, (std::vector<CvarInfo>{{"a", "1", "h"}}));
}

// The build's own dedicated server, in a home of its own so no map of the
// machine's user joins the list.
TEST_F(ServerInfoReader, TheRealServerListsItsSettingsModesAndMap) {
    // Set before the server is started, because a child process takes over the environment as it
    // is at that moment.
    ASSERT_EQ(setenv("HOME", folder_.path().c_str(), 1), 0);
    const ServerInfoReply reply = read(VARLO_DS_PROGRAM, {});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const CvarInfo* mode = find_listed_cvar(*reply, "g_mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->default_value, "lgduel");
    const CvarInfo* port = find_listed_cvar(*reply, "net_port");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->default_value, "27950");
    for (std::string_view own : {"sv_hostname", "sv_maxclients", "sv_maxspectators", "sv_tickrate", "sv_netmode",
                                 "sv_public", "sv_rankedkey"})
        EXPECT_NE(find_listed_cvar(*reply, own), nullptr) << own;
    // An ASSERT, since the lines below index into the modes.
    ASSERT_EQ(reply->modes.size(), 2u);
    EXPECT_EQ(reply->modes[0].name, "lgduel");
    EXPECT_EQ(reply->modes[1].name, "practice");
    EXPECT_EQ(reply->modes[0].presets.size(), 7u);
    EXPECT_EQ(reply->maps, (std::vector<std::string>{"square"}));
}

}  // namespace
}  // namespace varlo
