// The server's map change against real clients on 127.0.0.1, with maps read
// from a data folder and from the fetched game data.
#include "server/host/map_change.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "common/version_tag.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "server/sim/spawns.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "common/cvar.hpp"
#include "tests/server/host/host_fixture.hpp"
#include "tests/support/time_zone.hpp"
#include "tests/support/test_data.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

// A map file with a 144-byte header of empty lumps but for the entities,
// which follow it.
std::string tiny_map(const std::string& entities, std::int32_t version = 46) {
    // The header is 8 bytes of magic and version plus 17 lump entries of 8 bytes, 144 in all. The
    // entities are the first entry, with their offset at 8 and their length at 12; the other
    // entries stay zero.
    std::string file(144, '\0');
    file.replace(0, 4, "IBSP");
    const auto put_i32 = [&file](std::size_t at, std::int32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            // Written byte by byte, lowest first, so the file is little-endian whatever machine
            // runs the test. The shift is done on an unsigned value so that a sign bit can't
            // spread.
            file[at + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
        }
    };
    put_i32(4, version);
    put_i32(8, 144);
    put_i32(12, static_cast<std::int32_t>(entities.size()));
    return file + entities;
}

// The header promises an entity lump that the file lacks.
std::string cut_map() {
    std::string file = tiny_map("{}");
    // The entry still says 2 bytes at offset 144, so the section would end at 146 in a file of
    // 144.
    file.resize(144);
    return file;
}

// The angle is the yaw that the spawn text later reports. The blocks can be joined into one entity
// text.
std::string spawn_entity(int x, int angle) {
    return "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"" + std::to_string(x) + " 0 0\"\n\"angle\" \"" +
           std::to_string(angle) + "\"\n}\n";
}

// Each spawn has its own x and its own angle, so a position or a spawn text shows which one was
// used.
const std::string three_spawns = spawn_entity(-300, 0) + spawn_entity(0, 90) + spawn_entity(300, 135);

// Four connected clients, none of them a player or spectator yet, on a server that looks for maps
// in temp/data alone. Tests place some of the clients, call change(), then check the returned log
// lines, the game state and, through received(), what came over the network.
struct MapChangeServer : ::testing::Test {
    // Demo file names contain the time of day, so the time zone is pinned for the tests that
    // compare them.
    test::InZone utc{"UTC"};
    testing::TempFolder temp;
    test::ConnectedHost connected{4};
    // Refers into connected, so it has to be declared after it: members are built in order of
    // declaration.
    test::ServerHarness& server = connected.server;
    GameFiles files;

    MapChangeServer() {
        files.sources.emplace_back(FolderSource{temp / "data"});
        // Keeps recordings inside the temporary folder, which also makes their full paths known to
        // the tests.
        server.host.demo_recorder.folder = temp / "serverdemos";
    }

    void put_map(const std::string& name, const std::string& bytes) {
        // The name is given in lower case, because that is how a typed map name is looked up:
        // Three is read from three.bsp.
        testing::write_file(temp / "data" / "maps" / (name + ".bsp"), bytes);
    }

    std::vector<std::string> change(std::string_view name) {
        return change_map(server.host, server.game, server.console, files, name, server.now);
    }

    void set(std::string_view name, std::string_view value) {
        set_cvar(server.console, *find_cvar(server.console, name), value);
    }

    // Client i is connected into slot i.
    Player& put_player(std::size_t slot) { return connected.put_player(slot); }

    SpectatorState& put_spectator(std::size_t slot, SpectatorMode mode, std::uint64_t target) {
        connected.put_spectator(slot, mode, target);
        // The reference goes to the slot itself, so a test sees through it what the map change did
        // to the spectator.
        return server.host.clients[slot].spectator;
    }

