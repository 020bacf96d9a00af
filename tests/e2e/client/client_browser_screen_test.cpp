// The server browser's screen in the real client under an X server: the
// local test backend lists two real varlo-ds and a server written in the
// test that answers late as another version; the menu's servers tab shows
// the three rows, the late one last and grey; a row clicked and "join"
// join its server, which then heads history.txt; a real double click on a
// row joins too; in a local game F1 opens and closes the floating window.

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "net/handshake.hpp"
#include "net/udp_socket.hpp"
#include "tests/e2e/client/watched_client.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_backend_program.hpp"

namespace varlo::test {
namespace {

using varlo::testing::append_file;
using varlo::testing::file_text;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

// A server of another version written in the test: it answers every query
// 600 ms late, on a thread of its own: later than a busy machine delays the
// real servers' answers, and well within the browser's one second.
class LateServer {
public:
    LateServer() {
        Result<UdpSocket> bound = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
        if (!bound || !bound->set_non_blocking()) std::abort();
        socket_.emplace(std::move(*bound));
        port = socket_->local_address()->port;
        thread_ = std::thread([this] { run(); });
    }
    ~LateServer() {
        stop_ = true;
        thread_.join();
    }

    std::uint16_t port = 0;
    std::atomic<int> answered = 0;

private:
    void run() {
        std::array<std::uint8_t, 2048> buffer{};
        while (!stop_) {
            const Received received = socket_->receive_from(buffer);
            if (!received) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (received->size < 9 || buffer[0] != 0) continue;
            const std::string text(reinterpret_cast<const char*>(buffer.data()) + 1, received->size - 1);
            if (!text.starts_with("getinfo ")) continue;
            const std::string number = text.substr(8, text.find(' ', 8) - 8);
            std::this_thread::sleep_for(600ms);
            (void)socket_->send_to(
                received->from,
                connectionless_packet(fmt::format("info {} name\\late duel\\map\\square\\mode\\lgduel\\players\\0"
                                                  "\\max\\2\\tick\\250\\netmode\\q3\\version\\0.0.3-p16",
                                                  number)));
            ++answered;
        }
    }

