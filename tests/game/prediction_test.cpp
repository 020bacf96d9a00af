/*
 * Checks the prediction of player movement against plain runs of the movement step.
 * predict_command moves a state by one command and appends the command, with the state after it,
 * to a ring. reconcile_prediction then takes a server state and the number it acknowledges, drops
 * the commands up to that number and replays the rest from the server state. The expected states
 * come from run_player_steps over the same commands, world and parameters, so states can be
 * compared exactly. Reconciling shortens and rewrites the ring, so a test that needs a predicted
 * state copies it first.
 */
#include "game/prediction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include "move_test_worlds.hpp"
#include "game/pmove.hpp"
#include "world/square.hpp"

namespace varlo {
namespace {

using move_test::default_params;
using move_test::standing_at;

// The world is built on the first call and then shared. It is const, so no test can change what
// another one moves through.
const World& square() {
    static const World world = square_world();
    return world;
}

// Commands that differ from one number to the next (durations that leave a
// remainder in the step-time account, turning, strafing, jumping), so that
// replaying the wrong commands gives a different state.
UserCmd cmd_for(std::uint32_t number) {
    // Command 7 lasts 7000 us at yaw 70 with side -64 and no jump; command 8 lasts 8000 us at yaw
    // 80 with side 127 and a jump. The pattern repeats after 36 numbers (command 37 equals command
    // 1), so the checks compare ring numbers as well as commands.
    UserCmd cmd;
    cmd.duration_us = 6000 + (number % 3) * 1000;
    cmd.yaw = static_cast<float>(number % 36) * 10.0f;
    cmd.forward = 127;
    cmd.side = number % 2 == 0 ? 127 : -64;
    cmd.jump = number % 4 == 0;
    return cmd;
}

MoveState start_state() { return standing_at(square(), 0, 0, 0); }

// The state is a copy, so the caller's own is untouched. It carries leftover step time from one
// command to the next, which makes the result depend on the order of the numbers as well as on the
// start.
MoveState run_from(MoveState state, const std::vector<std::uint32_t>& numbers) {
    const MoveParams params = default_params();
    for (std::uint32_t number : numbers) run_player_steps(state, cmd_for(number), square(), params);
    return state;
}

// Index 0 is the oldest entry. Collecting the numbers into one vector lets a single comparison
// check length, content and order, and print the whole list when it fails.
std::vector<std::uint32_t> ring_numbers(const Prediction& prediction) {
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < prediction.ring.size(); ++i) numbers.push_back(prediction.ring[i].command.number);
    return numbers;
}

// The ring after a replay from `server` must hold exactly these commands,
// each with the state after running it and those before it from there.
void expect_replayed(const Prediction& prediction, const MoveState& server, const std::vector<std::uint32_t>& numbers) {
    // A mismatch ends this helper but not the calling test. It has to come first, because the loop
    // below indexes the ring by the length of `numbers`.
    ASSERT_EQ(ring_numbers(prediction), numbers);
    MoveState expected = server;
    const MoveParams params = default_params();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        run_player_steps(expected, cmd_for(numbers[i]), square(), params);
        EXPECT_EQ(prediction.ring[i].command.cmd, cmd_for(numbers[i]));
        EXPECT_EQ(prediction.ring[i].state_after, expected) << "entry " << numbers[i];
    }
    // The current state has to be that of the last replayed command, or the server's own state if
    // nothing was left to replay.
    EXPECT_EQ(prediction.state, expected);
}

// Wrapping comparison of command numbers.

