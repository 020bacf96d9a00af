#include "game/prediction.hpp"

#include "game/pmove.hpp"
#include "world/vec.hpp"

namespace varlo {

namespace {

// Differences the server causes on purpose (placing the player, locking or
// unlocking its input) are not the prediction's fault.
bool server_changed_on_purpose(const MoveState& predicted, const MoveState& server) {
    return predicted.teleport_count != server.teleport_count || predicted.locked != server.locked;
}

void count_misprediction(Prediction& prediction, std::uint32_t acknowledged, const MoveState& server_state) {
    for (std::size_t i = 0; i < prediction.ring.size(); ++i) {
        const PredictedCmd& entry = prediction.ring[i];
        if (entry.command.number != acknowledged) continue;
        if (!entry.state_after) return;
        const MoveState& predicted = *entry.state_after;
        // MoveState's equality compares every field, the floats exactly (a NaN
        // never equals).
        if (predicted == server_state || server_changed_on_purpose(predicted, server_state)) return;
        ++prediction.mispredictions;
        prediction.last_error = length(predicted.origin - server_state.origin);
        return;
    }
}

}  // namespace

void predict_command(Prediction& prediction, std::uint32_t number, const UserCmd& cmd, const World* world,
                     const MoveParams& params) {
    if (world && prediction.state) run_player_steps(*prediction.state, cmd, *world, params);
    prediction.ring.push_back({{number, cmd}, prediction.state});
}

void reconcile_prediction(Prediction& prediction, std::uint32_t acknowledged, const MoveState& server_state,
                          const World& world, const MoveParams& params) {
    count_misprediction(prediction, acknowledged, server_state);

    CommandRing& ring = prediction.ring;
    while (!ring.empty() && command_not_newer(ring.front().command.number, acknowledged)) ring.pop_front();

    MoveState working = server_state;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        run_player_steps(working, ring[i].command.cmd, world, params);
        ring[i].state_after = working;
    }
    prediction.state = working;
}

void reset_prediction(Prediction& prediction) {
    prediction.ring.release();
    prediction.state.reset();
    prediction.mispredictions = 0;
    prediction.last_error = 0;
}

}  // namespace varlo
