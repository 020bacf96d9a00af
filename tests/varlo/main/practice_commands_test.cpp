// The map, bot and practice commands on the whole client: maps written into
// the test's data folder (a real one from the free game data where it is
// fetched), the local game's own players, and bots on a demo source with a
// recording stand-in for their connections.

#include "varlo/local_game/practice_commands.hpp"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "net/crypto.hpp"
#include "game/game_texts.hpp"
#include "server/sim/game_tick.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/local_game/bot_commands.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"
#include "varlo/online/frame_situation.hpp"
#include "varlo/local_game/map_commands.hpp"
#include "varlo/view/map_surfaces_step.hpp"
#include "tests/e2e/wait_until.hpp"
#include "varlo/online/practice_bots_step.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;
using Lines = std::vector<std::string>;

// The map command prints this as its last line in practice mode; the tests compare the whole text.
constexpr std::string_view practice_line =
    "practice: f saves a checkpoint, r goes back to it; timescale 0.25 = slow motion; addbot = a target to track";

// A bot connection that only notes that it was closed.
class ClosedLog final : public BotConnection {
public:
    // The list is held by reference, so it must outlive the connection. The test that uses it
    // kicks both bots before its list goes out of scope.
    explicit ClosedLog(std::vector<std::string>& closed, std::string name) : closed_(closed), name_(std::move(name)) {}
    std::vector<NetEvent> poll(Instant) override { return {}; }
    bool is_connected() const override { return true; }
    std::optional<std::uint64_t> client_number() const override { return 5; }
    void send_reliable(std::span<const std::uint8_t>, Instant) override {}
    void send_unreliable(std::span<const std::uint8_t>, Instant) override {}
    // The one method with an effect. Several connections share a list, so the order of the names
    // is the order in which they were closed.
    void disconnect(Instant) override { closed_.push_back(name_); }

private:
    std::vector<std::string>& closed_;
    std::string name_;
};

// The harness starts the client with the built-in square as its map, and the commands are called
// straight from the handler table, without a frame unless a test runs one.
class PracticeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        add_map_commands(handlers);
        add_bot_commands(handlers);
        add_practice_commands(handlers);
    }

    // The name must be a registered cvar, as the lookup is dereferenced unchecked.
    void set(std::string_view name, std::string_view value) {
        set_cvar(app->console, *find_cvar(app->console, name), value);
    }

    // Settles the frame's situation, as the frame does before its commands,
    // then runs the one command; the lines it printed.
    Lines run(const std::string& name, std::vector<std::string> args = {}) {
        settle_situation(*app);
        const std::size_t before = console_lines(*app).size();
        handlers.at(name)(*app, GameCommand{name, std::move(args)});
        const Lines lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // The mode is set first because it takes effect only when a map is loaded; setting g_mode
    // alone would leave the running game's preset as it was.
    void practice_on_square() {
        set("g_mode", "practice");
        run("map", {"square"});
        ASSERT_TRUE(app->game->preset.practice);
    }

    // Only the view of the server is replaced; the local game and its player stay, so local() can
    // still be used afterwards. The next run() settles the situation for it.
    void watch_a_demo() { app->server_view = new_server_view(testing::playback_named("a demo"), harness.clock.now()); }

    // Slot 0 must be filled, since it is dereferenced unchecked.
    Player& local() { return *app->game->players[0]; }

    // Declared before the app so that it is destroyed after it.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
};