struct NumberOrderCase {
    // not_newer is the expected answer to whether a equals b or comes before it when the numbers
    // are seen as a circle of 32 bits.
    std::uint32_t a;
    std::uint32_t b;
    bool not_newer;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the case in
// failure messages instead of dumping its bytes.
void PrintTo(const NumberOrderCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }

class CommandNumberOrder : public ::testing::TestWithParam<NumberOrderCase> {};

TEST_P(CommandNumberOrder, WrapsAround32Bits) {
    EXPECT_EQ(command_not_newer(GetParam().a, GetParam().b), GetParam().not_newer);
}

// What decides is the distance b - a modulo 2^32. From 4294967294 to 1 it is 3, so a is older;
// from 6 to 5 it is 4294967295, so a is newer. The last four cases pin the turning point: a
// distance of 0x7ffffffe still counts as not newer, 0x7fffffff no longer does, whether a starts at
// 0 or at 10.
INSTANTIATE_TEST_SUITE_P(Cases, CommandNumberOrder,
                         ::testing::Values(NumberOrderCase{5, 5, true}, NumberOrderCase{4, 5, true},
                                           NumberOrderCase{6, 5, false}, NumberOrderCase{4294967295u, 0, true},
                                           NumberOrderCase{0, 4294967295u, false},
                                           NumberOrderCase{4294967294u, 1, true},
                                           NumberOrderCase{0, 0x7ffffffeu, true},
                                           NumberOrderCase{0, 0x7fffffffu, false},
                                           NumberOrderCase{10, 0x80000008u, true},
                                           NumberOrderCase{10, 0x80000009u, false}));

// Predicting.

TEST(PredictCommand, WithoutAStateRecordsTheCommandWithNoState) {
    // Before the first server state there is nothing to move, even with a world at hand. The
    // commands are still recorded, because the first reconcile has to replay the ones the server
    // has not yet acknowledged.
    Prediction prediction;
    for (std::uint32_t n = 1; n <= 3; ++n) predict_command(prediction, n, cmd_for(n), &square(), default_params());
    EXPECT_FALSE(prediction.state);
    ASSERT_EQ(ring_numbers(prediction), (std::vector<std::uint32_t>{1, 2, 3}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(prediction.ring[i].command.cmd, cmd_for(static_cast<std::uint32_t>(i + 1)));
        EXPECT_FALSE(prediction.ring[i].state_after);
    }
}

// With a null world the command cannot be run, so the entry stores the unmoved state as its
// result. This differs from having no state at all, where state_after stays empty.
TEST(PredictCommand, WithoutAWorldRecordsTheCommandAndLeavesTheState) {
    Prediction prediction;
    prediction.state = start_state();
    predict_command(prediction, 7, cmd_for(7), nullptr, default_params());
    EXPECT_EQ(prediction.state, start_state());
    ASSERT_EQ(prediction.ring.size(), 1u);
    EXPECT_EQ(prediction.ring[0], (PredictedCmd{{7, cmd_for(7)}, start_state()}));
}

// Twenty commands fit in the ring, so ring[0] is still command 1 and can be checked on its own
// beside the last entry.
TEST(PredictCommand, MovesTheStateAsTheMovementStepDoes) {
    Prediction prediction;
    prediction.state = start_state();
    for (std::uint32_t n = 1; n <= 20; ++n) predict_command(prediction, n, cmd_for(n), &square(), default_params());
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 1; n <= 20; ++n) numbers.push_back(n);
    const MoveState expected = run_from(start_state(), numbers);
    EXPECT_EQ(prediction.state, expected);
    // Guards the test itself: if the commands moved nobody, the comparisons around this line would
    // hold without proving anything.
    EXPECT_NE(expected.origin, start_state().origin);
    EXPECT_EQ(prediction.ring.back().state_after, expected);
    EXPECT_EQ(prediction.ring[0].state_after, run_from(start_state(), {1}));
    EXPECT_EQ(prediction.mispredictions, 0u);
}

// The null world and missing state leave just the bookkeeping of the ring to test. Command 256
// fills it and command 257 pushes out command 1.
TEST(PredictCommand, KeepsAtMost256CommandsDroppingTheOldest) {
    Prediction prediction;
    for (std::uint32_t n = 1; n <= 256; ++n) predict_command(prediction, n, cmd_for(n), nullptr, default_params());
    EXPECT_EQ(prediction.ring.size(), 256u);
    EXPECT_EQ(prediction.ring.front().command.number, 1u);

    predict_command(prediction, 257, cmd_for(257), nullptr, default_params());
    EXPECT_EQ(prediction.ring.size(), 256u);
    EXPECT_EQ(prediction.ring.front().command.number, 2u);
    EXPECT_EQ(prediction.ring.back().command.number, 257u);

    // Goes round the ring more than once. After command 700 the 256 entries left are 445 to 700,
    // since 700 - 255 = 445.
    for (std::uint32_t n = 258; n <= 700; ++n) predict_command(prediction, n, cmd_for(n), nullptr, default_params());
    ASSERT_EQ(prediction.ring.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(prediction.ring[i].command.number, 445u + i);
}

// Reconciling: a prediction that has moved the player through commands 1 to 8.

class Reconcile : public ::testing::Test {
protected:
    // Runs before each test of this fixture, so every one starts with a full history of eight
    // commands and no mispredictions.
    void SetUp() override {
        prediction.state = start_state();
        for (std::uint32_t n = 1; n <= 8; ++n) predict_command(prediction, n, cmd_for(n), &square(), params);
    }

    // The predicted state after command n (1 to 8).
    MoveState predicted_after(std::uint32_t n) const { return *prediction.ring[n - 1].state_after; }

    const MoveParams params = default_params();
    Prediction prediction;
};

// The server agrees with the entry for command 5, so that entry and the older ones go and the rest
// stay as they were. What was ring[5], command 6, is now ring[0].
TEST_F(Reconcile, AMatchingStateChangesNothingAndCountsNothing) {
    const Prediction before = prediction;
    reconcile_prediction(prediction, 5, predicted_after(5), square(), params);
    EXPECT_EQ(prediction.mispredictions, 0u);
    EXPECT_EQ(prediction.last_error, 0.0f);
    EXPECT_EQ(prediction.state, before.state);
    ASSERT_EQ(ring_numbers(prediction), (std::vector<std::uint32_t>{6, 7, 8}));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(prediction.ring[i], before.ring[i + 5]);
}

TEST_F(Reconcile, ADifferingStateCountsAndReplaysExactlyTheLaterCommands) {
    MoveState server = predicted_after(5);
    server.origin = server.origin + Vec3{3, 4, 0};
    // Worked out before the call, because reconciling drops the entry for command 5. The offset
    // (3, 4, 0) has length 5, but adding it to the origin rounds, hence one check against this
    // value and a looser one against 5.
    const float error = length(predicted_after(5).origin - server.origin);
    reconcile_prediction(prediction, 5, server, square(), params);
    EXPECT_EQ(prediction.mispredictions, 1u);
    EXPECT_EQ(prediction.last_error, error);
    EXPECT_NEAR(prediction.last_error, 5.0f, 1e-3f);
    expect_replayed(prediction, server, {6, 7, 8});
    // Replaying from the old prediction must give another result, or the check above could not
    // tell which start the replay used.
    EXPECT_NE(prediction.state, run_from(predicted_after(5), {6, 7, 8}));
}

// The first error is 2 units of height, the second a speed difference at the same place. The count
// rises to 2, while last_error is replaced by the new distance, 0, and is not kept or summed.
TEST_F(Reconcile, MispredictionsAddUpAndLastErrorFollowsTheLatest) {
    MoveState server = predicted_after(3);
    server.origin.z += 2;
    reconcile_prediction(prediction, 3, server, square(), params);
    server = *prediction.ring[2].state_after;  // command 6, as replayed
    server.velocity.x += 1;
    reconcile_prediction(prediction, 6, server, square(), params);
    EXPECT_EQ(prediction.mispredictions, 2u);
    EXPECT_EQ(prediction.last_error, 0.0f);
    expect_replayed(prediction, server, {7, 8});
}

TEST_F(Reconcile, AServerRespawnReplacesTheStateWithoutCounting) {
    MoveState server = standing_at(square(), 500, -300, 0);
    // The addition is done in int, so the cast brings the count back to 8 bits. A changed count
    // marks the new position as the server's doing, whatever the distance from the predicted one.
    server.teleport_count = static_cast<std::uint8_t>(predicted_after(4).teleport_count + 1);
    reconcile_prediction(prediction, 4, server, square(), params);
    EXPECT_EQ(prediction.mispredictions, 0u);
    EXPECT_EQ(prediction.last_error, 0.0f);
    expect_replayed(prediction, server, {5, 6, 7, 8});
}

// The fixture is used here for its parameters; `fresh` has no state until the server gives one.
// Commands 1 and 2 are covered by that state and go, 3 to 5 are run for the first time, and
// command 6 then carries on from the result.
TEST_F(Reconcile, TheFirstSnapshotGivesTheStateAndReplaysTheUnacknowledged) {
    Prediction fresh;
    for (std::uint32_t n = 1; n <= 5; ++n) predict_command(fresh, n, cmd_for(n), &square(), params);
    reconcile_prediction(fresh, 2, start_state(), square(), params);
    EXPECT_EQ(fresh.mispredictions, 0u);
    expect_replayed(fresh, start_state(), {3, 4, 5});
    predict_command(fresh, 6, cmd_for(6), &square(), params);
    EXPECT_EQ(fresh.state, run_from(start_state(), {3, 4, 5, 6}));
}

// Number 20 was never predicted here, so there is no entry to compare and nothing is counted. With
// no commands left, the server's state stands as it is.
TEST_F(Reconcile, AnAcknowledgementNewerThanEveryCommandEmptiesTheRing) {
    const MoveState server = standing_at(square(), 100, 100, 0);
    reconcile_prediction(prediction, 20, server, square(), params);
    EXPECT_TRUE(prediction.ring.empty());
    EXPECT_EQ(prediction.state, server);
    EXPECT_EQ(prediction.mispredictions, 0u);
}

// No entry has number 0, so the differing state is not counted, and all eight commands are newer
// than it and run again.
TEST_F(Reconcile, AnOlderAcknowledgementKeepsEveryCommandAndReplaysThem) {
    const MoveState server = standing_at(square(), 100, 100, 0);
    reconcile_prediction(prediction, 0, server, square(), params);
    EXPECT_EQ(prediction.mispredictions, 0u);
    expect_replayed(prediction, server, {1, 2, 3, 4, 5, 6, 7, 8});
}

// Which differences count as a misprediction: every field is compared, but
// the server placing the player or changing its lock is no fault.

struct DifferenceCase {
    const char* name;
    // Edits a copy of the predicted state to make the server's version. `counted` says whether
    // that edit must be treated as a misprediction.
    std::function<void(MoveState&)> change;
    bool counted;
};

void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << c.name; }

// Reconcile already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReconcileDifference : public Reconcile, public ::testing::WithParamInterface<DifferenceCase> {};

TEST_P(ReconcileDifference, CountsOnlyTheFaultsOfThePrediction) {
    MoveState server = predicted_after(4);
    GetParam().change(server);
    // Catches a case whose edit changes nothing, such as setting a field to the value it already
    // had, which would otherwise look like a matching state.
    ASSERT_NE(server, predicted_after(4));
    const float error = length(predicted_after(4).origin - server.origin);
    reconcile_prediction(prediction, 4, server, square(), params);
    // Counted or not, the server's state wins: the replay of 5 to 8 is checked the same way for
    // both kinds of case.
    EXPECT_EQ(prediction.mispredictions, GetParam().counted ? 1u : 0u);
    EXPECT_EQ(prediction.last_error, GetParam().counted ? error : 0.0f);
    expect_replayed(prediction, server, {5, 6, 7, 8});
}

// The origin_y case moves by one float step, the smallest difference there is, so the comparison
// may have no tolerance.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReconcileDifference,
    ::testing::Values(
        DifferenceCase{"origin_x", [](MoveState& s) { s.origin.x += 0.5f; }, true},
        DifferenceCase{"origin_y", [](MoveState& s) { s.origin.y = std::nextafter(s.origin.y, 1e9f); }, true},
        DifferenceCase{"origin_z", [](MoveState& s) { s.origin.z -= 1; }, true},
        DifferenceCase{"velocity_x", [](MoveState& s) { s.velocity.x += 1; }, true},
        DifferenceCase{"velocity_y", [](MoveState& s) { s.velocity.y += 1; }, true},
        DifferenceCase{"velocity_z", [](MoveState& s) { s.velocity.z += 1; }, true},
        DifferenceCase{"ground_normal_x", [](MoveState& s) { s.ground_normal.x += 0.25f; }, true},
        DifferenceCase{"ground_normal_y", [](MoveState& s) { s.ground_normal.y += 0.25f; }, true},
        DifferenceCase{"ground_normal_z", [](MoveState& s) { s.ground_normal.z -= 0.25f; }, true},
        DifferenceCase{"step_time_us", [](MoveState& s) { s.step_time_us += 1; }, true},
        DifferenceCase{"ms_since_jump", [](MoveState& s) { s.ms_since_jump -= 4; }, true},
        DifferenceCase{"slide_left_ms", [](MoveState& s) { s.slide_left_ms += 4; }, true},
        DifferenceCase{"ms_since_step", [](MoveState& s) { s.ms_since_step -= 4; }, true},
        DifferenceCase{"ms_since_jump_press", [](MoveState& s) { s.ms_since_jump_press = 0; }, true},
        DifferenceCase{"weapon_timer", [](MoveState& s) { s.weapon_timer += 4; }, true},
        DifferenceCase{"on_ground", [](MoveState& s) { s.on_ground = !s.on_ground; }, true},
        DifferenceCase{"crouched", [](MoveState& s) { s.crouched = !s.crouched; }, true},
        DifferenceCase{"jump_held", [](MoveState& s) { s.jump_held = !s.jump_held; }, true},
        DifferenceCase{"noclip", [](MoveState& s) { s.noclip = !s.noclip; }, true},
        DifferenceCase{"air_jump_used", [](MoveState& s) { s.air_jump_used = !s.air_jump_used; }, true},
        DifferenceCase{"scroll_press", [](MoveState& s) { s.scroll_press = !s.scroll_press; }, true},
        DifferenceCase{"weapon", [](MoveState& s) { s.weapon = weapon_knife; }, true},
        DifferenceCase{"dropping", [](MoveState& s) { s.dropping = !s.dropping; }, true},
        DifferenceCase{"teleport_count", [](MoveState& s) { s.teleport_count += 1; }, false},
        DifferenceCase{"teleport_count_and_origin",
                       [](MoveState& s) {
                           // The origin is 100 units off, but the changed count excuses the whole
                           // difference, not just the count itself.
                           s.teleport_count += 1;
                           s.origin.x += 100;
                       },
                       false},
        DifferenceCase{"locked", [](MoveState& s) { s.locked = !s.locked; }, false},
        DifferenceCase{"locked_and_velocity",
                       [](MoveState& s) {
                           // A changed lock likewise excuses the velocity that was cleared along
                           // with it.
                           s.locked = !s.locked;
                           s.velocity = {};
                       },
                       false}),
    [](const ::testing::TestParamInfo<DifferenceCase>& item) { return std::string(item.param.name); });

