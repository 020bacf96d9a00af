// The client plays on a real dedicated server from its command line: it
// joins, stands, runs forward for a while and stops, capturing before and
// after. Its predicted player must cover the ground the server lets it, and
// the server must agree with nearly every command it predicted, also when
// the client's packets are held back by 100 ms.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/game_client.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::file_text;
using namespace std::chrono_literals;
using varlo::test::GameClient;
using varlo::test::GameClients;
using varlo::testing::TempFolder;

// The value of one "key: value" line of a capture's stats text.
std::optional<std::string> stats_value(const std::string& text, std::string_view key) {
    const std::string head = std::string(key) + ": ";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(head)) return line.substr(head.size());
    }
    return std::nullopt;
}

struct Position {
    double x = 0;
    double y = 0;
    double z = 0;
};

std::optional<Position> position_of(const std::string& text) {
    const std::optional<std::string> value = stats_value(text, "position");
    if (!value) return std::nullopt;
    Position p;
    std::istringstream in(*value);
    if (!(in >> p.x >> p.y >> p.z)) return std::nullopt;
    return p;
}

struct PredictionCase {
    const char* name;
    const char* fakelag;
};

void PrintTo(const PredictionCase& c, std::ostream* out) { *out << c.name; }

class PlayingOnAServer : public ::testing::TestWithParam<PredictionCase> {};