TEST_F(PracticeCommands, AMapTypedInCapitalsLoadsItsLowerCaseFile) {
    const std::optional<std::vector<std::uint8_t>> bytes =
        testing::game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
    // Written in lower case while the command is given capitals, so the load works on a
    // case-sensitive file system only if the name is lowered first.
    harness.write_data_file("maps/pul1duel-oa.bsp", std::string(bytes->begin(), bytes->end()));
    // Counted beforehand, so that uploads made while the client started do not matter.
    const std::size_t uploads = harness.display.uploaded_meshes.size();
    const Lines lines = run("map", {"PUL1DUEL-OA"});
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("loaded pul1duel-oa: ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(fmt::format("{} spawn points", app->game->world.spawns.size()))) << lines[0];
    EXPECT_EQ(app->game->world.name, "pul1duel-oa");
    EXPECT_EQ(harness.display.uploaded_meshes.size(), uploads + 1);
    EXPECT_TRUE(app->local_game_running);
}

TEST_F(PracticeCommands, TheMapsMeshIsMadeOffTheFrameAndUploadedByTheFrameThatFindsItDone) {
    const std::optional<std::vector<std::uint8_t>> bytes =
        testing::game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
    harness.write_data_file("maps/pul1duel-oa.bsp", std::string(bytes->begin(), bytes->end()));
    const std::size_t uploads = harness.display.uploaded_meshes.size();
    // The command uploads an empty mesh at once and leaves the real one pending in world_mesh, so
    // the frame does not wait for it to be made.
    run("map", {"pul1duel-oa"});
    ASSERT_EQ(harness.display.uploaded_meshes.size(), uploads + 1);
    EXPECT_EQ(harness.display.uploaded_meshes.back(), 0u) << "the command only clears the old map";
    EXPECT_TRUE(app->surfaces.world_mesh.has_value()) << "the mesh is made after the command returned";
    // Nothing uploads the mesh by itself: the step has to be called again and again until it finds
    // the mesh done, as the frames of a running client would do.
    ASSERT_TRUE(test::wait_until([&] {
        map_surfaces_step(*app);
        return harness.display.uploaded_meshes.size() == uploads + 2;
    })) << "the mesh never came";
    EXPECT_EQ(harness.display.uploaded_meshes.back(), 196'362u);
    EXPECT_FALSE(app->surfaces.world_mesh.has_value());
    // One more step after the upload shows that the pending mesh was given up and is not sent
    // again.
    map_surfaces_step(*app);
    EXPECT_EQ(harness.display.uploaded_meshes.size(), uploads + 2) << "uploaded once";
}

TEST_F(PracticeCommands, ASecondMapLoadedWhileTheFirstsMeshIsMadeUploadsOnlyItsOwn) {
    const std::optional<std::vector<std::uint8_t>> bytes =
        testing::game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
    harness.write_data_file("maps/pul1duel-oa.bsp", std::string(bytes->begin(), bytes->end()));
    const std::size_t uploads = harness.display.uploaded_meshes.size();
    // No step runs between the two commands, so the first map's mesh is still pending when the
    // second load replaces it.
    run("map", {"pul1duel-oa"});
    run("map", {"square"});
    ASSERT_TRUE(test::wait_until([&] {
        map_surfaces_step(*app);
        return !app->surfaces.world_mesh.has_value();
    }));
    const std::vector<std::size_t> since(harness.display.uploaded_meshes.begin() + static_cast<std::ptrdiff_t>(uploads),
                                         harness.display.uploaded_meshes.end());
    // Each command clears once, which gives the two zeros. The last upload is 5 * 6 * 6 = 180,
    // which is 36 for each of the square's five brushes.
    EXPECT_EQ(since, (std::vector<std::size_t>{0, 0, 5 * 6 * 6})) << "two clears, then the square's, never the duel map's";
}

TEST_F(PracticeCommands, SquareInAnyCaseIsTheBuiltInWorldWithoutReadingAFile) {
    // Reading this file would make the load fail, so the loaded line below shows that the built-in
    // name is matched before any file is looked for.
    harness.write_data_file("maps/square.bsp", "not a map");
    const Lines lines = run("map", {"SqUaRe"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "loaded square: 5 brushes, 0 surfaces, 8 spawn points");
    EXPECT_EQ(app->game->world.name, "square");
}

TEST_F(PracticeCommands, AMissingMapSaysBothReasonsAndChangesNothing) {
    // Taken before the failed load: the old map must be neither cleared from the display nor left
    // by the player.
    const std::size_t uploads = harness.display.uploaded_meshes.size();
    const Vec3 before = local().move.origin;
    EXPECT_EQ(run("map", {"nosuch"}), Lines{"couldn't load nosuch: no map called nosuch (try maplist)"});
    EXPECT_EQ(harness.display.uploaded_meshes.size(), uploads);
    EXPECT_EQ(local().move.origin, before);
    EXPECT_EQ(run("map"), Lines{"current map: square. usage: map <name>"});
    EXPECT_EQ(run("maplist"), Lines{"square "});
}

TEST_F(PracticeCommands, WhileFollowingAServerOnlyTheServersMapLoads) {
    watch_a_demo();
    // The helper changes only the view of the server, so the local game is marked as stopped by
    // hand.
    app->local_game_running = false;
    EXPECT_EQ(run("map", {"square"}),
              Lines{"you're on a server playing square: change the map in the server window (map <name>) or "
                    "disconnect first"});
    const float yaw = app->view_yaw = 123;
    // The same load without the refusal that map gives on a server. It neither starts a local game
    // nor turns the view.
    EXPECT_EQ(run("servermap", {"square"}), Lines{"loaded square: 5 brushes, 0 surfaces, 8 spawn points"});
    EXPECT_FALSE(app->local_game_running);
    EXPECT_EQ(app->view_yaw, yaw) << "the server turns the view";
}

TEST_F(PracticeCommands, OfflineAMapTurnsTheViewToSlotZerosSpawn) {
    // Angles set to be overwritten: the yaw must become the spawn's and the pitch 0.
    app->view_yaw = 1;
    app->view_pitch = 30;
    run("map", {"square"});
    bool on_a_spawn = false;
    for (const Spawn& spawn : app->game->world.spawns) {
        // Which spawn is chosen is left open, so any will do, but position and yaw have to come
        // from the same one.
        on_a_spawn = on_a_spawn || (spawn.origin.x == local().move.origin.x && spawn.origin.y == local().move.origin.y &&
                                    spawn.yaw == app->view_yaw);
    }
    EXPECT_TRUE(on_a_spawn);
    EXPECT_EQ(app->view_pitch, 0);
}

// Only the preset of the last load is remembered. Practice twice in a row runs its config once,
// while practice, lgduel and practice again runs it both times.
TEST_F(PracticeCommands, TheModesConfigRunsOnceAPresetAndAgainAfterASwitch) {
    harness.write_data_file("cfg/practice.cfg", "sensitivity 3\n");
    harness.write_data_file("cfg/lgduel.cfg", "sensitivity 2\n");
    set("g_mode", "practice");
    const Lines first = run("map", {"square"});
    EXPECT_EQ(first, (Lines{"loaded square: 5 brushes, 0 surfaces, 8 spawn points",
                            "ran practice.cfg (the mode's config)", std::string(practice_line)}));
    // run() settles the situation before the command and not after it, so the map command must
    // have settled it again itself.
    EXPECT_TRUE(app->situation.offline_practice) << "at once, for the later commands of the frame";
    EXPECT_EQ(run("map", {"square"}),
              (Lines{"loaded square: 5 brushes, 0 surfaces, 8 spawn points", std::string(practice_line)}));
    set("g_mode", "lgduel");
    EXPECT_EQ(run("map", {"square"}), (Lines{"loaded square: 5 brushes, 0 surfaces, 8 spawn points",
                                              "ran lgduel.cfg (the mode's config)"}));
    EXPECT_FALSE(app->situation.offline_practice);
    set("g_mode", "practice");
    EXPECT_EQ(run("map", {"square"})[1], "ran practice.cfg (the mode's config)");
}

TEST_F(PracticeCommands, SixtyThreeOfflineBotsFitAndTheNextHasNoRoom) {
    practice_on_square();
    // Damage already dealt before the first bot comes; it must turn up as the baseline below.
    local().damage_dealt = 70;
    // The game has 64 slots and the local player holds slot 0, so 63 bots take 1 to 63 and the
    // next finds none.
    for (int added = 1; added <= 63; ++added) {
        ASSERT_EQ(run("addbot"), Lines{"added a practice bot: it strafes, jumps and slides, and never shoots"})
            << added;
    }
    EXPECT_EQ(run("addbot"), Lines{"no room for more bots"});
    ASSERT_EQ(app->offline_bots.size(), 63u);
    EXPECT_EQ(app->offline_bots.front().slot, 1u);
    EXPECT_EQ(app->offline_bots.back().slot, 63u);
    // The first bot's seed is a fixed value, so its moves can be repeated; the lowest bit is set
    // so that it is never zero.
    EXPECT_EQ(app->offline_bots.front().steering, (BotMove{(0x9e3779b97f4a7c15ULL + 0x6be3062f3862f449ULL) | 1}));
    EXPECT_EQ(app->practice_damage_baseline, 70u);
    // Offline a kick prints nothing. It takes the newest bot, and its slot 63 is empty again in
    // the game as well as gone from the list.
    EXPECT_EQ(run("kickbot"), Lines{});
    EXPECT_EQ(app->offline_bots.size(), 62u);
    EXPECT_EQ(player(*app->game, 63), nullptr);
    EXPECT_EQ(run("kickbot", {"all"}), Lines{});
    EXPECT_TRUE(app->offline_bots.empty());
    // With no bots left, "all" has nothing to do and stays silent, while a plain kickbot says so.
    EXPECT_EQ(run("kickbot", {"all"}), Lines{});
    EXPECT_EQ(run("kickbot"), Lines{"no bots to kick"});
    EXPECT_EQ(run("botmoveset", {"2"}), Lines{"practice bots have their own moves"});
}

TEST_F(PracticeCommands, KickingEveryBotOfAServerGoesNewestFirst) {
    watch_a_demo();
    std::vector<std::string> closed;
    for (const char* name : {"bot1", "bot2"}) {
        PracticeBot bot;
        bot.name = name;
        bot.connection = std::make_unique<ClosedLog>(closed, name);
        // Put into the list by hand, because addbot refuses on a demo.
        app->server_view.bots.push_back(std::move(bot));
    }
    EXPECT_EQ(run("botmoveset", {"3"}), Lines{"bots: anti-mirroring you"});
    EXPECT_EQ(app->server_view.bots[0].mirror_mode, MirrorMode::anti_mirror);
    EXPECT_EQ(run("botmoveset", {"4"}), Lines{"usage: botmoveset 1 (random), 2 (mirror), 3 (anti-mirror)"});
    EXPECT_EQ(run("addbot"), Lines{"can't add bots to a demo"});
    EXPECT_EQ(run("kickbot", {"all"}), (Lines{"kicked bot2", "kicked bot1"}));
    // Checked apart from the printed lines: the connections themselves were closed newest first,
    // not just reported that way.
    EXPECT_EQ(closed, (std::vector<std::string>{"bot2", "bot1"}));
    EXPECT_EQ(run("kickbot"), Lines{"no bots to kick"});
}

// An argument of 1 turns on and 0 turns off, however often it is given; 2 or no argument flips. So
// 2 twice goes on and off, and 1 twice stays on.
TEST_F(PracticeCommands, GodAndNoclipSetClearOrFlip) {
    EXPECT_EQ(run("god", {"2"}), Lines{"godmode on"});
    EXPECT_EQ(run("god", {"2"}), Lines{"godmode off"});
    EXPECT_EQ(run("god", {"1"}), Lines{"godmode on"});
    EXPECT_EQ(run("god", {"1"}), Lines{"godmode on"});
    EXPECT_EQ(run("noclip"), Lines{"noclip on"});
    EXPECT_TRUE(local().move.noclip);
    EXPECT_EQ(run("noclip", {"0"}), Lines{"noclip off"});
    watch_a_demo();
    // While following a server a fixed value is refused, and god mode keeps the state it had
    // offline.
    EXPECT_EQ(run("god", {"1"}), Lines{"hold and toggle for noclip and god work offline only (online they flip)"});
    EXPECT_TRUE(local().godmode);
}

TEST_F(PracticeCommands, SetviewposSkipsWordsAndKeepsTheAnglesNotGiven) {
    local().move.noclip = true;
    local().move.velocity = Vec3{300, 0, 0};
    app->view_yaw = 45;
    app->view_pitch = 10;
    // The word is dropped before the numbers are counted, so 10, 20 and 30 become x, y and z, and
    // with no fourth or fifth number the angles stay.
    EXPECT_EQ(run("setviewpos", {"10", "x", "20", "30"}), Lines{});
    EXPECT_EQ(local().move.origin, (Vec3{10, 20, 30}));
    // The player arrives at rest, with the jump and slide timers put back so that no earlier
    // movement carries on, but noclip is kept.
    EXPECT_EQ(local().move.velocity, (Vec3{0, 0, 0}));
    EXPECT_TRUE(local().move.noclip);
    EXPECT_EQ(local().move.ms_since_jump, 60000.0f);
    EXPECT_EQ(local().move.slide_left_ms, 0.0f);
    EXPECT_EQ(app->view_yaw, 45);
    EXPECT_EQ(app->view_pitch, 10);
    run("setviewpos", {"1", "2", "3", "90", "-5"});
    EXPECT_EQ(app->view_yaw, 90);
    EXPECT_EQ(app->view_pitch, -5);
    // Only two numbers are left for three coordinates, so nothing is moved and the usage is
    // printed.
    EXPECT_EQ(run("setviewpos", {"1", "2"}), Lines{"usage: setviewpos <x> <y> <z> [yaw] [pitch]"});
}

TEST_F(PracticeCommands, CheckpointsSaveOutsideFightsAndLoadOrRespawn) {
    EXPECT_EQ(run("savepos"), Lines{"checkpoints work in practice (menu: play → practice, or g_mode practice + map)"});
    practice_on_square();
    // Nothing has been saved yet, so this respawns the player instead of failing.
    EXPECT_EQ(run("loadpos"), Lines{});
    bool on_a_spawn = false;
    for (const Spawn& spawn : app->game->world.spawns) {
        on_a_spawn = on_a_spawn || (spawn.origin.x == local().move.origin.x && spawn.yaw == app->view_yaw);
    }
    EXPECT_TRUE(on_a_spawn) << "without a checkpoint loadpos respawns";
    run("setviewpos", {"100", "200", "0", "30", "5"});
    EXPECT_EQ(run("savepos"), Lines{"checkpoint saved"});
    // Moves away from the checkpoint, so that a save made here by mistake would change where
    // loadpos goes.
    run("setviewpos", {"-100", "-200", "0", "0", "0"});
    // In a fight savepos does nothing and prints nothing. The later loadpos still goes to 100 200,
    // which shows that the first checkpoint was not overwritten.
    local().fight = 1;
    EXPECT_EQ(run("savepos"), Lines{});
    // The fight is ended first, so that loadpos is tried outside one.
    local().fight.reset();
    EXPECT_EQ(run("loadpos"), Lines{});
    EXPECT_EQ(local().move.origin, (Vec3{100, 200, 0}));
    EXPECT_EQ(app->view_yaw, 30);
    EXPECT_EQ(app->view_pitch, 5);
}

TEST_F(PracticeCommands, WeaponsSwitchOnlyWhenTheChoiceChanges) {
    // The argument is the weapon's number and weapon_choice is an index: 6 gives 0 and 1 gives 1.
    // Choosing the weapon already held changes nothing.
    EXPECT_EQ(run("weapon", {"6"}), Lines{});
    EXPECT_EQ(app->weapon_choice, 0);
    EXPECT_EQ(run("weapon", {"1"}), Lines{});
    EXPECT_EQ(app->weapon_choice, 1);
    EXPECT_EQ(run("weapnext"), Lines{});
    EXPECT_EQ(app->weapon_choice, 0);
    EXPECT_EQ(run("weapon", {"2"}), Lines{"usage: weapon <1 (knife) | 6 (lightning gun)>"});
    watch_a_demo();
    // On a demo weapnext leaves the choice alone, and a number that is no weapon is not even
    // answered with the usage.
    EXPECT_EQ(run("weapnext"), Lines{});
    EXPECT_EQ(app->weapon_choice, 0);
    EXPECT_EQ(run("weapon", {"2"}), Lines{});
}

TEST_F(PracticeCommands, NoKnifeInARankedFight) {
    // The client is opened but never polled, so no connection comes about; it only has to make the
    // view count as a server's.
    app->server_view = new_server_view(NetClient::open("127.0.0.1:1", "me", "v", generate_keypair(), std::nullopt).value(),
                                       harness.clock.now());
    // Set by hand in place of the server's own value.
    app->server_view.values.ranked_fight = true;
    EXPECT_EQ(run("weapon", {"1"}), Lines{"no knife in ranked fights"});
    EXPECT_EQ(app->weapon_choice, 0);
}

TEST_F(PracticeCommands, StrafehelperSetsOrFlipsItsCvar) {
    const CvarHandle handle = app->cvars.cg_strafehelper;
    set("cg_strafehelper", "0");
    EXPECT_EQ(run("strafehelper"), Lines{"strafe helper on"});
    EXPECT_EQ(app->console[handle].value, "1");
    // An argument that is neither on nor off flips, just like none at all; 1 sets, so giving it
    // twice leaves the helper on.
    EXPECT_EQ(run("strafehelper", {"x"}), Lines{"strafe helper off"});
    EXPECT_EQ(run("strafehelper", {"1"}), Lines{"strafe helper on"});
    EXPECT_EQ(run("strafehelper", {"1"}), Lines{"strafe helper on"});
}

TEST_F(PracticeCommands, RespawnSaysWhereAndFacesTheSpawn) {
    const Lines lines = run("respawn");
    ASSERT_EQ(lines.size(), 1u);
    // The expected line is built from where the player stands now, so the test holds for whichever
    // spawn was picked. All four numbers are rounded to whole ones.
    EXPECT_EQ(lines[0], fmt::format("spawned at {:.0f} {:.0f} {:.0f}, facing {:.0f}", local().move.origin.x,
                                    local().move.origin.y, local().move.origin.z, app->view_yaw));
    EXPECT_EQ(app->view_pitch, 0);
}

// Whole frames of an offline practice game on square with two bots, the
// player standing still in the middle.
TEST_F(PracticeCommands, OfflineBotsKeepTheirDistanceFaceThePlayerAndNeverShoot) {
    practice_on_square();
    // Put in the middle before the bots are added, so that they have room for their ring on every
    // side.
    run("setviewpos", {"0", "0", "40"});
    run("addbot");
    run("addbot");
    ASSERT_EQ(app->offline_bots.size(), 2u);
    const std::int32_t health = local().health;
    // Both start at the far end of their range, so the first distance measured replaces them.
    float nearest = 1e9f;
    float farthest = 0;
    // 1000 frames of 16 ms make 16 seconds of play, of which the first 250, 4 seconds, are not
    // measured.
    for (int frame = 0; frame < 1000; ++frame) {
        harness.clock.advance(16ms);
        ASSERT_TRUE(run_frame(*app, handlers).has_value());
        if (frame < 250) continue;  // from their spawns into the ring
        for (const OfflineBot& bot : app->offline_bots) {
            const Player& steered = *app->game->players[bot.slot];
            const Vec3 d = local().move.origin - steered.move.origin;
            // Measured flat, without the height, so jumping does not change a bot's distance.
            const float distance = std::sqrt(d.x * d.x + d.y * d.y);
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
            EXPECT_FALSE(steered.last_cmd.attack || steered.last_cmd.attack2);
            // The angle between the bot's yaw and the direction to the player, brought into -180
            // to 180 by the remainder: a yaw of 359 against a direction of 1 is off by -2 and not
            // by 358.
            const float facing = std::remainder(steered.last_cmd.yaw - std::atan2(d.y, d.x) * 57.29578f, 360.0f);
            EXPECT_LT(std::abs(facing), 5.0f);
        }
    }
    EXPECT_GT(nearest, 200.0f);
    EXPECT_LT(farthest, 600.0f) << "strafing around the player widens the ring a little";
    EXPECT_EQ(local().health, health);
}

TEST_F(PracticeCommands, WithoutALocalPlayerOfflineBotsStandStill) {
    practice_on_square();
    run("addbot");
    // From here on local() must not be called, as slot 0 is empty.
    app->game->players[0].reset();
    const MoveState before = app->game->players[1]->move;
    // Called directly and not through a frame, so that only the steering could have moved the bot.
    // The whole movement state is compared, not just the position.
    steer_offline_bots(*app, 16000);
    EXPECT_EQ(app->game->players[1]->move, before);
}

}  // namespace
}  // namespace varlo