    // The reliable texts each client has received, once every client has at
    // least as many as expected and a few more rounds brought nothing else.
    std::vector<std::vector<std::string>> received(const std::vector<std::size_t>& counts) {
        // counts[i] is a minimum for client i, and 0 waits for nothing.
        EXPECT_TRUE(server.run_until([&] {
            for (std::size_t i = 0; i < counts.size(); ++i) {
                if (server.reliable_texts(i).size() < counts[i]) return false;
            }
            return true;
        }));
        // These rounds give an unwanted text time to arrive. Without them a test that expects
        // silence would pass at once.
        for (int i = 0; i < 30; ++i) server.round();
        std::vector<std::vector<std::string>> texts;
        for (std::size_t i = 0; i < counts.size(); ++i) texts.push_back(server.reliable_texts(i));
        return texts;
    }

    // Compares origins exactly, so a position merely near a spawn point doesn't count. The pointer
    // goes into the current world's spawn list, so it is for use before the next map change; it is
    // null if nothing matches.
    const Spawn* spawn_at(const Vec3& origin) const {
        for (const Spawn& spawn : server.game.world.spawns) {
            if (spawn.origin == origin) return &spawn;
        }
        return nullptr;
    }
};

std::string spawn_text(float yaw) { return "spawn " + format_f32(yaw); }

TEST_F(MapChangeServer, EveryClientHearsTheModeThenPlayersTheirSpawnAndSpectatorsTheirFreeFlight) {
    put_map("three", tiny_map(three_spawns));
    put_player(0).checkpoint = Checkpoint{};
    SpectatorState& watching = put_spectator(1, SpectatorMode::following, 0);
    // Starting values that show what carries over: the count goes on from 5 to 6 and last_command
    // stays 77, while the camera's place, velocity and noclip are set anew.
    watching.camera.teleport_count = 5;
    watching.last_command = 77;
    put_player(3);

    EXPECT_EQ(change("Three"), std::vector<std::string>{"map changed to three"});

    EXPECT_EQ(server.game.world.name, "three");
    const Spawn* first = spawn_at(server.game.players[0]->move.origin);
    const Spawn* second = spawn_at(server.game.players[3]->move.origin);
    ASSERT_TRUE(first && second);
    // With three spawns for two players, the second isn't put where the first already stands.
    EXPECT_NE(first, second);
    EXPECT_FALSE(server.game.players[0]->checkpoint);

    EXPECT_EQ(watching.mode, SpectatorMode::free_flight);
    EXPECT_TRUE(spawn_at(watching.camera.origin));
    EXPECT_EQ(watching.camera.teleport_count, 6);
    EXPECT_TRUE(watching.camera.noclip);
    EXPECT_EQ(watching.camera.velocity, Vec3{});
    EXPECT_EQ(watching.last_command, 77u);

    // Client 2 is connected but neither plays nor watches, so it hears the mode and nothing about
    // the map.
    const std::vector<std::vector<std::string>> texts = received({3, 3, 1, 3});
    EXPECT_EQ(texts[0], (std::vector<std::string>{"mode lgduel", "map three", spawn_text(first->yaw)}));
    EXPECT_EQ(texts[1], (std::vector<std::string>{"mode lgduel", "map three", "follow -"}));
    EXPECT_EQ(texts[2], (std::vector<std::string>{"mode lgduel"}));
    EXPECT_EQ(texts[3], (std::vector<std::string>{"mode lgduel", "map three", spawn_text(second->yaw)}));
}

TEST_F(MapChangeServer, SquareInCapitalsIsTheBuiltInWorld) {
    put_player(0);
    // The harness's world is already square, so without another name here the check of the new
    // name would prove nothing.
    server.game.world.name = "elsewhere";
    EXPECT_EQ(change("SQUARE"), std::vector<std::string>{"map changed to square"});
    EXPECT_EQ(server.game.world.name, "square");
    EXPECT_EQ(server.game.world.spawns.size(), 8u);
    EXPECT_TRUE(spawn_at(server.game.players[0]->move.origin));
}

