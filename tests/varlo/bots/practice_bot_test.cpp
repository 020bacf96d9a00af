// Practice bots on a fake server and a clock the tests set: command spacing
// and numbering, the fight steering, mirroring, target seeking, wandering,
// the map texts and the move-set command.

#include "varlo/bots/practice_bot.hpp"

#include <chrono>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varlo/bots/bot_fixture.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::BotOnFakeServer;
using test::player_at;
using test::standing_at;
using test::start;

// The slot given to the human player, apart from the slots 2, 3 and 5 that stand for others.
constexpr std::uint8_t human = 4;

TEST(PracticeBotSpacing, NoCommandWithin4MsAndAtMost200MsAfterAStall) {
    BotOnFakeServer b;
    // Time spent connecting is not a command's time: the first command
    // covers only the time since the last frame before the connection.
    b.frame(start + 900ms);
    b.connect();
    // The connection event is polled in this frame, which already sends a command: 1000 - 900 =
    // 100 ms, or 100000 us.
    b.frame(start + 1000ms);
    ASSERT_EQ(b.server->inputs.size(), 1u);
    EXPECT_EQ(b.last_command().cmd.duration_us, 100000u);
    b.frame(start + 1016ms);
    ASSERT_EQ(b.server->inputs.size(), 2u);
    EXPECT_EQ(b.last_command().cmd.duration_us, 16000u);
    // Just 3 ms have passed since the command at 1016 ms, under the 4 ms minimum, so the count
    // stays at two.
    b.frame(start + 1019ms);
    EXPECT_EQ(b.server->inputs.size(), 2u);
    // More than 500 ms have passed since the last command, and the duration is cut to 200 ms.
    b.frame(start + 1519ms);
    ASSERT_EQ(b.server->inputs.size(), 3u);
    EXPECT_EQ(b.last_command().cmd.duration_us, 200000u);
}

TEST(PracticeBotSpacing, FramesOf16MsGiveOneCommandOf16MsEach) {
    BotOnFakeServer b;
    b.connect();
    // The frames fall at 0, 16, ... 992 ms, which makes 63. The one at 0 ms connects but covers no
    // time, so it sends nothing and 62 commands remain.
    for (auto t = 0ms; t <= 1000ms; t += 16ms) b.frame(start + t);
    ASSERT_EQ(b.server->inputs.size(), 62u);
    for (std::size_t i = 0; i < b.server->inputs.size(); ++i) {
        const NumberedCmd& newest = b.server->inputs[i].commands.back();
        EXPECT_EQ(newest.number, i + 1);
        EXPECT_EQ(newest.cmd.duration_us, 16000u);
    }
    // Unconfirmed commands go again, the newest 16 of them.
    EXPECT_EQ(b.server->inputs.back().commands.size(), 16u);
    // No snapshot ever confirms a command here, so the window ends at 62 and begins at 62 - 16 + 1
    // = 47.
    EXPECT_EQ(b.server->inputs.back().commands.front().number, 47u);
}

TEST(PracticeBotSpacing, TheInputAcknowledgesTheNewestSnapshot) {
    BotOnFakeServer b;
    b.connect();
    b.text("map square");
    // The bot was added at this same instant, so the frame takes in the connection and the map but
    // sends no input. The single input counted below comes from the frame at 8 ms.
    b.frame(start);
    b.snapshot(standing_at({0, 0, 25}), {});
    b.snapshot(standing_at({0, 0, 25}), {});
    b.frame(start + 8ms);
    ASSERT_EQ(b.server->inputs.size(), 1u);
    // Both snapshots are polled in one frame. They carry the sequence numbers 1 and 2, and the one
    // input names the later.
    EXPECT_EQ(b.server->inputs.back().ack, 2u);
    EXPECT_EQ(b.server->inputs.back().antilag_time, 0u);
}

// How far the player stands along +x, and the forward move the bot should answer with.
struct FightCase {
    float distance;
    std::int8_t forward;
};