// NaN compares unequal to itself, so the same state handed back as the server's is still counted.
// The distance is 0 because the NaN sits in the velocity and the origins are equal.
TEST(ReconcileNaN, ANaNNeverMatchesEvenItself) {
    const MoveParams params = default_params();
    MoveState predicted = start_state();
    predicted.velocity.y = std::numeric_limits<float>::quiet_NaN();
    Prediction prediction;
    prediction.ring.push_back({{1, cmd_for(1)}, predicted});
    prediction.state = predicted;
    reconcile_prediction(prediction, 1, predicted, square(), params);
    EXPECT_EQ(prediction.mispredictions, 1u);
    EXPECT_EQ(prediction.last_error, 0.0f);
}

// The ring runs 4294967294, 4294967295, 0, 1. A plain <= against 4294967295 would drop 0 and 1
// too; the wrapping comparison keeps them for the replay. ring[1] is the acknowledged command.
TEST(ReconcileWrap, NumbersAcrossTheWrapDropTheAcknowledgedAndReplayTheRest) {
    const MoveParams params = default_params();
    Prediction prediction;
    prediction.state = start_state();
    const std::vector<std::uint32_t> numbers{4294967294u, 4294967295u, 0, 1};
    for (std::uint32_t n : numbers) predict_command(prediction, n, cmd_for(n), &square(), params);
    MoveState server = *prediction.ring[1].state_after;
    server.velocity.z += 10;
    reconcile_prediction(prediction, 4294967295u, server, square(), params);
    EXPECT_EQ(prediction.mispredictions, 1u);
    expect_replayed(prediction, server, {0, 1});
}

