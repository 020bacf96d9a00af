// varlo-ds as a process: its command line, its listing, its console on
// standard input, its socket and its exit status, in a temporary home.

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/console.hpp"
#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "server/backend/http_agent.hpp"
#include "server/host/host.hpp"
#include "server/sim/game_cvars.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/e2e/server_process.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"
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
    // This config would print a line if it were run, and the check for that text below shows that
    // the listing does not run it.
    testing::write_file(home / ".varlo" / "cfg" / "server.cfg", "echo from the config\n");
    // One byte is no valid map, yet it is listed: the listing goes by file names and does not load
    // the maps.
    testing::write_file(home / ".varlo" / "maps" / "dm6.bsp", "x");
    // The words after --info are not run either, as the exact comparison with the expected output
    // shows.
    test::ProgramProcess& listing = run({"--info", "+echo", "ignored"});
    const std::string output = listing.rest_of_output();
    expect_exit(listing, 0);

    // The expected text is built in this process from the same registration functions the program
    // uses, so a new cvar needs no change here. What the test checks is that the program prints
    // that listing and nothing else.
    Console console("cfg");
    register_program_cvars(console);
    register_game_cvars(console);
    register_host_cvars(console);
    GameFiles files;
    files.sources.push_back(FolderSource{home / ".varlo"});
    std::string expected = "varlo-ds 0.0.4-p17\n";
    for (const std::string& line : info_listing(console, files)) expected += line + "\n";
    EXPECT_EQ(output, expected);
    // The built-in map is written bare and the one from a file in quotes.
    EXPECT_TRUE(output.ends_with("\nmap square\nmap \"dm6\"\n"));
    EXPECT_FALSE(output.contains('\r'));
    EXPECT_FALSE(output.contains("from the config"));
    EXPECT_FALSE(output.contains("listening"));
}

// In first place --info lists and ends. Here it follows +echo, so it is merely the word to print.
TEST_F(DedicatedServerProcess, InfoAnywhereButFirstIsAWordAndTheServerStarts) {
    test::ProgramProcess& server = run({"+set", "net_port", "0", "+echo", "--info", "+quit"});
    EXPECT_EQ(server.next_line(), "varlo-ds 0.0.4-p17");
    EXPECT_EQ(server.next_line(), "--info");
    // The commands of the command line run before the socket opens, so this line comes after the
    // echo. The quit among them still lets the server reach listening before it ends.
    EXPECT_TRUE(server.next_line()->starts_with("listening on udp port "));
    expect_exit(server, 0);
}

TEST_F(DedicatedServerProcess, CommandLineArgumentsBecomeConsoleCommands) {
    // A word starting with plus or minus begins a command and the plain words after it are its
    // arguments. "plain" stands before any command and is dropped, and "-console" becomes the
    // command "console".
    test::ProgramProcess& server =
        start({"plain", "+echo", "a;b", "c", "+set", "my_name", "two words", "+my_name", "-console", "+quit"});
    Lines lines;
    while (std::optional<std::string> line = server.next_line()) lines.push_back(*line);
    expect_exit(server, 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "varlo-ds 0.0.4-p17");
    // The semicolon came inside one argument, so it stays text and does not split the command in
    // two.
    EXPECT_EQ(lines[1], "a;b c");
    // A cvar made by set has its first value as its default and no description, so the line ends
    // in the two blanks that would precede one.
    EXPECT_EQ(lines[2], "\"my_name\" is \"two words\" (default \"two words\")  ");
    EXPECT_EQ(lines[3], "unknown command: console");
    EXPECT_TRUE(lines[4].starts_with("listening on udp port ")) << lines[4];
}

TEST_F(DedicatedServerProcess, ASecondServerOnTheSamePortFailsWithStatusOne) {
    test::ProgramProcess& first = start();
    // The second server is given the port the first one really got, so the clash is certain.
    const std::uint16_t port = listening_port(first);
    test::ProgramProcess& second = run({"+set", "net_port", std::to_string(port)});
    // Reads until the program closes its output, so a server that wrongly kept running would not
    // get past this point as a success.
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
    // The blanks and the carriage return around a command are stripped, as the echo shows. Both
    // lines go in one write, so both are echoed before either answers: "] status", "] quit", then
    // the status header.
    server.write("  status  \r\nquit\n");
    EXPECT_EQ(server.next_line(), "] status");
    EXPECT_EQ(server.next_line(), "] quit");
    std::optional<std::string> header = server.next_line();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->starts_with("map square | tickrate 250 | ticks last second ")) << *header;
    EXPECT_EQ(server.rest_of_output(), "");
    expect_exit(server, 0);
}