class FightingBot : public ::testing::TestWithParam<FightCase> {};

TEST_P(FightingBot, KeepsBetween220And550UnitsAndStrafes) {
    BotOnFakeServer b(true);
    // The tests write the human's identity straight into the bot, so no message has to tell it
    // whom to face.
    b.bot.human_known = true;
    b.bot.human_number = human;
    b.connect();
    b.text("map square");
    b.frame(start);
    b.snapshot(standing_at({0, 0, 25}), {player_at(human, {GetParam().distance, 0, 25})});
    b.frame(start + 10ms);
    const UserCmd& cmd = b.last_command().cmd;
    EXPECT_EQ(cmd.forward, GetParam().forward);
    // The side is drawn at random, so only the size of the move is fixed. The yaw is exactly 0
    // because the player stands straight along +x.
    EXPECT_EQ(std::abs(cmd.side), 127);
    EXPECT_FLOAT_EQ(cmd.yaw, 0.0f);
    EXPECT_FALSE(cmd.attack);
    EXPECT_FALSE(cmd.jump_press);
    EXPECT_EQ(cmd.weapon, 0);
}

// One distance for each part of the range: 600 is over 550 and the bot closes in, 300 lies between
// and it holds its distance, 200 is under 220 and it backs off.
INSTANTIATE_TEST_SUITE_P(Distances, FightingBot,
                         ::testing::Values(FightCase{600, 127}, FightCase{300, 0}, FightCase{200, -127}));

TEST(FightingBotAlone, StandsStillWithoutThePlayerInView) {
    BotOnFakeServer b(true);
    b.bot.human_known = true;
    b.bot.human_number = human;
    b.connect();
    b.text("map square");
    b.frame(start);
    // Somebody is in view at a fighting distance, but in slot 2 and not the human's slot. A bot
    // that fought whoever it saw would strafe here.
    b.snapshot(standing_at({0, 0, 25}), {player_at(2, {300, 0, 25})});
    b.frame(start + 10ms);
    const UserCmd& cmd = b.last_command().cmd;
    EXPECT_EQ(cmd.forward, 0);
    EXPECT_EQ(cmd.side, 0);
    EXPECT_FALSE(cmd.jump);
}

TEST(BotSeed, TheFirstBotOfAnyClientDrawsTheSameMoves) {
    EXPECT_EQ(bot_seed(0), 0x6be3062f3862f449ULL);
    // The same value by its formula. For bot 0 the product is already odd, so the final OR changes
    // nothing; for other bots it keeps the seed odd and so never zero.
    EXPECT_EQ(bot_seed(0), (101ULL * 0x9e3779b97f4a7c15ULL) | 1);
    BotOnFakeServer first(true);
    BotOnFakeServer second(true);
    EXPECT_EQ(first.bot.name, "bot1");
    for (BotOnFakeServer* b : {&first, &second}) {
        b->bot.human_known = true;
        b->bot.human_number = human;
        b->connect();
        b->text("map square");
        b->frame(start);
        // Every frame is 10 ms after the last, above the 4 ms minimum, so each one sends exactly
        // one command and the two bots can be compared index by index.
        for (int i = 1; i <= 300; ++i) {
            b->snapshot(standing_at({0, 0, 25}), {player_at(human, {300, 0, 25})});
            b->frame(start + i * 10ms);
        }
    }
    ASSERT_EQ(first.server->inputs.size(), 300u);
    std::vector<UserCmd> a;
    std::vector<UserCmd> c;
    // A new spell may draw the same side again, so this counts visible changes of side and not
    // spells.
    int strafe_changes = 0;
    for (std::size_t i = 0; i < 300; ++i) {
        a.push_back(first.server->inputs[i].commands.back().cmd);
        c.push_back(second.server->inputs[i].commands.back().cmd);
        if (i > 0 && a[i].side != a[i - 1].side) ++strafe_changes;
    }
    EXPECT_EQ(a, c);
    // Three seconds of spells of 0.3 to 1.2 s each.
    EXPECT_GE(strafe_changes, 1);
    // Equal commands could still come from different generator states, so the state left behind is
    // compared as well.
    EXPECT_EQ(first.bot.fight_move, second.bot.fight_move);
}

