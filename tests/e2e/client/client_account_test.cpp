// The client's sign-in as a player has it: a stored session in a temporary
// HOME, the local HTTPS backend as a program, and a real dedicated server
// to join. The backend prints every request it gets, so the test reads
// what the client sent. Commands reach the client's console through its
// autoexec.cfg, which it runs again whenever the file changes.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_backend_program.hpp"
#include "varlo/account/records/hardware_id.hpp"

namespace varlo::test {
namespace {

using varlo::testing::file_text;
using varlo::testing::write_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

TEST(ClientAccount, AStoredSessionSignsInAndAJoinAsksForATicketBoundToTheKey) {
    TestBackendProgram backend;
    ASSERT_TRUE(backend.ready);
    const std::string& base = backend.base;
    const std::string& ca = backend.ca;
    ASSERT_TRUE(backend.answer("GET", "/me", "200 {\"name\":\"bob\"}"));

    TempFolder server_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());

    TempFolder client_home;
    // As the client stores it: readable by its owner alone (a session file
    // others can read holds no token the client takes).
    write_file(client_home / ".varlo/session", "tok");
    std::filesystem::permissions(client_home / ".varlo/session",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    ClientProcess client(client_home.path(), {},
                         {{"VARLO_LAUNCHER", "1"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"XDG_CACHE_HOME", VARLO_SHADER_CACHE},
                          {"VARLO_BACKEND_CA_FILE", ca}},
                         ClientBackend::at(base));

    EXPECT_EQ(backend.process.line_starting("request GET /me ", 120s), "request GET /me auth=Bearer tok body=");
    ASSERT_TRUE(client.line_starting("signed in as bob", 60s)) << client.rest_of_output(1s);

    write_file(autoexec, "connect " + address + "\n");
    const std::string ticket_request = backend.process.text_after("request POST /auth/ticket ", 60s);
    EXPECT_TRUE(std::regex_match(ticket_request,
                                 std::regex(R"(auth=Bearer tok body=\{"key":"[0-9a-f]{64}","hwid":"[0-9a-f]{64}"\})")))
        << ticket_request;
    // The client runs on this machine, so its id is the one this test computes.
    const std::optional<std::string> machine = compute_hardware_id();
    ASSERT_TRUE(machine.has_value()) << "this machine offers no hardware id source";
    EXPECT_NE(ticket_request.find(fmt::format(R"("hwid":"{}")", *machine)), std::string::npos) << ticket_request;
    EXPECT_TRUE(client.line_starting("connecting to " + address + "...", 60s)) << client.rest_of_output(1s);

    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
    backend.process.close_input();
    EXPECT_TRUE(backend.process.wait(30s));
}

// With Steam answering the ticket request with a failure, login falls back
// to the browser: the stand-in opener on PATH records the address it was
// given, and the backend's 200 to the poll signs the player in and stores
// the session owner-only.
TEST(ClientAccount, LoginFallsBackFromSteamToTheBrowserAndStoresTheSession) {
    TestBackendProgram backend;
    ASSERT_TRUE(backend.ready);
    const std::string& base = backend.base;
    const std::string& ca = backend.ca;
    // The attempt at start-up ends without a sign-in, so login is what signs in.
    ASSERT_TRUE(backend.answer("GET", "/auth/browser/test-code", "500 {\"error\":\"not yet\"}"));

    TempFolder opener_folder;
    const std::filesystem::path opened = opener_folder / "opened";
    write_file(opener_folder / "bin/xdg-open", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{}'\n", opened.string()));
    std::filesystem::permissions(opener_folder / "bin/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");

    TempFolder client_home;
    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    ClientProcess client(
        client_home.path(), {},
        {{"VARLO_LAUNCHER", "1"},
         {"SDL_AUDIODRIVER", "dummy"},
         {"XDG_CACHE_HOME", VARLO_SHADER_CACHE},
         {"VARLO_BACKEND_CA_FILE", ca},
         {"LD_LIBRARY_PATH", VARLO_FAKE_STEAM_FOLDER},
         {"VARLO_FAKE_STEAM", "code=3"},
         {"PATH", (opener_folder / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}},
        ClientBackend::at(base));
    ASSERT_TRUE(client.line_starting("sign-in didn't work: ", 120s)) << client.rest_of_output(1s);

    ASSERT_TRUE(backend.answer("GET", "/auth/browser/test-code", "200 {\"token\":\"tok2\",\"name\":\"ann\"}"));
    const std::size_t before = client.lines().size();
    write_file(autoexec, "login\n");
    ASSERT_TRUE(client.line_starting("signed in as ann", 60s)) << client.rest_of_output(1s);
    std::vector<std::string> account_lines;
    for (std::size_t index = before; index < client.lines().size(); ++index) {
        const std::string& line = client.lines()[index];
        if (line.starts_with("steam sign-in didn't work (") || line.starts_with("sign in through steam") ||
            line.starts_with("signed in as "))
            account_lines.push_back(line.starts_with("steam sign-in") ? "steam" : line);
    }
    EXPECT_EQ(account_lines, (std::vector<std::string>{"steam", "sign in through steam in your browser...",
                                                       "signed in as ann"}));
    EXPECT_EQ(file_text(opened), fmt::format("{0}/sign-in/test-code\n{0}/sign-in/test-code\n", base));
    const std::filesystem::path session = client_home / ".varlo/session";
    EXPECT_EQ(file_text(session), "tok2");
    EXPECT_EQ(std::filesystem::status(session).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    backend.process.close_input();
    EXPECT_TRUE(backend.process.wait(30s));
}

}  // namespace
}  // namespace varlo::test