    std::optional<UdpSocket> socket_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

struct DuelServer {
    DuelServer(const TestBackendProgram& backend, std::string_view name)
        : process(VARLO_DS_PROGRAM, home.path(),
                  {"+set", "net_port", "0", "+set", "sv_master", backend.base, "+set", "sv_hostname", std::string(name)},
                  {{"VARLO_BACKEND_CA_FILE", backend.ca}}) {
        port = process.text_after("listening on udp port ");
    }
    ~DuelServer() {
        process.write("quit\n");
        (void)process.wait(30s);
    }
    TempFolder home;
    ProgramProcess process;
    std::string port;
};

// The text rows of the list's name column: bands of rows of pixels with
// text in them, top to bottom, each with its brightest pixel.
struct TextBand {
    int top = 0;
    int bottom = 0;
    int brightest = 0;
};

std::vector<TextBand> text_bands(const Picture& picture, int x0, int x1, int y0, int y1) {
    std::vector<TextBand> bands;
    bool inside = false;
    for (int y = y0; y < y1; ++y) {
        int brightest = 0;
        for (int x = x0; x < x1; ++x) brightest = std::max(brightest, picture.brightness(x, y));
        const bool text = brightest > 120;
        if (text && !inside) bands.push_back({y, y, 0});
        if (text) {
            bands.back().bottom = y;
            bands.back().brightest = std::max(bands.back().brightest, brightest);
        }
        inside = text;
    }
    return bands;
}

TEST(ClientBrowserScreen, TheServersTabListsAndARowJoins) {
    TestBackendProgram backend;
    ASSERT_FALSE(backend.base.empty());
    DuelServer alpha(backend, "alpha duel");
    DuelServer beta(backend, "beta duel");
    LateServer late;
    ASSERT_FALSE(alpha.port.empty());
    ASSERT_FALSE(beta.port.empty());
    backend.process.write(fmt::format(
        "reply GET /servers 200 [{{\"addr\":\"127.0.0.1:{}\",\"official\":true}},{{\"addr\":\"127.0.0.1:{}\","
        "\"official\":true}},{{\"addr\":\"127.0.0.1:{}\",\"official\":true}}]\n",
        late.port, alpha.port, beta.port));
    ASSERT_TRUE(backend.process.line_starting("ok reply GET /servers"));

    WatchedClient running;
    running.start(in_menu_window({"+menu", "servers"}), backend);
    ASSERT_TRUE(backend.process.line_starting("request GET /servers ", 120s)) << running.client->rest_of_output(1s);
    ASSERT_TRUE(wait_until([&] { return late.answered > 0; }));
    // The servers write their names at their first periodic update; the
    // community tab shows them once their answers are in.
    ASSERT_TRUE(running.capture_after("menu servers", "servers"));
    Picture picture = read_picture(running.png("servers"));
    ASSERT_NE(picture.pixels, nullptr);
    // The name column, below the head row.
    std::vector<TextBand> rows = text_bands(picture, 62, 300, 158, 380);
    ASSERT_EQ(rows.size(), 3u) << "three servers";
    EXPECT_LT(rows[2].brightest, 180) << "the other version's row, last and grey";
    EXPECT_GT(rows[0].brightest, 200);
    EXPECT_GT(rows[1].brightest, 200);

    // The first row selected, then "join" below the list. The double
    // click's own timing is the headless screen tests' part.
    const int y = (rows[0].top + rows[0].bottom) / 2;
    ASSERT_NO_FATAL_FAILURE(running.click_at(200, y, "row"));
    ASSERT_NO_FATAL_FAILURE(running.click_at(23, 411, "join"));
    // The captures' round trips may already have read the line.
    std::optional<std::string> connecting;
    for (const std::string& line : running.client->lines()) {
        if (line.starts_with("connecting to 127.0.0.1:")) connecting = line;
    }
    if (!connecting) connecting = running.client->line_starting("connecting to 127.0.0.1:", 60s);
    ASSERT_TRUE(connecting.has_value()) << running.client->rest_of_output(1s);
    const std::string joined = connecting->substr(std::string_view("connecting to ").size());
    const std::string address = joined.substr(0, joined.size() - 3);
    EXPECT_TRUE(address == "127.0.0.1:" + alpha.port || address == "127.0.0.1:" + beta.port) << address;
    EXPECT_TRUE(wait_until([&] { return file_text(running.home / ".varlo/history.txt").starts_with(address + "\n"); }));
}

// The frame rate a capture's figures give.
int captured_fps(const std::filesystem::path& stats) {
    const std::string text = file_text(stats);
    const std::size_t at = text.find("\nfps_avg: ");
    if (at == std::string::npos) return 0;
    return std::atoi(text.c_str() + at + std::string_view("\nfps_avg: ").size());
}

TEST(ClientBrowserScreen, ADoubleClickOnARowJoinsItsServer) {
    TestBackendProgram backend;
    ASSERT_FALSE(backend.base.empty());
    DuelServer alpha(backend, "alpha duel");
    ASSERT_FALSE(alpha.port.empty());
    backend.process.write(
        fmt::format("reply GET /servers 200 [{{\"addr\":\"127.0.0.1:{}\",\"official\":true}}]\n", alpha.port));
    ASSERT_TRUE(backend.process.line_starting("ok reply GET /servers"));
    WatchedClient running;
    running.start(in_menu_window({"+menu", "servers"}), backend);
    ASSERT_TRUE(backend.process.line_starting("request GET /servers ", 120s)) << running.client->rest_of_output(1s);
    // The row shows once the server's answer is in.
    std::vector<TextBand> rows;
    ASSERT_TRUE(wait_until(
        [&] {
            std::ofstream(running.autoexec(), std::ios::binary | std::ios::trunc) << "wait 5\ncapture servers\n";
            if (!running.client->line_starting("capture saved: " + running.png("servers").string(), 120s)) return true;
            const Picture picture = read_picture(running.png("servers"));
            rows = picture.pixels ? text_bands(picture, 62, 300, 158, 380) : std::vector<TextBand>{};
            return !rows.empty() && rows[0].brightest > 200;
        },
        60s));
    ASSERT_EQ(rows.size(), 1u);
    const int y = (rows[0].top + rows[0].bottom) / 2;

    // The toolkit takes two presses as a double click when the second comes
    // in a later frame than the first and within its double-click time of
    // it, counted in the frames' own times: so the two clicks go about a
    // frame and a half apart, at the frame rate the client runs at here, and
    // an attempt that still lands both in one frame (or too far apart) only
    // selects the row and is made again.
    const int fps = std::max(captured_fps(running.home / ".varlo/captures/servers.txt"), 1);
    const int delay = std::clamp(1500 / fps, 20, 200);
    std::optional<std::string> connecting;
    for (int attempt = 0; attempt < 10 && !connecting; ++attempt) {
        ASSERT_TRUE(run_xdotool(focus_client +
                                fmt::format(" mousemove --window %1 200 {} click --repeat 2 --delay {} 1", y, delay)));
        connecting = running.client->line_starting("connecting to 127.0.0.1:", 5s);
    }
    ASSERT_TRUE(connecting.has_value()) << "no double click registered at " << fps << " frames a second";
    EXPECT_EQ(*connecting, fmt::format("connecting to 127.0.0.1:{}...", alpha.port));
    EXPECT_TRUE(wait_until(
        [&] { return file_text(running.home / ".varlo/history.txt").starts_with(fmt::format("127.0.0.1:{}\n", alpha.port)); }));
}

// Whether the floating window shows: 960 x 540 in the middle of the
// screen, its title bar a blue band across its top that neither the game's
// sky nor its walls have.
bool browser_window_shows(const Picture& picture) {
    const int y = picture.height / 2 - 270 + 9;
    int blue = 0;
    for (int x = picture.width / 2 - 440; x < picture.width / 2 + 440; ++x) {
        const std::array<int, 3> c = picture.at(x, y);
        blue += c[2] > 90 && c[2] - c[0] > 50 ? 1 : 0;
    }
    return blue > 800;
}

std::size_t list_fetches(const ProgramProcess& backend) {
    return static_cast<std::size_t>(std::ranges::count_if(
        backend.lines(), [](const std::string& line) { return line.starts_with("request GET /servers "); }));
}

TEST(ClientBrowserScreen, FOneOpensTheFloatingWindowInALocalGameAndClosesItWithoutAFetch) {
    TestBackendProgram backend;
    ASSERT_FALSE(backend.base.empty());
    WatchedClient running;
    running.start({}, backend);
    // Each capture's picture is read at once: a reload of the autoexec
    // runs the whole file again, and with it every capture written there.
    const auto picture_after = [&](std::string_view commands, std::string_view name) {
        std::ofstream(running.autoexec(), std::ios::binary | std::ios::trunc)
            << fmt::format("{}\nwait 5\ncapture {}\n", commands, name);
        EXPECT_TRUE(running.client->line_starting("capture saved: " + running.png(name).string(), 120s));
        return read_picture(running.png(name));
    };
    const Picture game = picture_after("", "game");
    ASSERT_NE(game.pixels, nullptr) << running.client->rest_of_output(1s);
    ASSERT_GE(game.width, 960);
    ASSERT_GE(game.height, 540);
    EXPECT_FALSE(browser_window_shows(game));
    EXPECT_EQ(list_fetches(backend.process), 0u);

    ASSERT_TRUE(run_xdotool(focus_client + " key F1"));
    ASSERT_TRUE(backend.process.line_starting("request GET /servers ", 60s)) << running.client->rest_of_output(1s);
    const Picture open = picture_after("", "open");
    ASSERT_NE(open.pixels, nullptr);
    EXPECT_TRUE(browser_window_shows(open));

    ASSERT_TRUE(run_xdotool(focus_client + " key F1"));
    const Picture closed = picture_after("", "closed");
    ASSERT_NE(closed.pixels, nullptr);
    EXPECT_FALSE(browser_window_shows(closed));

    // The next fetch the backend sees is the one a later opening makes.
    const Picture again = picture_after("serverbrowser", "again");
    ASSERT_NE(again.pixels, nullptr);
    EXPECT_TRUE(browser_window_shows(again));
    ASSERT_TRUE(backend.process.line_starting("request GET /servers ", 60s));
    EXPECT_EQ(list_fetches(backend.process), 2u);
}

}  // namespace
}  // namespace varlo::test
