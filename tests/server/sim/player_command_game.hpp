#pragma once

#include <cstdint>
#include <vector>

#include "game/move_records.hpp"
#include "tests/support/game_fixture.hpp"
#include "server/sim/player_commands.hpp"

namespace varlo {

inline constexpr std::uint8_t lightning_gun = 0;
inline constexpr std::uint8_t knife = 1;

// One command of the given length with the weapon out and the buttons down.
inline UserCmd command(std::uint32_t duration_us, std::uint8_t weapon = lightning_gun, bool attack = false,
                       bool attack2 = false, float yaw = 0) {
    UserCmd cmd;
    cmd.duration_us = duration_us;
    cmd.weapon = weapon;
    cmd.attack = attack;
    cmd.attack2 = attack2;
    cmd.yaw = yaw;
    return cmd;
}

// A game on the square map long after the players joined, so that the
// command-time budget never gets in the way unless a test wants it to.
struct CommandGame : GameFixture {
    CommandGame() { state.clock = {.seconds = 100, .nanoseconds = 0}; }

    // A living player standing on the floor, looking along the yaw, with the
    // weapon already out.
    Player& stand(std::uint64_t slot, float x, float y, float yaw = 0, std::uint8_t weapon = lightning_gun,
                  std::int32_t health = 100) {
        Player& standing = put_player(slot, health);
        standing.move.origin = {x, y, 24};
        standing.move.weapon = weapon;
        standing.last_cmd.yaw = yaw;
        return standing;
    }

    // Runs the command `count` times as single-command messages, numbered on
    // from the player's last; returns the lightning-gun shot count after each.
    std::vector<std::uint32_t> run(std::uint64_t slot, const UserCmd& cmd, int count = 1) {
        std::vector<std::uint32_t> shots;
        for (int i = 0; i < count; ++i) {
            const std::vector<NumberedCmd> message{{.number = at(slot).last_cmd_number + 1, .cmd = cmd}};
            run_player_commands(state, slot, message, console);
            shots.push_back(at(slot).lg_shots);
        }
        return shots;
    }
};

}  // namespace varlo
