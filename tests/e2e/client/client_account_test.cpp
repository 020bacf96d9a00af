// The client's sign-in as a player has it: a stored session in a temporary
// HOME, the local HTTPS backend as a program, and a real dedicated server
// to join. The backend prints every request it gets, so the test reads
// what the client sent. Commands reach the client's console through its
// autoexec.cfg, which it runs again whenever the file changes.

#include <csignal>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using namespace std::chrono_literals;
using varlo::testing::TempFolder;

void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string after(const std::optional<std::string>& line, std::string_view prefix) {
    if (!line || !line->starts_with(prefix)) return {};
    return line->substr(prefix.size());
}

TEST(ClientAccount, AStoredSessionSignsInAndAJoinAsksForATicketBoundToTheKey) {
    TempFolder backend_home;
    ProgramProcess backend(VARLO_TEST_BACKEND_PROGRAM, backend_home.path(), {(backend_home / "backend").string()});
    const std::string base = after(backend.line_starting("base "), "base ");
    const std::string ca = after(backend.line_starting("ca "), "ca ");
    ASSERT_FALSE(base.empty());
    ASSERT_FALSE(ca.empty());
    ASSERT_TRUE(backend.line_starting("pubkey "));
    backend.write("reply GET /me 200 {\"name\":\"bob\"}\n");
    ASSERT_TRUE(backend.line_starting("ok reply GET /me"));

    TempFolder server_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());

    TempFolder client_home;
    write_text(client_home / ".varlo/session", "tok");
    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_text(autoexec, "echo ready\n");
    ProgramProcess client(VARLO_PROGRAM, client_home.path(), {"+set", "cl_backend", base},
                          {{"VARLO_LAUNCHER", "1"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"XDG_CACHE_HOME", VARLO_SHADER_CACHE},
                           {"VARLO_BACKEND_CA_FILE", ca}});

    EXPECT_EQ(backend.line_starting("request GET /me ", 120s), "request GET /me auth=Bearer tok body=");
    ASSERT_TRUE(client.line_starting("signed in as bob", 60s)) << client.rest_of_output(1s);

    write_text(autoexec, "connect " + address + "\n");
    const std::string ticket_request = after(backend.line_starting("request POST /auth/ticket ", 60s),
                                             "request POST /auth/ticket ");
    EXPECT_TRUE(std::regex_match(ticket_request,
                                 std::regex(R"(auth=Bearer tok body=\{"key":"[0-9a-f]{64}","hwid":"[0-9a-f]{64}"\})")))
        << ticket_request;
    EXPECT_TRUE(client.line_starting("connecting to " + address + "...", 60s)) << client.rest_of_output(1s);

    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
    backend.close_input();
    EXPECT_TRUE(backend.wait(30s));
}

}  // namespace
}  // namespace varlo::test
