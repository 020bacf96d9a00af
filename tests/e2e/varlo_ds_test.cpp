// varlo-ds as a process: its command line, its listing, its console on
// standard input, its socket and its exit status, in a temporary home.

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/console.hpp"
#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "server/host/host.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/e2e/server_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-ds/info_listing.hpp"
#include "varlo-ds/server_cvars.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

using test::DedicatedServerProcess;

// The listing, line by line, is what the server's registrations give.
TEST_F(DedicatedServerProcess, InfoListsTheRegisteredCvarsTheModesAndTheMaps) {
    testing::write_file(home / ".varlo" / "cfg" / "server.cfg", "echo from the config\n");
    testing::write_file(home / ".varlo" / "maps" / "dm6.bsp", "x");
    test::ProgramProcess& listing = run({"--info", "+echo", "ignored"});
    const std::string output = listing.rest_of_output();
    expect_exit(listing, 0);

    Console console("cfg");
    register_program_cvars(console);
    register_gameplay_cvars(console);
    register_host_cvars(console);
    GameFiles files;
    files.sources.push_back(FolderSource{home / ".varlo"});
    std::string expected = "varlo-ds 0.0.4-p17\n";
    for (const std::string& line : info_listing(console, files)) expected += line + "\n";
    EXPECT_EQ(output, expected);
    EXPECT_TRUE(output.ends_with("\nmap square\nmap \"dm6\"\n"));
    EXPECT_FALSE(output.contains('\r'));
    EXPECT_FALSE(output.contains("from the config"));
    EXPECT_FALSE(output.contains("listening"));
}

TEST_F(DedicatedServerProcess, InfoAnywhereButFirstIsAWordAndTheServerStarts) {
    test::ProgramProcess& server = run({"+set", "net_port", "0", "+echo", "--info", "+quit"});
    EXPECT_EQ(server.next_line(), "varlo-ds 0.0.4-p17");
    EXPECT_EQ(server.next_line(), "--info");
    EXPECT_TRUE(server.next_line()->starts_with("listening on udp port "));
    expect_exit(server, 0);
}

TEST_F(DedicatedServerProcess, CommandLineArgumentsBecomeConsoleCommands) {
    test::ProgramProcess& server =
        start({"plain", "+echo", "a;b", "c", "+set", "my_name", "two words", "+my_name", "-console", "+quit"});
    Lines lines;
    while (std::optional<std::string> line = server.next_line()) lines.push_back(*line);
    expect_exit(server, 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "varlo-ds 0.0.4-p17");
    EXPECT_EQ(lines[1], "a;b c");
    EXPECT_EQ(lines[2], "\"my_name\" is \"two words\" (default \"two words\")  ");
    EXPECT_EQ(lines[3], "unknown command: console");
    EXPECT_TRUE(lines[4].starts_with("listening on udp port ")) << lines[4];
}

TEST_F(DedicatedServerProcess, ASecondServerOnTheSamePortFailsWithStatusOne) {
    test::ProgramProcess& first = start();
    const std::uint16_t port = listening_port(first);
    test::ProgramProcess& second = run({"+set", "net_port", std::to_string(port)});
    const std::string output = second.rest_of_output();
    expect_exit(second, 1);
    EXPECT_EQ(output, "varlo-ds 0.0.4-p17\ncan't listen on port " + std::to_string(port) +
                          ": Address already in use\n");
    // The first one never noticed.
    first.write("quit\n");
    expect_exit(first, 0);
}

TEST_F(DedicatedServerProcess, QuitTypedOnStandardInputEndsTheServer) {
    test::ProgramProcess& server = start();
    listening_port(server);
    server.write("  status  \r\nquit\n");
    EXPECT_EQ(server.next_line(), "] status");
    EXPECT_EQ(server.next_line(), "] quit");
    std::optional<std::string> header = server.next_line();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->starts_with("map square | tickrate 250 | ticks last second ")) << *header;
    EXPECT_EQ(server.rest_of_output(), "");
    expect_exit(server, 0);
}