// A client joining after standard input closed shows the server still
// serving; a stop signal then ends it as quit does.
TEST_F(DedicatedServerProcess, KeepsRunningAfterStandardInputCloses) {
    test::ProgramProcess& server = start();
    const std::uint16_t port = listening_port(server);
    server.write("status");  // the last line, without a line feed
    server.close_input();
    // Closing the input completes the unfinished line, which is run like any other.
    EXPECT_EQ(server.next_line(), "] status");
    EXPECT_TRUE(server.next_line()->starts_with("map square | "));

    Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port), "late",
                                               std::string(version_tag), generate_keypair(), std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    // The client does its network work inside poll, so every try polls before it asks whether the
    // connection is up.
    EXPECT_TRUE(test::wait_until([&] {
        opened->poll(Clock::now());
        return opened->is_connected();
    }));
    // With standard input closed no quit can be typed, so a signal has to end the server.
    server.send_signal(SIGTERM);
    EXPECT_EQ(server.line_starting("SIGTERM"), "SIGTERM: shutting down");
    expect_exit(server, 0);
}

// The first SIGTERM or SIGINT runs the quit sequence: the clients hear the
// shutdown and the program ends with status 0.
TEST_F(DedicatedServerProcess, AStopSignalRunsQuit) {
    // Each signal gets a server and a client of its own, and the trace names the signal in a
    // failure.
    for (const auto& [number, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        test::ProgramProcess& server = start();
        const std::uint16_t port = listening_port(server);
        Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port), "Anna",
                                                   std::string(version_tag), generate_keypair(), std::nullopt);
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_TRUE(test::wait_until([&] {
            opened->poll(Clock::now());
            return opened->is_connected();
        }));
        server.send_signal(number);
        EXPECT_EQ(server.line_starting(name), std::string(name) + ": shutting down");
        // The exit is awaited before the client is polled again, so the reason read below must
        // have been sent before the program ended.
        expect_exit(server, 0);
        std::optional<std::string> reason;
        EXPECT_TRUE(test::wait_until([&] {
            // Other events may come first. Only a disconnect sets the reason, and the polling
            // stops once there is one.
            for (NetEvent& event : opened->poll(Clock::now())) {
                if (auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) reason = gone->reason;
            }
            return reason.has_value();
        }));
        EXPECT_EQ(reason, "server ended the connection: server shut down");
    }
}

// A second signal ends a server whose orderly stop is held up (here by a
// master that answers only after a minute) at once, as that signal does.
TEST_F(DedicatedServerProcess, ASecondStopSignalEndsAtOnce) {
    testing::ScopedEnv env;
    // Set before the server is started, because a process takes its environment from its parent at
    // the start.
    env.set(backend_ca_file_variable, test::test_ca_file());
    test::SecureBackend backend;
    test::EndpointReply slow;
    slow.delay = 60s;
    // Both the heartbeat and the leave request are slow, so the stop is held up whichever of them
    // it is waiting for.
    backend.set_reply(test::Endpoint::heartbeat, slow);
    backend.set_reply(test::Endpoint::leave, slow);
    test::ProgramProcess& server = run({"+set", "net_port", "0", "+set", "sv_master", backend.base()});
    listening_port(server);
    // The heartbeat must have reached the backend before the signal is sent, so that a request is
    // under way when the stop begins.
    ASSERT_TRUE(test::wait_until([&] { return !backend.requests_to("/servers/heartbeat").empty(); }));
    server.send_signal(SIGINT);
    // This line shows that the first signal was handled. Without waiting for it, the two could
    // arrive together and the order would be open.
    EXPECT_EQ(server.line_starting("SIGINT"), "SIGINT: shutting down");
    server.send_signal(SIGTERM);
    std::optional<test::ProcessEnd> end = server.wait();
    ASSERT_TRUE(end);
    // The process ends by the second signal and not by an exit status, so SIGTERM is expected here
    // and not the SIGINT that came first.
    EXPECT_EQ(end->signal, SIGTERM);
}

// Bytes that are not UTF-8 lose their own line only.
TEST_F(DedicatedServerProcess, ALineThatIsNotUtf8LeavesTheConsoleReading) {
    test::ProgramProcess& server = start();
    listening_port(server);
    // Neither byte can occur in UTF-8. The line is not even echoed, so the next output belongs to
    // "status".
    server.write("\xff\xfe\nstatus\n");
    EXPECT_EQ(server.next_line(), "] status");
    EXPECT_TRUE(server.next_line()->starts_with("map square | "));
    // \xc3 opens a two-byte character that the line feed cuts short, so this otherwise valid
    // command is dropped whole.
    server.write("say \xc3\nquit\n");
    EXPECT_EQ(server.next_line(), "] quit");
    expect_exit(server, 0);
}

