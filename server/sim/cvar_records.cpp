/*
 * Keeps the built rules and movement parameters in the game state and hands out copies of them,
 * rebuilding both when the console's stamp differs from the stored one.
 */
#include "server/sim/cvar_records.hpp"

namespace varlo {
namespace {

const CvarRecords& fresh_records(GameState& state, const Console& console) {
    CvarRecords& records = state.cvar_records;
    if (records.stamp != console.cvar_stamp) {
        records.move = move_params_from_cvars(state.cvars.move, console);
        records.rules = game_rules_from_cvars(state.cvars.rules, console);
        // One stamp covers both records, so both must be rebuilt before it is stored.
        records.stamp = console.cvar_stamp;
    }
    return records;
}

}  // namespace

GameRules current_game_rules(GameState& state, const Console& console) { return fresh_records(state, console).rules; }

MoveParams current_move_params(GameState& state, const Console& console) { return fresh_records(state, console).move; }

}  // namespace varlo