TEST_F(DedicatedServerProcess, KeepsRunningAfterStandardInputCloses) {
    test::ProgramProcess& server = start();
    const std::uint16_t port = listening_port(server);
    server.write("status");  // the last line, without a line feed
    server.close_input();
    EXPECT_EQ(server.next_line(), "] status");
    EXPECT_TRUE(server.next_line()->starts_with("map square | "));
    EXPECT_FALSE(server.wait(300ms).has_value());

    // Still serving: a client can join.
    Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port), "late",
                                               std::string(version_tag), generate_keypair(), std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    for (int i = 0; i < 2000 && !opened->is_connected(); ++i) {
        opened->poll(Clock::now());
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(opened->is_connected());
    server.send_signal(SIGTERM);
    std::optional<test::ProcessEnd> end = server.wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, SIGTERM);
}

// A second of game time is 250 ticks, however busy the machine: status
// shows 0 until the first whole second, then 250.
TEST_F(DedicatedServerProcess, StatusCountsTwoHundredFiftyTicksInASecond) {
    test::ProgramProcess& server = start();
    listening_port(server);
    std::this_thread::sleep_for(1s);
    const std::string counted = "map square | tickrate 250 | ticks last second 250 | tick work avg ";
    const std::string not_yet = "map square | tickrate 250 | ticks last second 0 | tick work avg ";
    std::optional<std::string> header;
    for (int attempt = 0; attempt < 40; ++attempt) {
        server.write("status\n");
        header = server.line_starting("map ");
        ASSERT_TRUE(header);
        if (header->starts_with(counted)) break;
        EXPECT_TRUE(header->starts_with(not_yet)) << *header;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(header->starts_with(counted)) << *header;
    server.write("quit\n");
    expect_exit(server, 0);
}

// Real clients on loopback join through the server's host work, are listed
// by status and are told when the server quits.
TEST_F(DedicatedServerProcess, ClientsJoinAreListedAndHearTheShutdown) {
    test::ProgramProcess& server = start({"+sv_maxclients", "1"});
    const std::uint16_t port = listening_port(server);
    std::vector<NetClient> clients;
    for (const char* name : {"Anna", "Ben"}) {
        Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port), name,
                                                   std::string(version_tag), generate_keypair(), std::nullopt);
        ASSERT_TRUE(opened) << opened.error();
        clients.push_back(std::move(*opened));
    }
    auto all_connected = [&] {
        return std::ranges::all_of(clients, [](const NetClient& c) { return c.is_connected(); });
    };
    for (int i = 0; i < 2000 && !all_connected(); ++i) {
        for (NetClient& client : clients) client.poll(Clock::now());
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(all_connected());

    server.write("status\n");
    ASSERT_TRUE(server.line_starting("map square | "));
    Lines client_lines{*server.next_line(), *server.next_line()};
    EXPECT_TRUE(client_lines[0].starts_with("  client 0: Anna (not signed in)  ping ")) << client_lines[0];
    // Beyond the one player place, the second joins as a spectator.
    EXPECT_TRUE(client_lines[1].starts_with("  client 1: Ben (not signed in, spectating)  ping ")) << client_lines[1];
    EXPECT_TRUE(client_lines[1].ends_with("sees - in the past  packets lost from them 0")) << client_lines[1];

    server.write("quit\n");
    expect_exit(server, 0);
    for (NetClient& client : clients) {
        std::optional<std::string> reason;
        for (int i = 0; i < 200 && !reason; ++i) {
            for (NetEvent& event : client.poll(Clock::now())) {
                if (auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) reason = gone->reason;
            }
            if (!reason) std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(reason, "server ended the connection: server shut down");
    }
}

TEST_F(DedicatedServerProcess, TheRankedKeyNeverReachesTheOutput) {
    testing::write_file(home / ".varlo" / "cfg" / "server.cfg", "set sv_rankedkey from-config\n");
    test::ProgramProcess& server = start({"+set", "sv_rankedkey", "from-args"});
    listening_port(server);
    server.write("sv_rankedkey typed-1\nset sv_rankedkey typed-2\nsv_rankedkey\nhelp sv_rankedkey\n"
                 "cvarlist rankedkey\nquit\n");
    const std::string output = server.rest_of_output();
    expect_exit(server, 0);
    EXPECT_TRUE(output.contains("] sv_rankedkey (hidden)\n")) << output;
    EXPECT_TRUE(output.contains("] set sv_rankedkey (hidden)\n")) << output;
    EXPECT_TRUE(output.contains("sv_rankedkey \"(hidden)\"  the backend's secret ranked key")) << output;
    for (const char* secret : {"from-config", "from-args", "typed-1", "typed-2"}) {
        EXPECT_FALSE(output.contains(secret)) << secret << " in\n" << output;
    }
}

}  // namespace
}  // namespace varlo
