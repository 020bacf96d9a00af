/*
 * Builds single commands and a game with a fixed clock, then feeds a player the same command
 * repeatedly, one message at a time.
 */
#include "tests/server/sim/command_game.hpp"

namespace varlo {

UserCmd command(std::uint32_t duration_us, std::uint8_t weapon, bool attack, bool attack2, float yaw) {
    UserCmd cmd;
    cmd.duration_us = duration_us;
    cmd.weapon = weapon;
    cmd.attack = attack;
    cmd.attack2 = attack2;
    cmd.yaw = yaw;
    return cmd;
}

CommandGame::CommandGame() { state.clock = {.seconds = 100, .nanoseconds = 0}; }

Player& CommandGame::stand(std::uint64_t slot, float x, float y, float yaw, std::uint8_t weapon,
                           std::int32_t health) {
    Player& standing = put_player(slot, health);
    standing.move.origin = {x, y, 24};
    standing.move.weapon = weapon;
    // The view direction is kept in the last command, not in the move state.
    standing.last_cmd.yaw = yaw;
    return standing;
}

std::vector<std::uint32_t> CommandGame::run(std::uint64_t slot, const UserCmd& cmd, int count) {
    std::vector<std::uint32_t> shots;
    for (int i = 0; i < count; ++i) {
        // The number is read afresh on each pass, because it must be one past the last command
        // that the previous pass left on the player.
        const std::vector<NumberedCmd> message{{.number = at(slot).last_cmd_number + 1, .cmd = cmd}};
        run_player_commands(state, slot, message, console);
        shots.push_back(at(slot).lg_shots);
    }
    return shots;
}

}  // namespace varlo