TEST_F(MapChangeServer, ModeNamedInCapitalsIsPutInForce) {
    put_map("three", tiny_map(three_spawns));
    set("g_mode", "PRACTICE");
    EXPECT_EQ(change("three"), std::vector<std::string>{"map changed to three"});
    EXPECT_EQ(server.game.preset.name, "practice");
    // No client was made a player or spectator here, so the mode is the one text to arrive.
    EXPECT_EQ(received({1})[0], std::vector<std::string>{"mode practice"});
}

TEST_F(MapChangeServer, UnknownModeIsReportedFirstAndTheChangeGoesOn) {
    put_map("three", tiny_map(three_spawns));
    set("g_mode", "FFA");
    EXPECT_EQ(change("three"), (std::vector<std::string>{
                                   "no mode called ffa (modes: lgduel, practice); staying in lgduel",
                                   "map changed to three",
                               }));
    // The variable is set back to the mode in force, so it no longer names a mode that doesn't
    // exist.
    EXPECT_EQ(server.console[*find_cvar(server.console, "g_mode")].value, "lgduel");
    EXPECT_EQ(server.game.world.name, "three");
    EXPECT_EQ(received({1})[0], std::vector<std::string>{"mode lgduel"});
}

// typed may contain capitals, while the expected line has the name in lower case.
struct LoadFailure {
    const char* typed;
    std::string file;  // written as maps/{typed lower-cased}.bsp unless empty
    const char* line;
};

TEST_F(MapChangeServer, MapThatCannotBeLoadedChangesNothing) {
    // The failures go from finding the file to reading it: none there, too short for a header,
    // wrong first bytes, unknown version, and an entity section past the end.
    const std::vector<LoadFailure> failures{
        {"NoSuch", "", "couldn't load nosuch: no map called nosuch"},
        {"short", "IBSP", "couldn't load short: not a quake 3 map (no IBSP header)"},
        {"other", std::string(200, 'x'), "couldn't load other: not a quake 3 map (no IBSP header)"},
        {"v99", tiny_map("", 99), "couldn't load v99: unsupported map version 99 (46 and 47 work)"},
        {"cut", cut_map(), "couldn't load cut: map file is damaged (a section goes past the end)"},
    };

    put_player(0);
    SpectatorState& spectator = put_spectator(1, SpectatorMode::following, 0);
    set("sv_demos", "1");
    const std::vector<EntityState> entities{EntityState{}};
    // A recording has to be running before the failed loads, or the later check that it is still
    // open would mean nothing.
    ASSERT_EQ(record_server_demo(server.host.demo_recorder, server.game, server.console, entities, version_tag,
                                 server.wall_now)
                  .size(),
              1u);
    set("g_mode", "practice");
    // The mode set just above is still waiting for a map change. The preset staying at lgduel
    // afterwards shows that a failed load doesn't put it in force.
    const Vec3 stood = server.game.players[0]->move.origin;

    for (const LoadFailure& failure : failures) {
        if (!failure.file.empty()) put_map(ascii_lower(failure.typed), failure.file);
        EXPECT_EQ(change(failure.typed), std::vector<std::string>{failure.line});
    }
    EXPECT_EQ(server.game.world.name, "square");
    EXPECT_EQ(server.game.players[0]->move.origin, stood);
    EXPECT_EQ(spectator.mode, SpectatorMode::following);
    EXPECT_EQ(server.game.preset.name, "lgduel");
    EXPECT_TRUE(server.host.demo_recorder.open);
    for (const std::vector<std::string>& texts : received({0, 0, 0, 0})) EXPECT_TRUE(texts.empty());
}

