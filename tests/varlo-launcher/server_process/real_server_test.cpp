// The real dedicated server, installed from this build by the launcher's
// --install, run by a ServerProcess: it reads serverapp.cfg, a real client
// joins and shows in the players list, and quit ends it cleanly.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/standard_output.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/game_client.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/varlo-launcher/launcher_process.hpp"
#include "tests/varlo-launcher/server_process/fake_server_host.hpp"
#include "varlo-launcher/server_process/server_process.hpp"

namespace varlo {
namespace {

constexpr std::string_view listening = "listening on udp port ";

class RealServer : public testing::LauncherProcessTest {
protected:
    RealServer() {
        ignore_write_signals();
        environment.set("HOME", home.path().string());
        environment.unset("LOCALAPPDATA");
    }
    ~RealServer() override { close_server_process(process); }

    std::optional<std::uint16_t> port() const {
        for (const std::string& line : process.log)
            if (line.starts_with(listening)) return static_cast<std::uint16_t>(std::stoul(line.substr(listening.size())));
        return std::nullopt;
    }

    bool frames_until(const std::function<bool()>& done) {
        return test::wait_until([&] {
            update_server_process(process, host, Clock::now());
            return done();
        });
    }

    testing::ScopedEnv environment;
    testing::FakeServerHost host;
    ServerProcess process;
};

TEST_F(RealServer, AJoinedClientIsListedAndQuitEndsItCleanly) {
    ASSERT_EQ(run({"--install", VARLO_RELEASE_FOLDER}).exit_status, 0);
    host.program = server_exe_path(launcher_folder, "0.0.4-p17");
    ASSERT_TRUE(host.program.has_value());
    // The system picks the port (no other test can take it meanwhile); no
    // master server, so nothing leaves this machine.
    host.settings_file = home / ".varlo" / "cfg" / "serverapp.cfg";
    host.settings = "net_port \"0\"\nsv_master \"\"\nsv_hostname \"process test\"\nmap \"square\"\n";

    start_server(process, host, Clock::now());
    ASSERT_TRUE(process.child.has_value()) << process.status.text;
    ASSERT_TRUE(frames_until([&] { return port().has_value() || !process.child; }));
    ASSERT_TRUE(port().has_value()) << fmt::format("{}", fmt::join(process.log, "\n"));

    test::GameClients clients;
    ASSERT_TRUE(test::join_clients(clients, *port(), {"ann"}));
    // Within two polls of the join (3 s apart, at most 6 s and a frame).
    const Instant joined = Clock::now();
    ASSERT_TRUE(test::wait_until([&] {
        clients[0]->poll();
        update_server_process(process, host, Clock::now());
        return !process.players.empty();
    }));
    EXPECT_LT(Clock::now() - joined, std::chrono::milliseconds(6500));
    ASSERT_EQ(process.players.size(), 1u);
    EXPECT_TRUE(process.players[0].starts_with("client 0: ann (not signed in)  ping ")) << process.players[0];
    // The polls' answers stayed out of the log.
    for (const std::string& line : process.log) EXPECT_NE(line, "] status");

    send_console_line(process, "sv_hostname");
    stop_server(process, Clock::now());
    ASSERT_TRUE(frames_until([&] { return !process.child; }));
    EXPECT_EQ(process.log.back(), "server stopped (exit code: 0)");
    EXPECT_TRUE(process.players.empty());
    EXPECT_TRUE(test::wait_until([&] {
        clients[0]->poll();
        return clients[0]->disconnect_reason().has_value();
    }));
    EXPECT_EQ(clients[0]->disconnect_reason(), "server ended the connection: server shut down");
}

}  // namespace
}  // namespace varlo
