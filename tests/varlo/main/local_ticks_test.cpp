// The local game's world ticks: the bank of game time, the tick rate read
// from sv_tickrate, and the game's own rules run through whole frames.

#include "varlo/local_game/local_ticks.hpp"

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "server/sim/game_tick.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"
#include "varlo/local_game/map_commands.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using testing::ClientHarness;

// The name must be a cvar the console knows, since the lookup's result is dereferenced as it is.
void set(ClientApp& app, std::string_view name, std::string_view value) {
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

TEST(BankTicks, SixtyFramesASecondRunFourTicksAndEverySixthFrameFive) {
    nanoseconds bank{0};
    std::vector<std::uint32_t> ticks;
    // Four ticks use 16 ms and leave 0.666667 ms in the bank. After six frames the remainders add
    // up to 4.000002 ms, enough for a fifth tick. The frame time is rounded up for this: with
    // 16'666'666 ns the sixth frame would fall 4 ns short.
    for (int frame = 0; frame < 60; ++frame) ticks.push_back(bank_ticks(bank, 16'666'667ns, 4ms));
    for (std::size_t frame = 0; frame < ticks.size(); ++frame) {
        EXPECT_EQ(ticks[frame], frame % 6 == 5 ? 5u : 4u) << "frame " << frame;
    }
}

TEST(BankTicks, ASecondLongFrameCatchesUpAQuarterSecond) {
    nanoseconds bank{0};
    // The second is cut to 250 ms: 62 ticks of 4 ms use 248 ms and the remaining 2 ms stay in the
    // bank.
    EXPECT_EQ(bank_ticks(bank, 1s, 4ms), 62u);
    EXPECT_EQ(bank, 2ms);
}

TEST(BankTicks, AnIntervalLongerThanTheCapStillTicks) {
    nanoseconds bank{0};
    std::uint32_t ticks = 0;
    // Ten frames of 100 ms fill the 1 s interval once. A bank held to 250 ms in total would never
    // get there, and a rate of one tick a second would stand still.
    for (int frame = 0; frame < 10; ++frame) ticks += bank_ticks(bank, 100ms, 1s);
    EXPECT_EQ(ticks, 1u);
}

class LocalTicks : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use app
        // without checking it.
        app = harness.started();
        ASSERT_NE(app, nullptr);
    }

    // Ticks run over a second of 10 ms frames.
    std::uint32_t one_second() {
        std::uint32_t ticks = 0;
        // At 250 ticks a second, 10 ms frames run two and three ticks in turn, as every other
        // frame leaves 2 ms in the bank.
        for (int frame = 0; frame < 100; ++frame) ticks += run_due_ticks(*app, 10ms);
        return ticks;
    }

    ClientHarness harness;
    // Declared after the harness, so it is destroyed first, while the display it draws on still
    // exists.
    std::unique_ptr<ClientApp> app;
};

TEST_F(LocalTicks, TheRateComesFromSvTickrateClampedAndTwoHundredFiftyForAWord) {
    struct Case {
        const char* tickrate;
        std::uint32_t per_second;
    };
    // The 0 is raised to 1, whose single tick falls due on the hundredth frame, and 5000 is
    // lowered to 1000, ten ticks a frame.
    for (const Case& c : {Case{"0", 1}, Case{"5000", 1000}, Case{"x", 250}, Case{"125", 125}}) {
        set(*app, "sv_tickrate", c.tickrate);
        // Clears the bank and the figures, so no time carries over from the case before.
        app->local_ticks = {};
        EXPECT_EQ(one_second(), c.per_second) << c.tickrate;
    }
}

TEST_F(LocalTicks, TheGameClockAndTickNumberMoveByWholeTicksAndTheFiguresArePublished) {
    const std::uint64_t before = app->game->tick_count;
    EXPECT_EQ(one_second(), 250u);
    EXPECT_EQ(app->game->tick_count, before + 250);
    // 250 ticks of 4000 us. The comparison is with the clock itself, not a difference, so it also
    // holds the clock to zero after the start.
    EXPECT_EQ(game_time_us(app->game->clock), 1'000'000u);
    EXPECT_EQ(app->local_ticks.stats.ticks_last_second, 250u);
}

TEST_F(LocalTicks, WithTheFightLockOffALockEndsAtTheNextTick) {
    add_player(*app->game, 1, app->console);
    // fight holds the opponent's slot; the lock is set on both sides, and one tick has to clear
    // both.
    app->game->players[0]->fight = 1;
    app->game->players[1]->fight = 0;
    set(*app, "g_fightlock", "0");
    EXPECT_EQ(run_due_ticks(*app, 4ms), 1u);
    EXPECT_FALSE(app->game->players[0]->in_fight());
    EXPECT_FALSE(app->game->players[1]->in_fight());
}

TEST_F(LocalTicks, ADeadPlayerIsBroughtBackInTheFirstTickThreeSecondsOn) {
    set(*app, "g_forcerespawn", "3");
    Player& dead = *app->game->players[0];
    dead.health = 0;
    dead.death_time = app->game->clock;
    const GameTime died = app->game->clock;
    int frames = 0;
    // The limit of 2000 frames, 8 s of game time, ends the loop if the player does not come back.
    while (!app->game->players[0]->alive() && frames < 2000) {
        run_due_ticks(*app, 4ms);
        ++frames;
    }
    ASSERT_TRUE(app->game->players[0]->alive());
    // The 751st tick is the first to see 3000 ms on the clock. It brings the player back and then
    // moves the clock on by 4 ms.
    EXPECT_EQ(game_time_us(app->game->clock) - game_time_us(died), 3'004'000u)
        << "the respawn check sees the clock before the tick moves it";
}

TEST_F(LocalTicks, BodiesTheGameRemovedJoinTheFrameList) {
    app->game->gone_bodies.push_back(GoneBody{3, Vec3{1, 2, 3}});
    // 1 ms is too short for a tick, yet the bodies are handed over. The game's own list is emptied
    // with it, so a body is not passed on twice.
    EXPECT_EQ(run_due_ticks(*app, 1ms), 0u);
    ASSERT_EQ(app->gone_bodies.size(), 1u);
    EXPECT_EQ(app->gone_bodies[0], (GoneBody{3, Vec3{1, 2, 3}}));
    EXPECT_TRUE(app->game->gone_bodies.empty());
}

TEST_F(LocalTicks, HalfTimescaleInPracticeRunsHalfTheTicks) {
    GameCommandHandlers handlers;
    add_map_commands(handlers);
    set(*app, "g_mode", "practice");
    // The map is loaded in practice mode by the frame below, before the timescale changes and the
    // count begins.
    app->commands.push_back(GameCommand{"map", {"square"}});
    ASSERT_TRUE(run_frame(*app, handlers).has_value());
    set(*app, "timescale", "0.5");
    const std::uint64_t before = app->game->tick_count;
    for (int frame = 0; frame < 100; ++frame) {
        // run_frame is given no elapsed time, so the harness clock has to move between frames. 100
        // frames of 10 ms at half speed are 500 ms of game time, or 125 ticks of 4 ms.
        harness.clock.advance(10ms);
        ASSERT_TRUE(run_frame(*app, handlers).has_value());
    }
    EXPECT_EQ(app->game->tick_count - before, 125u);
}

}  // namespace
}  // namespace varlo