// The map change closes the old recording and keeps the map text for the next one, so the text map
// three must be absent from the old file and come first in the new one.
TEST_F(MapChangeServer, RunningDemoEndsAndTheNextStartsWithTheNewMap) {
    put_map("three", tiny_map(three_spawns));
    put_player(0);
    set("sv_demos", "1");
    // The files are new, but the harness's wall clock lies years ahead.
    set("sv_demos_keepdays", "0");
    const std::vector<EntityState> entities{EntityState{}};
    ServerDemoRecorder& recorder = server.host.demo_recorder;
    // The same wall-clock time is used for both recordings, so the two file names differ just in
    // the map.
    const std::filesystem::path old_file = recorder.folder / "2027-01-15_08-00-00_square_server.vdemo";
    ASSERT_EQ(record_server_demo(recorder, server.game, server.console, entities, version_tag, server.wall_now),
              std::vector<std::string>{"server demo started: " + old_file.string()});

    EXPECT_EQ(change("three"), (std::vector<std::string>{"server demo saved: " + old_file.string(),
                                                         "map changed to three"}));
    EXPECT_FALSE(recorder.open);
    EXPECT_EQ(recorder.kept_texts, std::vector<std::string>{"map three"});

    server.game.tick_count += 1;
    const std::filesystem::path new_file = recorder.folder / "2027-01-15_08-00-00_three_server.vdemo";
    EXPECT_EQ(record_server_demo(recorder, server.game, server.console, entities, version_tag, server.wall_now),
              std::vector<std::string>{"server demo started: " + new_file.string()});
    (void)finish_server_demo(recorder);

    const std::optional<test::ReadDemoFile> old_demo = test::read_demo_file(old_file);
    ASSERT_TRUE(old_demo);
    for (const std::string& text : old_demo->texts()) EXPECT_NE(text, "map three");
    const std::optional<test::ReadDemoFile> new_demo = test::read_demo_file(new_file);
    ASSERT_TRUE(new_demo);
    EXPECT_EQ(new_demo->texts(), (std::vector<std::string>{"map three", "serverdemo", "spectator 1", "follow -"}));
}

TEST_F(MapChangeServer, SameMapAgainRespawnsAndMovesEveryone) {
    // Player and spectator are first moved to arbitrary places, so that standing on a spawn point
    // afterwards shows that the change moved them, even though the map is the same.
    put_player(0).move.origin = {1, 2, 3};
    SpectatorState& spectator = put_spectator(1, SpectatorMode::free_flight, 0);
    spectator.camera.origin = {4, 5, 6};
    EXPECT_EQ(change("square"), std::vector<std::string>{"map changed to square"});
    EXPECT_TRUE(spawn_at(server.game.players[0]->move.origin));
    EXPECT_TRUE(spawn_at(spectator.camera.origin));
    const std::vector<std::vector<std::string>> texts = received({3, 3});
    EXPECT_EQ(texts[1], (std::vector<std::string>{"mode lgduel", "map square", "follow -"}));
}

// Players are placed in slot order: slot 0 takes the one spawn, then slot 3 lands on it and kills
// the first. Slot 0 still gets its spawn text, dead or not.
TEST_F(MapChangeServer, OneSpawnPointForTwoPlayersTelefragsTheFirst) {
    put_map("lonely", tiny_map(spawn_entity(64, 180)));
    put_player(0);
    put_player(3);
    EXPECT_EQ(change("lonely"), std::vector<std::string>{"map changed to lonely"});
    EXPECT_EQ(server.game.players[0]->move.origin, server.game.players[3]->move.origin);
    EXPECT_FALSE(server.game.players[0]->alive());
    EXPECT_TRUE(server.game.players[3]->alive());
    const std::vector<std::vector<std::string>> texts = received({3, 0, 0, 3});
    EXPECT_EQ(texts[0], (std::vector<std::string>{"mode lgduel", "map lonely", "spawn 180"}));
    EXPECT_EQ(texts[3], (std::vector<std::string>{"mode lgduel", "map lonely", "spawn 180"}));
}