// An empty argument is an empty word: the setting becomes empty instead of
// the command losing its value.
TEST_F(DedicatedServerProcess, AnEmptyArgumentReachesTheConsoleAsAnEmptyWord) {
    // The empty strings must survive as words. If they were lost, "set sv_hostname" would be left
    // without a value.
    test::ProgramProcess& server = run({"+set", "net_port", "0", "+set", "sv_master", "", "+set", "sv_hostname", "",
                                        "+sv_hostname"});
    EXPECT_EQ(server.next_line(), "varlo-ds 0.0.4-p17");
    // The +sv_hostname command runs before the server listens, so its answer is the second line,
    // ahead of the port.
    std::optional<std::string> shown = server.next_line();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->starts_with("\"sv_hostname\" is \"\" (default ")) << *shown;
    listening_port(server);
    server.write("sv_master\nquit\n");
    std::optional<std::string> master = server.line_starting("\"sv_master\" is ");
    ASSERT_TRUE(master);
    EXPECT_TRUE(master->starts_with("\"sv_master\" is \"\" (default ")) << *master;
    expect_exit(server, 0);
}

// A second of game time is 250 ticks, however busy the machine: status
// shows 0 until the first whole second, then 250.
TEST_F(DedicatedServerProcess, StatusCountsTwoHundredFiftyTicksInASecond) {
    test::ProgramProcess& server = start();
    listening_port(server);
    const std::string counted = "map square | tickrate 250 | ticks last second 250 | tick work avg ";
    const std::string not_yet = "map square | tickrate 250 | ticks last second 0 | tick work avg ";
    std::optional<std::string> header;
    EXPECT_TRUE(test::wait_until([&] {
        // Each try types one status and reads its one answer. The echo starts with "] " and is
        // passed over by the search for "map ".
        server.write("status\n");
        header = server.line_starting("map ");
        // A missing line also ends the waiting, as more tries would not help. The assertion after
        // the loop then reports it.
        if (!header || header->starts_with(counted)) return true;
        // Counts other than 0 and 250 fail at once: a 249 would mean that a second was cut short
        // and must not be waited away.
        EXPECT_TRUE(header->starts_with(not_yet)) << *header;
        return false;
    }));
    ASSERT_TRUE(header);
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
        // The client is moved into the list, which owns the connection from here on.
        clients.push_back(std::move(*opened));
    }
    auto all_connected = [&] {
        return std::ranges::all_of(clients, [](const NetClient& c) { return c.is_connected(); });
    };
    ASSERT_TRUE(test::wait_until([&] {
        // All clients are polled in every round, so one that is still joining does not leave the
        // others without their network work.
        for (NetClient& client : clients) client.poll(Clock::now());
        return all_connected();
    }));

    server.write("status\n");
    ASSERT_TRUE(server.line_starting("map square | "));
    // A braced list is evaluated from left to right, so the first element is the line printed
    // first.
    Lines client_lines{*server.next_line(), *server.next_line()};
    EXPECT_TRUE(client_lines[0].starts_with("  client 0: Anna (not signed in)  ping ")) << client_lines[0];
    // Beyond the one player place, the second joins as a spectator.
    EXPECT_TRUE(client_lines[1].starts_with("  client 1: Ben (not signed in, spectating)  ping ")) << client_lines[1];
    EXPECT_TRUE(client_lines[1].ends_with("sees - in the past  packets lost from them 0")) << client_lines[1];

    server.write("quit\n");
    expect_exit(server, 0);
    // The exit comes first again, so each client reads a goodbye that was already waiting for it.
    for (NetClient& client : clients) {
        std::optional<std::string> reason;
        test::wait_until([&] {
            for (NetEvent& event : client.poll(Clock::now())) {
                if (auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) reason = gone->reason;
            }
            return reason.has_value();
        });
        // The result of the wait is not looked at because a timeout leaves the reason empty, which
        // fails here.
        EXPECT_EQ(reason, "server ended the connection: server shut down");
    }
}

// The key is given in four ways: by the config, by the command line, as a typed value and by a
// typed set. The console must hide it both when echoing a line and when showing the setting.
TEST_F(DedicatedServerProcess, TheRankedKeyNeverReachesTheOutput) {
    testing::write_file(home / ".varlo" / "cfg" / "server.cfg", "set sv_rankedkey from-config\n");
    test::ProgramProcess& server = start({"+set", "sv_rankedkey", "from-args"});
    listening_port(server);
    // After the two lines that set it, the value is asked for by name, by help and by cvarlist,
    // which are three separate ways of printing it.
    server.write("sv_rankedkey typed-1\nset sv_rankedkey typed-2\nsv_rankedkey\nhelp sv_rankedkey\n"
                 "cvarlist rankedkey\nquit\n");
    const std::string output = server.rest_of_output();
    expect_exit(server, 0);
    EXPECT_TRUE(output.contains("] sv_rankedkey (hidden)\n")) << output;
    EXPECT_TRUE(output.contains("] set sv_rankedkey (hidden)\n")) << output;
    EXPECT_TRUE(output.contains("sv_rankedkey \"(hidden)\"  the backend's secret ranked key")) << output;
    // The four values differ, so a failure names the way by which the key got out.
    for (const char* secret : {"from-config", "from-args", "typed-1", "typed-2"}) {
        EXPECT_FALSE(output.contains(secret)) << secret << " in\n" << output;
    }
}

}  // namespace
}  // namespace varlo