TEST(BotSteer, DrawsANewSpellWhenTheTimerRunsOut) {
    BotMove move = new_bot_move(0);
    // A copy of the generator lets the test draw ahead the values the bot will use without moving
    // the bot's own. The order is part of what is checked: the first draw picks the side, the
    // second decides the jump.
    std::uint64_t rng = move.rng;
    const float u1 = bot_uniform(rng);
    const float u2 = bot_uniform(rng);
    UserCmd cmd = bot_steer(move, {0, 0, 0}, {0, 1000, 100}, 4000);
    EXPECT_EQ(move.strafe, u1 < 0.5f ? 1 : -1);
    EXPECT_EQ(move.jump, u2 < 0.35f);
    EXPECT_GE(move.timer_ms, 300.0f);
    EXPECT_LT(move.timer_ms, 1200.0f);
    EXPECT_FLOAT_EQ(cmd.yaw, 90.0f);
    // The target is 100 up over 1000 along, and atan(0.1) is 5.7106 degrees. Looking up is a
    // negative pitch.
    EXPECT_NEAR(cmd.pitch, -5.7106f, 1e-3f);
    EXPECT_EQ(cmd.forward, 127);
    EXPECT_EQ(cmd.duration_us, 4000u);
    // Within the spell nothing is drawn.
    const BotMove kept = move;
    // The same 4000 us step again, now with time left on the timer: the generator must not move
    // and the timer loses 4 ms.
    bot_steer(move, {0, 0, 0}, {0, 1000, 100}, 4000);
    EXPECT_EQ(move.rng, kept.rng);
    EXPECT_FLOAT_EQ(move.timer_ms, kept.timer_ms - 4.0f);
}

TEST(SeekingBot, RunsAtATargetBeyond768WithoutFiring) {
    BotOnFakeServer b;
    b.connect();
    b.text("map square");
    b.frame(start);
    // From -400 to 400 is 800 units, past the 768 at which the bot starts to fire.
    b.snapshot(standing_at({-400, 0, 25}), {player_at(human, {400, 0, 25})});
    b.frame(start + 10ms);
    UserCmd cmd = b.last_command().cmd;
    EXPECT_EQ(cmd.forward, 127);
    EXPECT_FALSE(cmd.attack);
    // The yaw is folded into -180 to 180 before it is compared, so that 358 counts as 2 degrees
    // off and not 358: fmod(538, 360) - 180 = -2. The aim may miss by up to 3 degrees.
    EXPECT_NEAR(std::fmod(cmd.yaw + 180.0f, 360.0f) - 180.0f, 0.0f, 3.01f);

    // Now 700 units apart, within firing distance.
    b.snapshot(standing_at({-400, 0, 25}), {player_at(human, {300, 0, 25})});
    b.frame(start + 20ms);
    EXPECT_TRUE(b.last_command().cmd.attack);
}

TEST(SeekingBot, ADeadBotOnlyPressesAttack) {
    BotOnFakeServer b;
    b.connect();
    b.text("map square");
    b.frame(start);
    MoveState dead = standing_at({-400, 0, 25});
    // The bot takes its own death from the locked flag of its move state.
    dead.locked = true;
    // At 800 units the player is too far to be fired at, as the test above shows, so the attack
    // pressed here cannot be a shot.
    b.snapshot(dead, {player_at(human, {400, 0, 25})});
    b.frame(start + 10ms);
    const UserCmd& cmd = b.last_command().cmd;
    EXPECT_TRUE(cmd.attack);
    EXPECT_EQ(cmd.forward, 0);
    EXPECT_EQ(cmd.side, 0);
    EXPECT_FALSE(cmd.jump);
    EXPECT_FALSE(cmd.crouch);
}