// A map without spawn points could place no player: it is refused, and
// the server, its players and spectators stay where they are, told nothing.
TEST_F(MapChangeServer, MapWithoutSpawnPointsIsRefusedAndNothingMoves) {
    // An empty entity text still makes a readable map, so the refusal comes from the missing
    // spawns and not from a damaged file.
    put_map("bare", tiny_map(""));
    put_player(0).move.origin = {7, 8, 9};
    SpectatorState& spectator = put_spectator(1, SpectatorMode::following, 0);
    SpectatorState& flying = put_spectator(2, SpectatorMode::free_flight, 0);
    flying.camera.origin = {500, 500, 500};
    // An unchanged random state afterwards shows that the refused map left no trace on later
    // random choices either.
    const std::uint64_t random_state = server.game.random_state;

    EXPECT_EQ(change("bare"), std::vector<std::string>{"couldn't load bare: it has no spawn points"});
    EXPECT_EQ(server.game.world.name, "square");
    EXPECT_EQ(server.game.players[0]->move.origin, (Vec3{7, 8, 9}));
    EXPECT_EQ(spectator.mode, SpectatorMode::following);
    EXPECT_EQ(flying.camera.origin, (Vec3{500, 500, 500}));
    EXPECT_EQ(server.game.random_state, random_state);
    const std::vector<std::vector<std::string>> texts = received({0, 0, 0});
    for (const std::vector<std::string>& sent : texts) EXPECT_TRUE(sent.empty());
}

// Maps of the fetched free game data, read from its pk3 archives behind the
// data folder.

struct RealMapChange : MapChangeServer {
    // Runs after the base constructor, so it replaces the file sources set there. Skipping here
    // keeps the test body from running when the archive isn't on the machine.
    void SetUp() override {
        const std::optional<std::filesystem::path> pk3 = testing::game_pk3("pak6-patch088.pk3");
        if (!pk3) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
        files = build_game_files(temp / "data", testing::make_classic_folder(temp / "classic", {*pk3}));
    }
};

TEST_F(RealMapChange, MapFromThePk3) {
    put_player(0);
    put_spectator(1, SpectatorMode::following, 0);
    EXPECT_EQ(change("Aggressor"), std::vector<std::string>{"map changed to aggressor"});
    EXPECT_EQ(server.game.world.name, "aggressor");
    EXPECT_EQ(server.game.world.spawns.size(), 9u);
    // Which of the nine spawns was chosen isn't fixed, so the expected yaw is looked up from where
    // the player ended.
    const Spawn* spawn = spawn_at(server.game.players[0]->move.origin);
    ASSERT_TRUE(spawn);
    const std::vector<std::vector<std::string>> texts = received({3, 3});
    EXPECT_EQ(texts[0], (std::vector<std::string>{"mode lgduel", "map aggressor", spawn_text(spawn->yaw)}));
    EXPECT_EQ(texts[1], (std::vector<std::string>{"mode lgduel", "map aggressor", "follow -"}));
}

TEST_F(RealMapChange, DataFolderComesBeforeThePk3) {
    // The broken file hides the good map in the archive: a failed read is reported and doesn't
    // fall through to the next source.
    put_map("aggressor", "not a map");
    EXPECT_EQ(change("aggressor"),
              std::vector<std::string>{"couldn't load aggressor: not a quake 3 map (no IBSP header)"});
    EXPECT_EQ(server.game.world.name, "square");
}

TEST_F(RealMapChange, RealMapWithoutSpawnPointsIsRefused) {
    put_player(0);
    put_spectator(1, SpectatorMode::free_flight, 0);
    // The refusal is the same for a map read from the archive as for the tiny one built above, and
    // again nobody is told anything.
    EXPECT_EQ(change("am_lavactf"), std::vector<std::string>{"couldn't load am_lavactf: it has no spawn points"});
    EXPECT_EQ(server.game.world.name, "square");
    const std::vector<std::vector<std::string>> texts = received({0, 0});
    for (const std::vector<std::string>& sent : texts) EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace varlo
