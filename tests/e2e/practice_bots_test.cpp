// Practice bots against varlo-ds as a process: a scripted player and two
// bots of its client, each with its own connection, that mirror the player's
// keys. Running forward for a second moves each bot about as far.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/game_files.hpp"
#include "common/text.hpp"
#include "common/version_tag.hpp"
#include "game/move_params.hpp"
#include "tests/e2e/server_process.hpp"
#include "tests/support/game_client.hpp"
#include "varlo/bots/practice_bot.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

class PracticeBotsOnServer : public test::DedicatedServerProcess {
protected:
    // One frame of the client: the player's events, its command every 4 ms,
    // and every bot's update with a copy of that command.
    void frame(const UserCmd& command) {
        player->poll();
        const Instant now = Clock::now();
        // Like the bots, the player's commands cover the time that passed,
        // so a stalled frame on a busy machine costs neither side movement.
        if (now >= last_command + test::command_step) {
            UserCmd timed = command;
            timed.duration_us = static_cast<std::uint32_t>(
                std::min<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - last_command).count(),
                                       200000));
            last_command = now;
            if (player->connected()) player->send(timed);
        }
        for (PracticeBot& bot : bots) {
            bot.human_command = command;
            bot.human_command.duration_us = 0;
            bot.human_known = player->slot().has_value();
            bot.human_number = static_cast<std::uint8_t>(player->slot().value_or(0));
            update_bot(bot, now, params, files);
        }
    }

    bool run_until(const UserCmd& command, const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = 20s) {
        const Instant end = Clock::now() + timeout;
        while (Clock::now() < end) {
            frame(command);
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    static Vec3 origin_of(const PracticeBot& bot) { return bot.snapshots.back().player.origin; }
    static float horizontal(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

    float player_yaw() const {
        float yaw = 0;
        for (const std::string& text : player->reliable_texts()) {
            if (text.starts_with("spawn ")) yaw = parse_f32(trim_white_space(text.substr(6))).value_or(0.0f);
        }
        return yaw;
    }

    std::unique_ptr<test::GameClient> player;
    std::vector<PracticeBot> bots;
    Console console{"/nonexistent-varlo-cfg"};
    MoveParams params = move_params_from_cvars(register_move_cvars(console), console);
    GameFiles files;
    Instant last_command = Clock::now();
};

TEST_F(PracticeBotsOnServer, MirroringBotsRunAsFarAsThePlayer) {
    test::ProgramProcess& server = start();
    const std::uint16_t port = listening_port(server);
    player = test::GameClient::open(port, "player");
    MirrorMode move_set = MirrorMode::none;
    for (std::uint64_t n = 0; n < 2; ++n) {
        Result<NetClient> client = add_bot_client(fmt::format("127.0.0.1:{}", port), fmt::format("bot{}", n + 1),
                                                  version_tag);
        ASSERT_TRUE(client) << client.error();
        bots.push_back(new_practice_bot(net_bot_connection(std::move(*client)), n, false, move_set, Clock::now()));
    }
    ASSERT_EQ(set_bot_move_set("2", move_set, bots), std::nullopt);

    UserCmd stand;
    ASSERT_TRUE(run_until(stand, [&] {
        if (!player->latest() || !player->latest()->player.on_ground) return false;
        for (const PracticeBot& bot : bots) {
            if (!bot.world || bot.snapshots.empty() || !bot.snapshots.back().player.on_ground) return false;
        }
        return true;
    })) << "the player and both bots on the ground of a known map: player "
        << (player->latest() ? "has a snapshot" : "has none") << ", bot1 " << bots[0].snapshots.size()
        << " snapshots, world " << (bots[0].world ? "loaded" : "none") << ", connected "
        << bots[0].connection->is_connected();
    // Everyone settles where they spawned.
    const Instant settle = Clock::now() + 300ms;
    run_until(stand, [&] { return Clock::now() >= settle; });

    const Vec3 player_start = player->latest()->player.origin;
    std::vector<Vec3> bot_starts;
    for (const PracticeBot& bot : bots) bot_starts.push_back(origin_of(bot));

    // Towards the middle of the square, where nothing is in the way.
    UserCmd run = stand;
    run.yaw = player_yaw();
    run.forward = 127;
    const Instant stop = Clock::now() + 1s;
    run_until(run, [&] { return Clock::now() >= stop; });
    UserCmd halt = stand;
    halt.yaw = run.yaw;
    const Instant rest = Clock::now() + 500ms;
    run_until(halt, [&] { return Clock::now() >= rest; });

    const float player_moved = horizontal(player->latest()->player.origin, player_start);
    ASSERT_GT(player_moved, 150.0f);
    for (std::size_t i = 0; i < bots.size(); ++i) {
        const float moved = horizontal(origin_of(bots[i]), bot_starts[i]);
        EXPECT_NEAR(moved, player_moved, 0.25f * player_moved) << bots[i].name;
        EXPECT_FALSE(bots[i].disconnect_reason) << *bots[i].disconnect_reason;
        EXPECT_GE(bots[i].command_count, 200u);
    }
    for (PracticeBot& bot : bots) bot.connection->disconnect(Clock::now());
}

}  // namespace
}  // namespace varlo