TEST(SeekingBot, APlayerBehindAWallOrDeadIsNoTarget) {
    BotOnFakeServer b;
    b.connect();
    b.text("map square");
    b.frame(start);
    EntityState fallen = player_at(human, {0, 100, 25});
    // This player is 100 units away in the open, so nothing but the dead flag rules it out.
    fallen.dead = true;
    // The other stands outside the wall at +x.
    b.snapshot(standing_at({0, 0, 25}), {fallen, player_at(5, {1100, 0, 25})});
    b.frame(start + 10ms);
    EXPECT_FALSE(bot_find_target(b.bot, start + 10ms));
    EXPECT_FALSE(b.last_command().cmd.attack);
}

TEST(SeekingBot, InAFightOnlyTheOpponentCounts) {
    BotOnFakeServer b;
    b.connect();
    b.text("map square");
    b.frame(start);
    // Slot 2 is nearer and lies at yaw 0, while the opponent in slot 3 lies at yaw 90. The yaw the
    // bot turns to therefore tells which of them it chose.
    b.snapshot(standing_at({0, 0, 25}), {player_at(2, {100, 0, 25}), player_at(3, {0, 500, 25})}, 3);
    b.frame(start + 10ms);
    ASSERT_TRUE(bot_find_target(b.bot, start + 10ms));
    EXPECT_NEAR(b.bot.yaw, 90.0f, 3.01f);
}

// A mode and the moves expected from it when the player runs forward at 127 and sideways at -127.
struct MirrorCase {
    MirrorMode mode;
    std::int8_t forward;
    std::int8_t side;
};

class MirroringBot : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(MirroringBot, CopiesThePlayersMovesAndLooksAtItsEye) {
    BotOnFakeServer b(false, GetParam().mode);
    b.bot.human_known = true;
    b.bot.human_number = human;
    b.bot.human_command.forward = 127;
    b.bot.human_command.side = -127;
    b.bot.human_command.jump = true;
    b.bot.human_command.attack2 = true;
    b.bot.human_command.weapon = 1;
    // The player's own yaw must not be copied. The player stands along +x, so looking at its eye
    // gives 0.
    b.bot.human_command.yaw = 200;
    b.connect();
    b.text("map square");
    b.frame(start);
    EntityState crouched = player_at(human, {100, 0, 25});
    crouched.crouched = true;
    b.snapshot(standing_at({0, 0, 25}), {crouched});
    b.frame(start + 10ms);
    const UserCmd& cmd = b.last_command().cmd;
    EXPECT_EQ(cmd.forward, GetParam().forward);
    EXPECT_EQ(cmd.side, GetParam().side);
    EXPECT_TRUE(cmd.jump);
    EXPECT_TRUE(cmd.attack2);
    EXPECT_EQ(cmd.weapon, 1);
    EXPECT_FLOAT_EQ(cmd.yaw, 0.0f);
    // From 51 up to 37 up over 100 units: looking down.
    EXPECT_NEAR(cmd.pitch, std::atan2(14.0f, 100.0f) * 57.29578f, 1e-4f);
}

// Mirroring passes both moves on as they are; anti-mirroring negates both.
INSTANTIATE_TEST_SUITE_P(Modes, MirroringBot,
                         ::testing::Values(MirrorCase{MirrorMode::mirror, 127, -127},
                                           MirrorCase{MirrorMode::anti_mirror, -127, 127}));

