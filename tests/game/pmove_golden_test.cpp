// Scripted command sequences whose final movement states are stored bit for
// bit. The same file is built twice, optimised and at -O0, so both builds are
// held to the same stored bits: prediction on one machine must match the
// server on another.

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "game/pmove.hpp"
#include "game/slide_move.hpp"
#include "move_test_worlds.hpp"
#include "world/float_math.hpp"
#include "world/square.hpp"

namespace varlo {
namespace {

using move_test::default_params;
using move_test::floor_brush;
using move_test::standing_at;
using move_test::world_of;

// Every field of a MoveState; floats as their bits.
struct StateBits {
    // Comparing bits is stricter than comparing floats: 0 and -0 differ here, and a NaN equals
    // itself when its bits match.
    std::uint32_t origin[3];
    std::uint32_t velocity[3];
    std::uint32_t ground_normal[3];
    std::uint32_t timers[5];  // since jump, slide left, since step, since press, weapon
    std::uint32_t step_time_us;
    std::uint32_t flags;  // the bools from bit 0 up, weapon << 8, teleport count << 16

    friend bool operator==(const StateBits&, const StateBits&) = default;
};

// Stored flags of 0x00000130 unpack to weapon 1 (0x100), scroll_press (bit 5, 0x20) and
// air_jump_used (bit 4, 0x10), with no teleports counted.
StateBits bits_of(const MoveState& s) {
    const auto b = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    // The place in this array is the bit number, so a new order changes the meaning of the stored
    // flags, and a ninth bool would run into the weapon.
    const bool flags[] = {s.on_ground, s.crouched, s.jump_held, s.noclip, s.air_jump_used, s.scroll_press, s.locked,
                          s.dropping};
    std::uint32_t packed = 0;
    for (int i = 0; i < 8; ++i) packed |= static_cast<std::uint32_t>(flags[i]) << i;
    packed |= static_cast<std::uint32_t>(s.weapon) << 8;
    packed |= static_cast<std::uint32_t>(s.teleport_count) << 16;
    return {{b(s.origin.x), b(s.origin.y), b(s.origin.z)},
            {b(s.velocity.x), b(s.velocity.y), b(s.velocity.z)},
            {b(s.ground_normal.x), b(s.ground_normal.y), b(s.ground_normal.z)},
            {b(s.ms_since_jump), b(s.slide_left_ms), b(s.ms_since_step), b(s.ms_since_jump_press), b(s.weapon_timer)},
            s.step_time_us,
            packed};
}

// The bits as the initialiser of a stored entry, so that a changed rule shows
// exactly what to store.
std::string initialiser_of(const StateBits& s) {
    std::string text = "{{";
    char word[16];
    const auto add = [&](const std::uint32_t* values, int count, const char* after) {
        for (int i = 0; i < count; ++i) {
            std::snprintf(word, sizeof word, "0x%08" PRIx32 "%s", values[i], i + 1 < count ? ", " : "");
            text += word;
        }
        text += after;
    };
    add(s.origin, 3, "}, {");
    add(s.velocity, 3, "}, {");
    add(s.ground_normal, 3, "}, {");
    add(s.timers, 5, "}, ");
    add(&s.step_time_us, 1, ", ");
    add(&s.flags, 1, "}");
    return text;
}

// Command durations that do not divide into steps evenly, so that the step
// account carries remainders from command to command.
std::uint32_t uneven_duration(int i) {
    // The eight entries add up to 33500 us, so one round from an empty account runs 8 steps and
    // leaves 1500 us. Over 600 commands that is 75 x 33500 = 2512500 us, whose remainder by 4000
    // is 500, the 0x1f4 stored for square_strafe_jumps. Every script takes its durations from
    // here, so a changed entry puts all the stored states in question.
    constexpr std::uint32_t durations[] = {7000, 3000, 8333, 1667, 4000, 3999, 1, 5500};
    return durations[i % 8];
}

// Rises in a straight line from -amplitude to just short of +amplitude over one period, then drops
// back: with period 120 and amplitude 35, i = 0 gives -35, i = 60 gives 0 and i = 119 about 34.4.
float sawtooth(int i, int period, float amplitude) {
    return (static_cast<float>(i % period) / static_cast<float>(period) - 0.5f) * 2.0f * amplitude;
}

// Worlds.

World stairs_world() {
    std::vector<Brush> brushes{floor_brush()};
    for (int i = 1; i <= 6; ++i) {
        const float x = 64.0f * static_cast<float>(i);
        brushes.push_back(Brush::from_box({x, -256, 0}, {x + 64, 256, 16.0f * static_cast<float>(i)}));
    }
    return world_of(std::move(brushes));
}

// A 30 degree ramp rising along +x, with a wall across its far end.
World ramp_world() {
    const float a = 30.0f * degrees_to_radians;
    // The slope plane passes through the origin, so the surface height is x tan 30: about 173 at x
    // = 300, where the wall's near face stands. The ramp runs on to x = 400, through the wall and
    // past it, so there is no gap at the wall's foot.
    const Vec3 normal{-sin_f32(a), 0, cos_f32(a)};
    Brush ramp = Brush::from_planes({{normal, 0},
                                     {{1, 0, 0}, 400},
                                     {{-1, 0, 0}, 0},
                                     {{0, 1, 0}, 400},
                                     {{0, -1, 0}, 400},
                                     {{0, 0, 1}, 1000},
                                     {{0, 0, -1}, 64}});
    return world_of({floor_brush(), std::move(ramp), Brush::from_box({300, -400, 0}, {340, 400, 600})});
}

// A pad at the origin throwing players onto a ledge 128 high.
World pad_world() {
    JumpPad pad;
    pad.brushes.push_back(Brush::from_box({-32, -32, 0}, {32, 32, 1}));
    pad.centre = {0, 0, 0.5f};
    // The target hangs 64 above the top of the ledge, which spans x 200 to 700, so the player
    // comes over the edge and drops onto it.
    pad.target = {300, 0, 192};
    return world_of({floor_brush(), Brush::from_box({200, -100, 0}, {700, 100, 128})}, {pad});
}

// A platform whose top is at z = 0 with its edge at x = 0, far above a floor.
World edge_world() {
    return world_of({Brush::from_box({-512, -512, -64}, {0, 512, 0}),
                     Brush::from_box({-2048, -2048, -1064}, {2048, 2048, -1000})});
}

enum class Place { Square, Stairs, Ramp, Pad, Edge };

World world_for(Place place) {
    switch (place) {
        case Place::Square: return square_world();
        case Place::Stairs: return stairs_world();
        case Place::Ramp: return ramp_world();
        case Place::Pad: return pad_world();
        case Place::Edge: return edge_world();
    }
    return square_world();
}

// Scripts.

MoveState at_spawn(const World& world) {
    // No ground trace runs here, unlike in standing_at, so the first step has to find the floor
    // itself.
    MoveState state;
    state.origin = world.spawns.empty() ? Vec3{0, 0, 25} : world.spawns[0].origin;
    return state;
}

MoveState on_floor(const World& world) { return standing_at(world, -100, 0, 0); }

MoveState before_the_pad(const World& world) { return standing_at(world, -80, 0, 0); }

MoveState noclip_start(const World&) {
    MoveState state;
    state.origin = {900, -50, 80};
    state.noclip = true;
    return state;
}

// The first step slips off the edge and sets the fall to zero. The script runs 209 steps, so the
// other 208 leave 208 x 3.2 = 665.6 of downward speed, the stored 0xc426667d, while x keeps its
// 300.
MoveState falling_at_edge(const World&) {
    MoveState state;
    state.origin = {13, 0, 24.5f};
    state.velocity = {300, 0, -200};
    state.weapon = weapon_knife;
    return state;
}

// Starts in the middle of a weapon drop with speed left over. The 120 ms of drop and the 200 ms
// raise both end within the script's 420 ms, the player comes to rest, and the stored flags 0x45
// are on_ground, jump_held and locked.
MoveState locked_dropping(const World& world) {
    MoveState state = standing_at(world, 0, 0, 0);
    state.velocity = {250, -40, 0};
    state.locked = true;
    state.dropping = true;
    state.weapon_timer = 120;
    return state;
}

// Yaw sweeps from 145 to just under 215 in each 120 commands, and the strafe key changes sides
// with every new sweep. Jump stays down throughout, so the jumps after the first rely on autohop.
UserCmd strafe_jumps(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.yaw = 180 + sawtooth(i, 120, 35);
    cmd.forward = 127;
    cmd.side = (i / 120) % 2 == 0 ? 127 : -127;
    cmd.jump = true;
    return cmd;
}

// The jump comes in the first step and crouch goes down after 167.5 ms, still in the air, so the
// player lands with a full slide budget. It drains for the last 980 ms on the ground: 2000 - 980 =
// 1020, the stored 0x447f0000.
UserCmd jump_then_crouch_slide(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.yaw = 200;
    cmd.forward = 127;
    cmd.jump = i < 3;
    cmd.crouch = i >= 40 && i < 300;
    return cmd;
}

// The periods 180, 90, 45, 23 and 97 do not all line up, so wheel and key presses fall at changing
// points of the strafes and hops.
UserCmd knife_wheel_hops(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.yaw = 135 + sawtooth(i, 90, 40);
    cmd.forward = i % 180 < 90 ? 127 : 0;
    cmd.side = (i / 45) % 2 == 0 ? 127 : -127;
    cmd.jump_press = i % 23 == 0;
    cmd.jump = i % 97 < 2;
    cmd.weapon = weapon_knife;
    return cmd;
}

UserCmd up_the_stairs(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.yaw = 3;
    cmd.forward = 127;
    cmd.side = i % 60 < 30 ? 40 : -40;
    cmd.jump = i % 50 == 10;
    cmd.crouch = i > 250 && i < 300;
    return cmd;
}

// Commands up to 239 only walk up the ramp and against the wall. The jumps come at 240, 280, 320
// and 360; as multiples of 8 these get the 7000 us duration, so at least one step runs with the
// key down.
UserCmd up_the_ramp(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.yaw = 0;
    cmd.forward = 127;
    cmd.side = -30;
    cmd.jump = i > 200 && i % 40 == 0;
    return cmd;
}

// Letting go of forward after 60 commands, 254.5 ms, leaves the rest of the flight to the pad's
// throw; the weapon switch starts later, at command 101.
UserCmd onto_the_pad(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.forward = i < 60 ? 127 : 0;
    cmd.yaw = 0;
    cmd.weapon = i > 100 ? weapon_knife : weapon_lg;
    return cmd;
}

UserCmd off_the_edge(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.weapon = weapon_knife;
    cmd.side = i > 50 ? 127 : 0;
    return cmd;
}

// Both vertical keys are down in commands 10 to 14 of each 40, where they cancel. The knife is
// asked for again at command 400, 106 steps before the end, so its 1000 ms switch still has 1000 -
// 424 = 576 ms to go, the stored 0x44100000.
UserCmd noclip_flight(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.yaw = static_cast<float>(i) * 1.7f;
    cmd.pitch = sawtooth(i, 70, 60);
    cmd.forward = 127;
    cmd.side = i % 33 < 11 ? 90 : 0;
    cmd.jump = i % 40 < 15;
    cmd.crouch = i % 40 >= 10 && i % 40 < 25;
    cmd.weapon = (i / 100) % 2 == 0 ? weapon_knife : weapon_lg;
    return cmd;
}

UserCmd locked_keys(int i) {
    UserCmd cmd;
    cmd.duration_us = uneven_duration(i);
    cmd.forward = 127;
    cmd.jump = true;
    cmd.crouch = true;
    cmd.jump_press = true;
    cmd.weapon = weapon_knife;
    return cmd;
}

// A hook that changes nothing, so the test can call tune without a null check.
void defaults(MoveParams&) {}
void with_step_jumps(MoveParams& params) { params.step_jump = true; }
void classic_knife(MoveParams& params) { params.knife_csgo = false; }

// The command function gets the index from 0 to commands - 1 and keeps no state of its own, so a
// script replays the same way in any test order.
struct Script {
    const char* name;
    Place place;
    MoveState (*start)(const World&);
    UserCmd (*command)(int);
    int commands;
    void (*tune)(MoveParams&);
    StateBits expected;
};

// GoogleTest finds this through argument-dependent lookup; without it a failing case would print
// the raw bytes of the Script.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class Golden : public ::testing::TestWithParam<Script> {};

TEST_P(Golden, FinalStateHasTheStoredBits) {
    const Script& script = GetParam();
    const World world = world_for(script.place);
    MoveParams params = default_params();
    script.tune(params);
    MoveState state = script.start(world);
    for (int i = 0; i < script.commands; ++i) run_player_steps(state, script.command(i), world, params);
    const StateBits actual = bits_of(state);
    EXPECT_EQ(actual, script.expected) << "final state: " << initialiser_of(actual);
}

// The script names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Trajectories, Golden,
    ::testing::Values(
        Script{"square_strafe_jumps", Place::Square, at_spawn, strafe_jumps, 600, defaults, 
               {{0x43750298, 0x42fcdf42, 0x4286bdc3}, {0xc3b3fbd9, 0x4244038e, 0xc2a06657}, {0x00000000, 0x00000000, 0x00000000}, {0x43dc0000, 0x44fa0000, 0x476a6000, 0x476a6000, 0x00000000}, 0x000001f4, 0x00000004}},
        Script{"square_crouch_slide", Place::Square, at_spawn, jump_then_crouch_slide, 400, defaults, 
               {{0x43e960b6, 0xc2db497f, 0x41c10001}, {0xc39659ce, 0xc2dae4a2, 0x00000000}, {0x00000000, 0x00000000, 0x3f800000}, {0x44d08000, 0x447f0000, 0x476a6000, 0x476a6000, 0x00000000}, 0x00000bb8, 0x00000001}},
        Script{"square_knife_wheel_hops", Place::Square, at_spawn, knife_wheel_hops, 700, defaults, 
               {{0x443929ff, 0x42871159, 0x42995aed}, {0xc1f289a4, 0xc203efa5, 0xc3adcdb5}, {0x00000000, 0x00000000, 0x00000000}, {0x44600000, 0x44fa0000, 0x476a6000, 0x42300000, 0x00000000}, 0x000009c4, 0x00000130}},
        Script{"square_knife_classic_rules", Place::Square, at_spawn, knife_wheel_hops, 500, classic_knife, 
               {{0x443c22f0, 0xc2a4198a, 0x428ceb36}, {0x41bc575a, 0xc242078b, 0x439a4cc6}, {0x00000000, 0x00000000, 0x00000000}, {0x42800000, 0x43aa0000, 0x476a6000, 0x476a6000, 0x00000000}, 0x000003e8, 0x00000110}},
        Script{"stairs_step_jumps", Place::Stairs, on_floor, up_the_stairs, 400, with_step_jumps, 
               {{0x43b4c592, 0xc1878b10, 0x430a7772}, {0x43aa9164, 0x4224af18, 0x430fccd0}, {0x00000000, 0x00000000, 0x00000000}, {0x43200000, 0x444d0000, 0x476a6000, 0x476a6000, 0x00000000}, 0x00000bb8, 0x00000000}},
        Script{"ramp_into_wall", Place::Ramp, on_floor, up_the_ramp, 400, defaults, 
               {{0x438e7000, 0x431906e8, 0x436996c7}, {0xbaa32000, 0x42f4f90a, 0xc24fd736}, {0x00000000, 0x00000000, 0x00000000}, {0x43f80000, 0x44fa0000, 0x476a6000, 0x476a6000, 0x00000000}, 0x00000bb8, 0x00000010}},
        Script{"jump_pad_onto_ledge", Place::Pad, before_the_pad, onto_the_pad, 360, defaults, 
               {{0x43f31d16, 0x00000000, 0x43182000}, {0x42f5afbd, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x3f800000}, {0x476a6000, 0x44dc0000, 0x476a6000, 0x476a6000, 0x00000000}, 0x00000dac, 0x00000101}},
        Script{"knife_edgebug", Place::Edge, falling_at_edge, off_the_edge, 200, defaults, 
               {{0x4385125b, 0xc1d234a4, 0xc37cc3d1}, {0x43960000, 0xc22a6666, 0xc426667d}, {0x00000000, 0x00000000, 0x00000000}, {0x476a6000, 0x44fa0000, 0x476a6000, 0x476a6000, 0x00000000}, 0x000005dc, 0x00000100}},
        Script{"square_noclip_flight", Place::Square, noclip_start, noclip_flight, 500, defaults, 
               {{0x446b5d24, 0xc1e314fc, 0x42bb109c}, {0x427faa43, 0x4320539a, 0xc1517575}, {0x00000000, 0x00000000, 0x00000000}, {0x476a6000, 0x00000000, 0x476a6000, 0x00000000, 0x44100000}, 0x000003e8, 0x00000108}},
        Script{"square_locked", Place::Square, locked_dropping, locked_keys, 100, defaults, 
               {{0x42028a46, 0xc0a71764, 0x41c10000}, {0x00000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x3f800000}, {0x476a6000, 0x00000000, 0x476a6000, 0x476a6000, 0x00000000}, 0x000007d0, 0x00000045}}),
    [](const ::testing::TestParamInfo<Script>& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace varlo
