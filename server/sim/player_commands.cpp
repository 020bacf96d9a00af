/*
 * Takes the commands of an input message from raw numbers to effects on the game.
 * run_player_commands filters and orders them, checks each against the player's time budget and
 * hands those that fit to run_player_command. That one cleans the command, moves the player and
 * then either fires or considers a respawn. Command time is charged there and read back by the
 * budget check of the next command.
 */
#include "server/sim/player_commands.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/game_rules.hpp"
#include "game/move_params.hpp"
#include "game/pmove.hpp"
#include "server/sim/spawns.hpp"
#include "server/sim/weapons.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {

namespace {

constexpr std::uint32_t newest_distance = 0x7fff'ffff;

// Unsigned subtraction wraps, so number 1 after last 0xffffffff is 2 ahead. Number 9 after last 10
// gives 0xffffffff, which is beyond newest_distance and so counts as old.
std::uint32_t distance_after(std::uint32_t last, std::uint32_t number) { return number - last; }

// Whether the command still fits in the time the player may cover: the game
// time since it joined plus the allowance and any stall time given back.
bool fits_command_budget(const GameState& state, const Player& runner, std::uint32_t duration_us) {
    // One second after joining, without credit, the budget is 1 250 000 µs. With 1 200 000 used, a
    // command of 50 000 still fits and one of 50 001 does not.
    const std::optional<GameTime> since_join = game_time_between(runner.join_time, state.clock);
    const std::uint64_t budget_us =
        (since_join ? game_time_us(*since_join) : 0) + command_time_allowance_us + runner.command_credit_us;
    return runner.command_time_us + duration_us <= budget_us;
}

bool may_respawn(const GameState& state, const Player& dead, const UserCmd& command, const GameRules& rules) {
    // A player comes back through this path only while holding attack; game_tick brings back the
    // others after the forced wait.
    if (!command.attack || !dead.death_time) return false;
    const std::optional<GameTime> dead_for = game_time_between(*dead.death_time, state.clock);
    return dead_for && game_time_ms_f32(*dead_for) >= rules.respawn_delay;
}

}  // namespace

std::vector<NumberedCmd> new_commands(std::uint32_t last, std::span<const NumberedCmd> commands) {
    std::vector<NumberedCmd> selected;
    for (const NumberedCmd& numbered : commands) {
        const std::uint32_t distance = distance_after(last, numbered.number);
        if (distance >= 1 && distance <= newest_distance) selected.push_back(numbered);
    }
    // Oldest first, equal numbers in the order they came: a stable insertion
    // sort, as the commands nearly always come in order already and a
    // library sort would take a buffer from the heap for every message.
    for (std::size_t i = 1; i < selected.size(); ++i) {
        const NumberedCmd moving = selected[i];
        const std::uint32_t distance = distance_after(last, moving.number);
        std::size_t at = i;
        for (; at > 0 && distance_after(last, selected[at - 1].number) > distance; --at) selected[at] = selected[at - 1];
        selected[at] = moving;
    }
    return selected;
}

UserCmd sanitised_command(const UserCmd& command, const UserCmd& previous) {
    UserCmd sane = command;
    sane.duration_us = std::min(sane.duration_us, max_command_duration_us);
    // One bad angle replaces both, so the view never mixes two commands. This has to precede the
    // clamp, which would let a NaN through.
    if (!std::isfinite(sane.yaw) || !std::isfinite(sane.pitch)) {
        sane.yaw = previous.yaw;
        sane.pitch = previous.pitch;
    }
    sane.pitch = std::clamp(sane.pitch, -90.0f, 90.0f);
    return sane;
}

void run_player_command(GameState& state, std::uint64_t slot, const UserCmd& command, const Console& console) {
    Player* runner = player(state, slot);
    if (!runner) return;
    UserCmd sane = sanitised_command(command, runner->last_cmd);
    // Set before the move, so that movement, the remembered command and use_weapon all see the
    // same weapon.
    if (runner->in_fight() && runner->fight_ranked) sane.weapon = 0;

    run_player_steps(runner->move, sane, state.world, current_move_params(state, console));
    runner->last_cmd = sane;
    // Charges the shortened duration, the same amount run_player_commands tested against the
    // budget.
    runner->command_time_us += sane.duration_us;

    // Life is checked after the move, and the branches exclude each other: a command that brings a
    // player back does not fire as well.
    if (!runner->alive()) {
        if (may_respawn(state, *runner, sane, current_game_rules(state, console))) {
            respawn_player(state, slot, console);
        }
    } else {
        use_weapon(state, slot, sane, console);
    }
}

void run_player_commands(GameState& state, std::uint64_t slot, std::span<const NumberedCmd> commands,
                         const Console& console) {
    const Player* first = player(state, slot);
    if (!first) return;

    for (const NumberedCmd& numbered : new_commands(first->last_cmd_number, commands)) {
        // Looked up again for each command instead of keeping a pointer across run_player_command,
        // which changes the state.
        Player* runner = player(state, slot);
        if (!runner) return;
        // The budget is tested with the capped length, because that is what will be charged: a 500
        // 000 µs command costs 200 000.
        const std::uint32_t duration_us = std::min(numbered.cmd.duration_us, max_command_duration_us);
        if (fits_command_budget(state, *runner, duration_us)) run_player_command(state, slot, numbered.cmd, console);
        // The number advances even when the budget refused the command, so a dropped command is
        // not run later if the client sends it again.
        if (Player* after = player(state, slot)) after->last_cmd_number = numbered.number;
    }
}

}  // namespace varlo