TEST(MirroringBotAim, EyesLessThanOneUnitApartLeaveTheAim) {
    BotOnFakeServer b(false, MirrorMode::mirror);
    b.bot.human_known = true;
    b.bot.human_number = human;
    b.connect();
    b.text("map square");
    // Gives the bot a yaw to keep. Had it aimed at the player half a unit along +x, the yaw would
    // be 0 and not 135.
    b.text("spawn 135");
    b.frame(start);
    EXPECT_EQ(b.bot.spawns, 1u);
    b.snapshot(standing_at({0, 0, 25}), {player_at(human, {0.5f, 0, 25})});
    b.frame(start + 10ms);
    EXPECT_FLOAT_EQ(b.last_command().cmd.yaw, 135.0f);
    EXPECT_FLOAT_EQ(b.last_command().cmd.pitch, 0.0f);
}

// One random number and every field it should decode to; the time is in milliseconds from the
// instant passed in.
struct WanderCase {
    std::uint64_t m;
    std::int8_t forward;
    std::int8_t side;
    bool jump;
    bool crouch;
    float turn_rate;
    int next_ms;
};

class Wander : public ::testing::TestWithParam<WanderCase> {};

TEST_P(Wander, DecodesOneDraw) {
    const WanderCase& c = GetParam();
    BotWander w;
    // The number is passed in, so the decoding is checked without a generator, and the drawn delay
    // must come out as an absolute instant.
    decode_wander(w, c.m, start);
    EXPECT_EQ(w.forward, c.forward);
    EXPECT_EQ(w.side, c.side);
    EXPECT_EQ(w.jump, c.jump);
    EXPECT_EQ(w.crouch, c.crouch);
    EXPECT_FLOAT_EQ(w.turn_rate, c.turn_rate);
    EXPECT_EQ(w.next_change, start + std::chrono::milliseconds(c.next_ms));
}

// The first three draws differ only in their lowest three bits, and only the forward move changes
// with them: 127, -127, then 0. A draw of zero also gives a turn rate of -180 and the shortest
// delay in the table, 300 ms.
INSTANTIATE_TEST_SUITE_P(
    Draws, Wander,
    ::testing::Values(WanderCase{0x0, 127, -127, true, true, -180, 300}, WanderCase{0x5, -127, -127, true, true, -180, 300},
                      WanderCase{0x7, 0, -127, true, true, -180, 300},
                      WanderCase{0x12345a78abb, 0, 0, false, false, -20, 465},
                      WanderCase{0xdeadbeefcafef00d, 127, 127, false, true, -85, 1206},
                      WanderCase{0xca520, 127, 127, true, false, 22, 300}));

TEST(WanderingBot, TurnsAtItsRateAndChangesAtTheDrawnTime) {
    BotOnFakeServer b;
    b.connect();
    // With no world there is no target to seek, so the bot wanders.
    b.text("map nosuch");
    b.text("spawn 10");
    b.frame(start);
    // A copy, because the frame at the change overwrites the bot's own. The draws in the table
    // above last 300 ms or more, so this one should still hold at 100 ms.
    const BotWander first = b.bot.wander;
    b.frame(start + 100ms);
    // A tenth of a second of turning, kept within 0 to 360. At a rate of -180, for example, 10 -
    // 18 + 360 gives 352.
    EXPECT_NEAR(b.last_command().cmd.yaw, std::fmod(10.0f + first.turn_rate * 0.1f + 360.0f, 360.0f), 1e-3f);
    EXPECT_EQ(b.last_command().cmd.forward, first.forward);
    EXPECT_EQ(b.last_command().cmd.side, first.side);
    // The change is due at the drawn instant itself, not after it.
    b.frame(first.next_change);
    EXPECT_NE(b.bot.wander.rng, first.rng);
}

TEST(BotMap, SquareIsBuiltInAndAMissingMapLeavesNoWorld) {
    BotOnFakeServer b;
    b.connect();
    // The doubled and the trailing space must not become part of the map's name.
    b.text("map  square ");
    b.frame(start);
    ASSERT_TRUE(b.bot.world);
    EXPECT_EQ(b.bot.world->name, "square");

    b.text("map nosuch");
    // A live player 100 units off would be fired at if there were a world, so the missing attack
    // comes from the missing map.
    b.snapshot(standing_at({0, 0, 25}), {player_at(human, {100, 0, 25})});
    b.frame(start + 10ms);
    EXPECT_FALSE(b.bot.world);
    EXPECT_FALSE(bot_find_target(b.bot, start + 10ms));
    EXPECT_FALSE(b.last_command().cmd.attack);
    // The server's state stands without a world to replay in.
    ASSERT_TRUE(b.bot.prediction.state);
    EXPECT_EQ(b.bot.prediction.state->origin, (Vec3{0, 0, 25}));
}