// After 300 commands the oldest entry is 45, so the prediction for command 40 is gone and cannot
// be judged. The whole ring of 256 commands is replayed.
TEST(ReconcileDropped, AnAcknowledgementNoLongerInTheRingCountsNothing) {
    const MoveParams params = default_params();
    Prediction prediction;
    prediction.state = start_state();
    for (std::uint32_t n = 1; n <= 300; ++n) predict_command(prediction, n, cmd_for(n), &square(), params);
    ASSERT_EQ(prediction.ring.front().command.number, 45u);
    const MoveState server = standing_at(square(), -200, 50, 0);
    reconcile_prediction(prediction, 40, server, square(), params);
    EXPECT_EQ(prediction.mispredictions, 0u);
    std::vector<std::uint32_t> rest;
    for (std::uint32_t n = 45; n <= 300; ++n) rest.push_back(n);
    expect_replayed(prediction, server, rest);
}

// Gaps in the numbers are allowed. Number 13 drops 10 and 12 but matches neither, so the far-off
// server state must not be compared with the entry for 12.
TEST(ReconcileDropped, AnAcknowledgementBetweenEntriesDropsTheOlderOnes) {
    const MoveParams params = default_params();
    Prediction prediction;
    prediction.state = start_state();
    for (std::uint32_t n : {10u, 12u, 14u, 16u}) predict_command(prediction, n, cmd_for(n), &square(), params);
    const MoveState server = standing_at(square(), -200, 50, 0);
    reconcile_prediction(prediction, 13, server, square(), params);
    EXPECT_EQ(prediction.mispredictions, 0u);
    expect_replayed(prediction, server, {14, 16});
}

