// The client's server browser as a player has it: the real client at its
// menu's servers tab under an X server, the local test backend as a
// program listing a server written in the test. The tab's opening fetches
// the list, the listed server is asked about itself, and joining it puts
// it at the head of history.txt. Commands reach the console through
// autoexec.cfg, which the client runs again whenever the file changes.

#include <csignal>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "net/server_query.hpp"
#include "net/udp_socket.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_backend_program.hpp"

namespace varlo::test {
namespace {

using varlo::testing::file_text;
using varlo::testing::write_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

// A server written in the test: a socket on 127.0.0.1 that only listens.
struct ListeningServer {
    ListeningServer() {
        Result<UdpSocket> bound = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
        if (!bound || !bound->set_non_blocking()) std::abort();
        socket.emplace(std::move(*bound));
        port = socket->local_address()->port;
    }

    // Whether a full-size "getinfo" came within the limit.
    bool asked(std::chrono::milliseconds limit) {
        std::array<std::uint8_t, 2048> buffer{};
        return wait_until(
            [&] {
                const Received received = socket->receive_from(buffer);
                if (!received || received->size != getinfo_size) return false;
                return std::string_view(reinterpret_cast<const char*>(buffer.data()) + 1, 8) == "getinfo ";
            },
            limit);
    }

    std::optional<UdpSocket> socket;
    std::uint16_t port = 0;
};

TEST(ClientBrowser, TheServersTabFetchesTheListAsksTheServersAndAJoinIsRemembered) {
    TestBackendProgram backend;
    ASSERT_TRUE(backend.ready);
    const std::string& base = backend.base;
    const std::string& ca = backend.ca;
    ListeningServer server;
    const std::string address = fmt::format("127.0.0.1:{}", server.port);
    ASSERT_TRUE(backend.answer("GET", "/servers", fmt::format("200 [{{\"addr\":\"{}\",\"official\":false}}]", address)));

    TempFolder client_home;
    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    ClientProcess client(client_home.path(), {"--menu", "0", "0", "1280", "720", "+menu", "servers"},
                         {{"VARLO_LAUNCHER", "1"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"XDG_CACHE_HOME", VARLO_SHADER_CACHE},
                          {"VARLO_BACKEND_CA_FILE", ca}},
                         ClientBackend::at(base));

    EXPECT_TRUE(backend.process.line_starting("request GET /servers ", 120s)) << client.rest_of_output(1s);
    EXPECT_TRUE(server.asked(60s));

    write_file(autoexec, "connect " + address + "\n");
    ASSERT_TRUE(client.line_starting("connecting to " + address + "...", 60s)) << client.rest_of_output(1s);
    EXPECT_TRUE(wait_until([&] { return file_text(client_home / ".varlo/history.txt") == address + "\n"; }));

    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    backend.process.close_input();
    EXPECT_TRUE(backend.process.wait(30s));
}

}  // namespace
}  // namespace varlo::test