TEST_P(PlayingOnAServer, RunsForwardAsTheServerAgrees) {
    TempFolder server_home;
    TempFolder client_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());

    ClientProcess client(
        client_home.path(), {"+set",      "net_fakelag", GetParam().fakelag,
                             "+connect",  address,       "+wait",
                             "250",       "+capture",    "b",
                             "++forward", "+wait",       "250",
                             "+-forward", "+wait",       "60",
                             "+capture",  "c",           "+wait",
                             "1",         "+quit"},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    const std::optional<std::string> in_game = client.line_starting("in the game after ", 120s);
    ASSERT_TRUE(in_game) << client.rest_of_output(1s);
    EXPECT_TRUE(in_game->ends_with(" s")) << *in_game;
    const std::filesystem::path captures = client_home / ".varlo/captures";
    ASSERT_TRUE(client.line_starting("capture saved: " + (captures / "b.png").string(), 120s))
        << client.rest_of_output(1s);
    ASSERT_TRUE(client.line_starting("capture saved: " + (captures / "c.png").string(), 120s))
        << client.rest_of_output(1s);
    const std::optional<ProcessEnd> end = client.wait(60s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);

    const std::string before = file_text(captures / "b.txt");
    const std::string after = file_text(captures / "c.txt");
    const std::optional<Position> from = position_of(before);
    const std::optional<Position> to = position_of(after);
    ASSERT_TRUE(from && to) << before << after;
    const double moved = std::hypot(to->x - from->x, to->y - from->y);
    EXPECT_GE(moved, 100.0) << before << after;
    const std::optional<std::string> errors = stats_value(after, "prediction_errors");
    ASSERT_TRUE(errors) << after;
    EXPECT_LE(std::stoi(*errors), 2) << after;

    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

// "slot@x,y,z" items of a capture's other_players line.
std::map<std::uint64_t, Position> other_players_of(const std::string& text) {
    std::map<std::uint64_t, Position> players;
    std::istringstream items(stats_value(text, "other_players").value_or(""));
    for (std::string item; items >> item;) {
        std::uint64_t slot = 0;
        Position p;
        char at = 0, comma = 0, comma2 = 0;
        std::istringstream in(item);
        if (in >> slot >> at >> p.x >> comma >> p.y >> comma2 >> p.z && at == '@') players[slot] = p;
    }
    return players;
}

// The captured view's yaw and pitch: "yaw {} pitch {}".
std::optional<std::pair<double, double>> view_of(const std::string& text) {
    std::istringstream in(stats_value(text, "view").value_or(""));
    std::string yaw_word, pitch_word;
    double yaw = 0, pitch = 0;
    if (!(in >> yaw_word >> yaw >> pitch_word >> pitch) || yaw_word != "yaw") return std::nullopt;
    return std::pair(yaw, pitch);
}

// The client joins a real server where a test player stands (it joined and
// keeps sending idle input), runs the console text `script`, and leaves its
// capture's stats and what the standing player's own snapshots last said.
// The script's captures are named in `captures`, the last taken last: its
// stats are kept, and every capture's picture; the client's last command
// is quit. `react` is given each console line as it comes: console text it
// answers with is run by the client (through its autoexec.cfg, which the
// console runs again when it changes).
using LineReaction = std::function<std::optional<std::string>(const std::string& line)>;
struct BesideAnother {
    std::string stats;
    std::vector<std::string> lines;  // the client's console output
    std::vector<Picture> pictures;   // in the order of `captures`
    std::uint64_t other_slot = 0;
    Position other_position;
};

std::optional<BesideAnother> play_beside_another(const std::vector<std::string>& script,
                                                 const std::vector<std::string>& captures,
                                                 const LineReaction& react = {}) {
    TempFolder server_home;
    TempFolder client_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    EXPECT_TRUE(listening) << server.rest_of_output(1s);
    if (!listening) return std::nullopt;
    const std::string port = listening->substr(std::string_view("listening on udp port ").size());
    const auto idle = [](GameClient&) { return std::optional(UserCmd{.duration_us = 4000}); };
    GameClients others;
    if (!join_clients(others, static_cast<std::uint16_t>(std::stoi(port)), {"stander"}, idle)) return std::nullopt;
    others[0]->send_text("join");

    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    std::filesystem::create_directories(autoexec.parent_path());
    std::ofstream(autoexec, std::ios::binary) << "// watched\n";
    std::vector<std::string> arguments{"+connect", "127.0.0.1:" + port};
    arguments.insert(arguments.end(), script.begin(), script.end());
    ClientProcess client(
        client_home.path(), arguments,
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    bool saved = false;
    std::vector<std::string> lines;
    const std::filesystem::path folder = client_home / ".varlo/captures";
    const std::string last_saved = "capture saved: " + (folder / (captures.back() + ".png")).string();
    play_until(
        others, idle,
        [&] {
            while (const std::optional<std::string> line = client.next_line(0ms)) {
                if (*line == last_saved) saved = true;
                if (react) {
                    if (const std::optional<std::string> answer = react(*line)) {
                        std::ofstream(autoexec, std::ios::binary | std::ios::trunc) << *answer;
                    }
                }
                lines.push_back(*line);
            }
            return saved;
        },
        120s);
    if (!saved) {
        std::string said;
        for (const std::string& line : lines) said += line + "\n";
        ADD_FAILURE() << "no capture " << captures.back() << "\n" << said << client.rest_of_output(1s);
    }
    EXPECT_TRUE(client.wait(60s));
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
    const Snapshot* latest = others[0]->latest();
    if (!saved || latest == nullptr) return std::nullopt;
    const Vec3& origin = latest->player.origin;
    BesideAnother run{file_text(folder / (captures.back() + ".txt")),
                      std::move(lines),
                      {},
                      others[0]->slot().value(),
                      {origin.x, origin.y, origin.z}};
    for (const std::string& name : captures) run.pictures.push_back(read_picture(folder / (name + ".png")));
    return run;
}

TEST(PlayingBesideAnother, AStandingPlayerIsDrawnWhereItStands) {
    const std::optional<BesideAnother> run =
        play_beside_another({"+wait", "250", "+capture", "d", "+wait", "1", "+quit"}, {"d"});
    ASSERT_TRUE(run);
    const std::map<std::uint64_t, Position> drawn = other_players_of(run->stats);
    const auto stander = drawn.find(run->other_slot);
    ASSERT_NE(stander, drawn.end()) << run->stats;
    const Position& p = run->other_position;
    EXPECT_LE(std::hypot(stander->second.x - p.x, stander->second.y - p.y, stander->second.z - p.z), 2.0) << run->stats;
}

TEST(PlayingBesideAnother, LookatTurnsTheViewOntoTheOtherPlayer) {
    const std::optional<BesideAnother> run =
        play_beside_another({"+wait", "250", "+lookat", "+wait", "5", "+capture", "e", "+wait", "1", "+quit"}, {"e"});
    ASSERT_TRUE(run);
    const std::map<std::uint64_t, Position> drawn = other_players_of(run->stats);
    const auto target = drawn.find(run->other_slot);
    const std::optional<Position> own = position_of(run->stats);
    const std::optional<std::pair<double, double>> view = view_of(run->stats);
    ASSERT_TRUE(target != drawn.end() && own && view) << run->stats;
    const double toward = std::atan2(target->second.y - own->y, target->second.x - own->x) * 180.0 / std::numbers::pi;
    EXPECT_LE(std::abs(std::remainder(view->first - toward, 360.0)), 1.0) << run->stats;
}

// White and blue pixels where the kill feed's first line stands, top left.
bool shows_a_kill_feed_line(const Picture& picture) {
    if (!picture.pixels) return false;
    int white = 0, blue = 0;
    for (int y = 14; y < 40 && y < picture.height; ++y) {
        for (int x = 14; x < 400 && x < picture.width; ++x) {
            const auto [r, g, b] = picture.at(x, y);
            if (r > 230 && g > 230 && b > 230) ++white;
            if (b > 200 && r < 160 && g < 190 && b > r + 60) ++blue;
        }
    }
    // Small antialiased text: a few fully lit pixels of each.
    return white > 5 && blue > 5;
}

TEST(PlayingBesideAnother, AFragShowsInTheKillFeed) {
    // The two spawn far apart: run straight at the other, firing all the
    // way and turning onto him again after each echo (the beam pushes him
    // off the line), until the frag's console line comes; its kill-feed
    // line stays 4 s, so the capture follows it.
    bool fragged = false;
    int aims = 0;
    const std::optional<BesideAnother> run = play_beside_another(
        {"+set", "name", "ay", "+wait", "250", "+lookat", "+wait", "5", "++forward", "++attack", "+echo", "aimed"},
        {"f1"}, [&fragged, &aims](const std::string& line) -> std::optional<std::string> {
            if (line.find("ay fragged stander") != std::string::npos) {
                fragged = true;
                return "-attack\n-forward\ncapture f1\nwait 2\nquit\n";
            }
            // Each aim writes the file anew, so the console runs it again.
            if (line == "aimed" && !fragged) return fmt::format("lookat\nwait 10\necho aimed\n// {}\n", ++aims);
            return std::nullopt;
        });
    ASSERT_TRUE(run);
    std::string said;
    for (const std::string& line : run->lines) said += line + "\n";
    EXPECT_TRUE(std::ranges::any_of(run->lines, [](const std::string& line) {
        return line.find("ay fragged stander") != std::string::npos;
    })) << said;
    EXPECT_TRUE(std::ranges::any_of(run->pictures, shows_a_kill_feed_line)) << said;
}

INSTANTIATE_TEST_SUITE_P(Conditions, PlayingOnAServer,
                         ::testing::Values(PredictionCase{"plain", "0"}, PredictionCase{"lagged_by_100_ms", "100"}),
                         [](const auto& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace varlo::test