// Resetting.

TEST(ResetPrediction, EmptiesEverythingAndStartsAgain) {
    // Gives the ring, the state and both error fields something other than their starting values,
    // so that the reset has something to clear in each.
    const MoveParams params = default_params();
    Prediction prediction;
    prediction.state = start_state();
    for (std::uint32_t n = 1; n <= 4; ++n) predict_command(prediction, n, cmd_for(n), &square(), params);
    MoveState server = *prediction.ring[1].state_after;
    server.origin.x += 2;
    reconcile_prediction(prediction, 2, server, square(), params);
    ASSERT_EQ(prediction.mispredictions, 1u);

    reset_prediction(prediction);
    EXPECT_TRUE(prediction.ring.empty());
    EXPECT_FALSE(prediction.state);
    EXPECT_EQ(prediction.mispredictions, 0u);
    EXPECT_EQ(prediction.last_error, 0.0f);

    // After a reset prediction waits for a server state again: the command is recorded but not
    // run, even though a world is passed.
    predict_command(prediction, 5, cmd_for(5), &square(), params);
    EXPECT_EQ(ring_numbers(prediction), (std::vector<std::uint32_t>{5}));
    EXPECT_FALSE(prediction.ring[0].state_after);
    EXPECT_FALSE(prediction.state);
}

}  // namespace
}  // namespace varlo