TEST(BotTexts, PmoveSetsTheParametersAndADisconnectionIsKept) {
    BotOnFakeServer b;
    b.connect();
    MoveParams changed = b.params;
    // Frames pass the fixture's own parameters, so one altered value is enough to tell the
    // server's set from those.
    changed.gravity = 123;
    b.text("pmove " + format_move_params(changed));
    // Text that does not parse must leave the earlier good parameters in place.
    b.text("pmove nonsense");
    b.frame(start);
    ASSERT_TRUE(b.bot.move_params);
    EXPECT_EQ(*b.bot.move_params, changed);
    b.server->pending.push_back(NetEventKinds::Disconnected{"kicked"});
    b.frame(start + 10ms);
    EXPECT_EQ(b.bot.disconnect_reason, "kicked");
    // The first frame covers no time, and the second takes in the disconnection before it would
    // send, so neither leaves an input.
    EXPECT_TRUE(b.server->inputs.empty());
    EXPECT_TRUE(b.server->texts.empty());
}

TEST(BotMoveSet, TwoMirrorsEveryBotAndFourGivesTheUsage) {
    std::vector<PracticeBot> bots;
    for (std::uint64_t n = 0; n < 2; ++n) {
        bots.push_back(new_practice_bot(std::make_unique<test::FakeBotConnection>(std::make_shared<test::FakeServer>()),
                                        n, false, MirrorMode::none, start));
    }
    EXPECT_EQ(bots[1].name, "bot2");
    EXPECT_EQ(added_bot_message(bots[1]), "added bot2");
    MirrorMode move_set = MirrorMode::none;
    // No message means the choice was taken: it is stored in the shared setting and given to each
    // bot already present.
    EXPECT_EQ(set_bot_move_set("2", move_set, bots), std::nullopt);
    EXPECT_EQ(move_set, MirrorMode::mirror);
    for (const PracticeBot& bot : bots) EXPECT_EQ(bot.mirror_mode, MirrorMode::mirror);
    // A refused choice returns the usage and leaves the setting as it was.
    EXPECT_EQ(set_bot_move_set("4", move_set, bots), "usage: botmoveset 1 (random), 2 (mirror), 3 (anti-mirror)");
    EXPECT_EQ(move_set, MirrorMode::mirror);
    EXPECT_EQ(set_bot_move_set("1", move_set, bots), std::nullopt);
    EXPECT_EQ(bots[0].mirror_mode, MirrorMode::none);
}

TEST(BotAdding, APracticeServersBotFightsAndNeverShoots) {
    // The bot's index counts from 0 and its name from 1, so index 2 becomes bot3. Mirroring is
    // asked for on purpose: the practice server overrides it.
    PracticeBot bot = new_practice_bot(std::make_unique<test::FakeBotConnection>(std::make_shared<test::FakeServer>()),
                                       2, true, MirrorMode::mirror, start);
    EXPECT_EQ(added_bot_message(bot), "added bot3: a target that strafes, jumps and slides, and never shoots");
    ASSERT_TRUE(bot.fight_move);
    // The fight state starts from the bot's index alone, before any spell has been drawn.
    EXPECT_EQ(*bot.fight_move, new_bot_move(2));
    EXPECT_FALSE(bot.target_seeking);
    EXPECT_EQ(bot.mirror_mode, MirrorMode::none);
    EXPECT_FALSE(bot.competitive);
}

}  // namespace
}  // namespace varlo
