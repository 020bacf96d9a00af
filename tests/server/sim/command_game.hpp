#pragma once

// Player commands built for the command and weapon tests, and a game that
// runs them as the host hands them on.

#include <cstdint>
#include <vector>

#include "game/move_records.hpp"
#include "tests/support/game_fixture.hpp"
#include "server/sim/commands.hpp"

namespace varlo {

inline constexpr std::uint8_t lightning_gun = 0;
inline constexpr std::uint8_t knife = 1;

// One command of the given length with the weapon out and the buttons down.
UserCmd command(std::uint32_t duration_us, std::uint8_t weapon = lightning_gun, bool attack = false,
                bool attack2 = false, float yaw = 0);

// A game on the square map long after the players joined, so that the
// command-time budget never gets in the way unless a test wants it to.
struct CommandGame : GameFixture {
    CommandGame();

    // A living player standing on the floor, looking along the yaw, with the
    // weapon already out.
    Player& stand(std::uint64_t slot, float x, float y, float yaw = 0, std::uint8_t weapon = lightning_gun,
                  std::int32_t health = 100);

    // Runs the command `count` times as single-command messages, numbered on
    // from the player's last; returns the lightning-gun shot count after each.
    std::vector<std::uint32_t> run(std::uint64_t slot, const UserCmd& cmd, int count = 1);
};

}  // namespace varlo
