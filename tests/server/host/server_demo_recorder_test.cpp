/*
 * Drives the server demo recorder through game passes and host messages, then reads the written
 * files back and compares their records. A pass opens a file when recording is on and someone
 * plays, adds a snapshot to an open one, or closes it. Host messages go into the open file, and
 * some kinds are also kept for the start of the next one. The game clock times the records and the
 * retries, while a separate wall time names the files, so tests move the two independently. Later
 * tests make folders and writes fail to check what is printed and when the recorder tries again.
 */
#include "server/host/server_demo_recorder.hpp"

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "server/host/host.hpp"
#include "server/host/spectating.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/time_zone.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;
using SystemTime = std::chrono::system_clock::time_point;

// 2026-03-01 20:15:07 UTC.
const SystemTime evening{seconds(1'772'396'107)};

constexpr std::uint64_t us_per_second = 1'000'000;

GameTime at_ms(std::uint64_t ms) { return game_time_after(GameTime{}, milliseconds(ms)); }

// Only the slot and x vary; the rest is fixed, so whole entities can be compared after a trip
// through the file.
EntityState entity(std::uint8_t slot, float x) {
    EntityState state;
    state.slot = slot;
    state.origin = {x, 2, 3};
    state.yaw = 45;
    return state;
}

// Sets up a game with recording on and players in slots 0 and 2. Each test may change the folder,
// the players, the cvars or the wall time before its next pass.
struct Recording : ::testing::Test {
    test::InZone utc{"UTC"};
    testing::TempFolder temp;
    GameFixture game;
    ServerDemoRecorder recorder;
    std::vector<EntityState> players{entity(0, 10), entity(2, 20)};
    SystemTime wall = evening;

    Recording() {
        // The recorder comes from registering the cvars on this console, so the values that tests
        // set there are the ones it reads. Its folder is then moved into the temporary one.
        recorder = register_host_cvars(game.console).demo_recorder;
        recorder.folder = temp / "serverdemos";
        game.set("sv_demos", "1");
        game.put_player(0, 150);
        // Health below zero is deliberate: snapshot items have to show it as 0.
        game.put_player(2, -20);
    }

    // One main-loop pass that ran a tick, at that game time.
    std::vector<std::string> pass(const GameTime& clock, const std::vector<EntityState>& entities) {
        game.state.clock = clock;
        // The count rises before recording, so the snapshot carries the new number: a test that
        // sets 0x41 finds 0x42 in the file.
        game.state.tick_count += 1;
        return record_server_demo(recorder, game.state, game.console, entities, version_tag, wall);
    }
    std::vector<std::string> pass(const GameTime& clock) { return pass(clock, players); }

    std::filesystem::path named(const std::string& stem) const { return recorder.folder / (stem + ".vdemo"); }

    std::string started(const std::string& stem) const { return "server demo started: " + named(stem).string(); }
    std::string saved(const std::string& stem) const { return "server demo saved: " + named(stem).string(); }

    std::set<std::string> files() const {
        std::set<std::string> found;
        std::error_code error;
        // The error code keeps a missing folder from throwing; it then counts as empty. Tests rely
        // on this where no file was ever started.
        for (std::filesystem::directory_iterator it(recorder.folder, error); !error && it != decltype(it)();
             it.increment(error)) {
            found.insert(it->path().filename().string());
        }
        return found;
    }

    // A file that can't be read marks the test failed and gives an empty result, so later checks
    // on it fail instead of reading nothing.
    test::ReadDemoFile read(const std::string& stem) const {
        std::optional<test::ReadDemoFile> file = test::read_demo_file(named(stem));
        EXPECT_TRUE(file) << named(stem);
        return file.value_or(test::ReadDemoFile{});
    }
};

const std::string first = "2026-03-01_20-15-07_square_server";
// The texts that open a file when no host message was kept before it.
const std::vector<std::string> plain_start{"map square", "serverdemo", "spectator 1", "follow -"};

TEST_F(Recording, NobodyPlayingMeansNoFileUntilTheFirstPlayerThenSavedWhenTheLastLeaves) {
    EXPECT_TRUE(pass(at_ms(4), {}).empty());
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(pass(at_ms(8)), std::vector<std::string>{started(first)});
    EXPECT_TRUE(pass(at_ms(12)).empty());
    // The pass without players only closes the file; it adds no snapshot, which is why six records
    // are expected below.
    EXPECT_EQ(pass(at_ms(16), {}), std::vector<std::string>{saved(first)});
    EXPECT_FALSE(recorder.open);
    EXPECT_TRUE(pass(at_ms(20), {}).empty());

    const test::ReadDemoFile file = read(first);
    EXPECT_EQ(file.texts(), plain_start);
    ASSERT_EQ(file.records.size(), 6u);  // four start texts, two snapshots
    // Times count from the start of the file: the second snapshot came at 12 ms, the file began at
    // 8 ms, and 4 ms is 4000 microseconds.
    EXPECT_EQ(file.records[5].time_us, 4000u);
}

TEST_F(Recording, SvDemosZeroRecordsNothingAndEndsAnOpenFile) {
    game.set("sv_demos", "0");
    EXPECT_TRUE(pass(at_ms(4)).empty());
    EXPECT_TRUE(files().empty());
    game.set("sv_demos", "1");
    EXPECT_EQ(pass(at_ms(8)), std::vector<std::string>{started(first)});
    game.set("sv_demos", "0");
    // Changing the cvar does nothing by itself. The next pass closes the file, even though players
    // are still there.
    EXPECT_EQ(pass(at_ms(12)), std::vector<std::string>{saved(first)});
    EXPECT_TRUE(pass(at_ms(16)).empty());
    EXPECT_EQ(files(), std::set<std::string>{first + ".vdemo"});
}

TEST_F(Recording, AnyNumberButZeroTurnsRecordingOn) {
    // Each value has to start a file of its own, so the loop finishes the file before trying the
    // next one. "nan" counts as on because it does not equal zero.
    for (const char* value : {"2", "-1", "0.5", "nan"}) {
        game.set("sv_demos", value);
        EXPECT_FALSE(pass(at_ms(4)).empty()) << value;
        EXPECT_TRUE(recorder.open) << value;
        (void)finish_server_demo(recorder);
    }
    game.set("sv_demos", "off");  // no number: 0
    EXPECT_TRUE(pass(at_ms(8)).empty());
}

TEST_F(Recording, FileStartsWithTheMapTheKeptTextsAndTheSpectatorView) {
    const GameTime clock = at_ms(10'000);
    for (const char* text : {"map oldmap", "pmove first", "scores\none", "print not kept", "netmode q3",
                             "spectators\tbob", "pmove second", "mapvote is not map"}) {
        // No file is open yet, so nothing is written and there is no error to return, but messages
        // of certain kinds are still remembered.
        EXPECT_EQ(record_host_message(recorder, clock, text), std::nullopt);
    }
    // A later message of the same kind removes the earlier one and goes to the end, so only "pmove
    // second" is left, in last place. The whole first word decides, which is why "mapvote" is not
    // taken for "map".
    EXPECT_EQ(recorder.kept_texts,
              (std::vector<std::string>{"map oldmap", "scores\none", "netmode q3", "spectators\tbob", "pmove second"}));
    pass(clock);
    (void)finish_server_demo(recorder);

    const test::ReadDemoFile file = read(first);
    EXPECT_EQ(file.magic, "VDEM");
    EXPECT_EQ(file.format, 1u);
    EXPECT_EQ(file.version, version_tag);
    ASSERT_EQ(file.records.size(), 9u);
    // The kept "map oldmap" is left out: the file opens with the map the game is on now, and the
    // other kept texts follow in their order.
    EXPECT_EQ(file.texts(), (std::vector<std::string>{"map square", "scores\none", "netmode q3", "spectators\tbob",
                                                      "pmove second", "serverdemo", "spectator 1", "follow -"}));
    for (std::size_t i = 0; i < 8; ++i) {
        // Kind 2 marks a text and kind 1 a snapshot. All eight texts share time 0 with the first
        // snapshot, although the game clock stands at 10 seconds.
        EXPECT_EQ(file.records[i].kind, 2) << i;
        EXPECT_EQ(file.records[i].time_us, 0u) << i;
    }
    EXPECT_EQ(file.records[8].kind, 1);
    EXPECT_EQ(file.records[8].time_us, 0u);
    EXPECT_TRUE(file.records[8].full_snapshot());
}

TEST_F(Recording, SnapshotShowsTheWholeGameFromAFreshCameraAtTheFirstSpawnPoint) {
    Player& shooter = game.at(0);
    // Two hits out of three are 66.7 percent; the item below expects 66, so the fraction is
    // dropped.
    for (const bool hit : {true, true, false}) push_hit_history(shooter, hit);
    game.state.tick_count = 0x1'0000'0041u;  // the sequence keeps the low 32 bits
    std::vector<EntityState> entities = players;
    entities.push_back(entity(5, 30));  // no player record: no item
    pass(at_ms(7'250), entities);
    (void)finish_server_demo(recorder);

    const std::optional<std::vector<Snapshot>> snapshots = read(first).snapshots();
    ASSERT_TRUE(snapshots);
    ASSERT_EQ(snapshots->size(), 1u);
    const Snapshot& shot = snapshots->front();
    EXPECT_EQ(shot.seq, 0x42u);
    // A snapshot keeps the game clock itself, unlike its record, whose time counts from the start
    // of the file.
    EXPECT_EQ(shot.time_us, 7'250'000u);
    // No player stands behind this view, so the fields about a receiver's own health, hits and
    // fights must be zero or empty.
    EXPECT_EQ(shot.ack, 0u);
    EXPECT_EQ(shot.health, 0);
    EXPECT_EQ(shot.hits, 0);
    EXPECT_EQ(shot.opponent, std::nullopt);
    EXPECT_EQ(shot.damage_dealt, 0u);
    EXPECT_EQ(shot.last_hit, std::nullopt);
    EXPECT_EQ(shot.lg_accuracy, std::nullopt);
    EXPECT_EQ(shot.fights_ended, 0);
    EXPECT_FALSE(shot.fight_ranked);
    const Vec3 spawn = game.state.world.spawns.front().origin;
    EXPECT_EQ(shot.player.origin, spawn);
    EXPECT_EQ(shot.player.velocity, Vec3{});
    EXPECT_EQ(shot.player.teleport_count, 0);
    EXPECT_TRUE(shot.player.noclip);
    // The expected camera goes through the same packing as the recorded one, because flags lose
    // whatever the packed form does not carry.
    EXPECT_EQ(shot.player, unpack_player_flags(pack_player_flags(camera_at_origin(spawn, 0))));
    EXPECT_EQ(shot.entities, entities);
    // Slot 2 has -20 health, shown as 0, and no hit history, so its accuracy is absent rather than
    // 0. Slot 5 appears among the entities only.
    EXPECT_EQ(shot.items, (std::vector<SnapshotItem>{{.slot = 0, .health = 150, .accuracy = 66},
                                                     {.slot = 2, .health = 0, .accuracy = std::nullopt}}));
}

TEST_F(Recording, CameraStandsAtTheOriginOnAMapWithoutSpawnPoints) {
    // With an empty list there is no first spawn point to read, so the recorder must check before
    // taking one.
    game.state.world.spawns.clear();
    pass(at_ms(4));
    (void)finish_server_demo(recorder);
    const std::optional<std::vector<Snapshot>> snapshots = read(first).snapshots();
    ASSERT_TRUE(snapshots && snapshots->size() == 1);
    EXPECT_EQ(snapshots->front().player.origin, Vec3{});
}

TEST_F(Recording, HealthAboveTheItemRangeIsCapped) {
    game.at(2).health = 40'000;
    pass(at_ms(4));
    (void)finish_server_demo(recorder);
    const std::optional<std::vector<Snapshot>> snapshots = read(first).snapshots();
    ASSERT_TRUE(snapshots && snapshots->size() == 1);
    // Index 1 is the player in slot 2, and 32767 is the largest value a signed 16-bit number
    // holds.
    EXPECT_EQ(snapshots->front().items.at(1).health, 32767);
}

TEST_F(Recording, RecordsTimesSinceTheStartAndAFullSnapshotEverySecond) {
    const std::uint64_t start_ms = 10'000;
    pass(at_ms(start_ms));
    // Sent between the first snapshot and the next pass, so it lands right behind that snapshot,
    // at index 4 + 1 = 5.
    EXPECT_EQ(record_host_message(recorder, at_ms(start_ms + 2), "print hello"), std::nullopt);
    for (std::uint64_t ms = 100; ms <= 2'500; ms += 100) {
        // Moving the player in every pass gives the snapshots between the full ones a change to
        // carry. The check on the last x then proves that the chain decodes to its end.
        players[0].origin.x = static_cast<float>(ms);
        pass(at_ms(start_ms + ms));
    }
    (void)finish_server_demo(recorder);

    const test::ReadDemoFile file = read(first);
    // Four start texts, the first snapshot, the printed text and 25 snapshots from the loop make
    // 31 records.
    ASSERT_EQ(file.records.size(), plain_start.size() + 2 + 25);
    const test::ReadDemoRecord& text = file.records[plain_start.size() + 1];
    EXPECT_EQ(text.kind, 2);
    EXPECT_EQ(text.text(), "print hello");
    EXPECT_EQ(text.time_us, 2'000u);
    std::vector<std::uint64_t> times;
    std::vector<std::uint64_t> full_times;
    for (const test::ReadDemoRecord& record : file.records) {
        if (record.kind != 1) continue;
        times.push_back(record.time_us);
        if (record.full_snapshot()) full_times.push_back(record.time_us);
    }
    ASSERT_EQ(times.size(), 26u);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], i * 100'000) << i;
    // Full snapshots let a reader begin in the middle of a file. With one pass every 100 ms they
    // fall on every tenth snapshot.
    EXPECT_EQ(full_times, (std::vector<std::uint64_t>{0, us_per_second, 2 * us_per_second}));

    const std::optional<std::vector<Snapshot>> snapshots = file.snapshots();
    ASSERT_TRUE(snapshots);
    EXPECT_EQ(snapshots->back().entities.at(0).origin.x, 2'500.0f);
    EXPECT_EQ(snapshots->back().time_us, (start_ms + 2'500) * 1'000);
}

TEST_F(Recording, ClockBehindTheStartCountsAsNoTimePassed) {
    pass(at_ms(100'000));
    // The clock steps back 50 seconds. A plain difference would be negative, so the recorder has
    // to hold it at zero and keep the file open.
    pass(at_ms(50'000));
    EXPECT_TRUE(recorder.open);
    (void)finish_server_demo(recorder);
    const test::ReadDemoFile file = read(first);
    for (const test::ReadDemoRecord& record : file.records) EXPECT_EQ(record.time_us, 0u);
}

TEST_F(Recording, AfterAnHourTheFileEndsAndTheNextStartsInTheSameCall) {
    const std::uint64_t start_ms = 5'000;
    EXPECT_TRUE(record_host_message(recorder, at_ms(1), "pmove moves") == std::nullopt);
    pass(at_ms(start_ms));
    // One millisecond short of the hour still belongs to the first file.
    EXPECT_TRUE(pass(at_ms(start_ms + 3'599'999)).empty());
    // This text is written into the open file and also kept, so it shows up again at the start of
    // the next one.
    EXPECT_EQ(record_host_message(recorder, at_ms(start_ms + 3'599'999), "scores\nlater"), std::nullopt);
    // The file's age is measured on the game clock. The wall time is moved only to give the second
    // file its own name.
    wall = evening + hours(1);
    const std::string next = "2026-03-01_21-15-07_square_server";
    // The old file is closed before the new one opens, and the snapshot of this pass goes into the
    // new file alone.
    EXPECT_EQ(pass(at_ms(start_ms + 3'600'000)), (std::vector<std::string>{saved(first), started(next)}));
    (void)finish_server_demo(recorder);

    EXPECT_EQ(read(first).records.back().time_us, 3'599'999'000u);
    const test::ReadDemoFile later = read(next);
    EXPECT_EQ(later.texts(), (std::vector<std::string>{"map square", "pmove moves", "scores\nlater", "serverdemo",
                                                       "spectator 1", "follow -"}));
    ASSERT_EQ(later.records.size(), 7u);
    EXPECT_EQ(later.records.back().time_us, 0u);
    EXPECT_TRUE(later.records.back().full_snapshot());
}

TEST_F(Recording, TwoFilesOfOneSecondOnOneMap) {
    pass(at_ms(4));
    pass(at_ms(8), {});
    // The wall time has not moved, so the first name is already taken and the second file gets the
    // number 2.
    EXPECT_EQ(pass(at_ms(12)), std::vector<std::string>{started(first + "2")});
    (void)finish_server_demo(recorder);
    EXPECT_EQ(files(), (std::set<std::string>{first + ".vdemo", first + "2.vdemo"}));
}

TEST_F(Recording, NewFileUsesTheMapOfTheMoment) {
    game.state.world.name = "aggressor";
    EXPECT_EQ(pass(at_ms(4)), std::vector<std::string>{started("2026-03-01_20-15-07_aggressor_server")});
    (void)finish_server_demo(recorder);
    EXPECT_EQ(read("2026-03-01_20-15-07_aggressor_server").texts().front(), "map aggressor");
}

TEST_F(Recording, HostTextsGoIntoTheOpenFileOnly) {
    EXPECT_EQ(record_host_message(recorder, at_ms(1), "print before"), std::nullopt);
    pass(at_ms(4));
    EXPECT_EQ(record_host_message(recorder, at_ms(9), "print during"), std::nullopt);
    pass(at_ms(12), {});
    EXPECT_EQ(record_host_message(recorder, at_ms(13), "print after"), std::nullopt);
    std::vector<std::string> texts = read(first).texts();
    // "print before" is missing as well: prints are not among the kept kinds, so one sent while no
    // file is open is lost to the recording.
    EXPECT_EQ(texts, (std::vector<std::string>{"map square", "serverdemo", "spectator 1", "follow -", "print during"}));
}

TEST_F(Recording, FinishWithoutAFileSaysNothing) { EXPECT_EQ(finish_server_demo(recorder), std::nullopt); }

// Deleting old files when a file starts

void age_file(const std::filesystem::path& path, SystemTime modified) {
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(modified));
}

TEST_F(Recording, OldFilesAreDeletedWhenTheNextFileStarts) {
    const std::filesystem::path old = recorder.folder / "old.vdemo";
    const std::filesystem::path younger = recorder.folder / "younger.vdemo";
    const std::filesystem::path other = recorder.folder / "notes.txt";
    for (const std::filesystem::path& path : {old, younger, other}) testing::write_file(path, "x");
    // The limit of half a day is 12 hours, so 13 hours is too old and 11 is not. The text file is
    // older than both but has the wrong extension.
    age_file(old, evening - hours(13));
    age_file(younger, evening - hours(11));
    age_file(other, evening - hours(100));
    game.set("sv_demos_keepdays", "0.5");
    // Lines about deleted files come ahead of the line about the new one.
    EXPECT_EQ(pass(at_ms(4)),
              (std::vector<std::string>{"server demo deleted (older than 0.5 days): " + old.string(), started(first)}));
    EXPECT_EQ(files(), (std::set<std::string>{"younger.vdemo", "notes.txt", first + ".vdemo"}));

    // Only a starting file deletes: an open one does not.
    age_file(younger, evening - hours(13));
    EXPECT_TRUE(pass(at_ms(8)).empty());
    EXPECT_TRUE(std::filesystem::exists(younger));
}

TEST_F(Recording, KeepDaysZeroKeepsEverything) {
    const std::filesystem::path old = recorder.folder / "old.vdemo";
    testing::write_file(old, "x");
    age_file(old, evening - hours(24 * 3650));
    game.set("sv_demos_keepdays", "0");
    EXPECT_EQ(pass(at_ms(4)), std::vector<std::string>{started(first)});
    EXPECT_TRUE(std::filesystem::exists(old));
}

// Failures

TEST_F(Recording, MissingFolderIsMadeWithItsParents) {
    recorder.folder = temp / "home" / ".varlo" / "serverdemos";
    EXPECT_EQ(pass(at_ms(4)), std::vector<std::string>{started(first)});
    EXPECT_TRUE(std::filesystem::is_regular_file(named(first)));
}

TEST_F(Recording, FailedCreationPrintsOneLineAndRetriesOnlyAfterAMinute) {
    testing::write_file(temp / "blocked", "a file where the folder's parent should be");
    recorder.folder = temp / "blocked" / "serverdemos";
    const std::string failed = "server demo: can't create " + recorder.folder.string() + ": Not a directory";
    const std::uint64_t start_ms = 1'000;
    EXPECT_EQ(pass(at_ms(start_ms)), std::vector<std::string>{failed});
    // Passes go on at 4 ms steps up to 59,996 ms after the failure, and none of them may print the
    // error again.
    for (std::uint64_t ms = 4; ms < 60'000; ms += 4) {
        ASSERT_TRUE(pass(at_ms(start_ms + ms)).empty()) << ms;
    }
    // This try fails too and starts a new minute, so the following one is due at 120,000 ms and
    // not before.
    EXPECT_EQ(pass(at_ms(start_ms + 60'000)), std::vector<std::string>{failed});

    // Mended in between: the next try comes a minute after the last one.
    std::filesystem::remove(temp / "blocked");
    EXPECT_TRUE(pass(at_ms(start_ms + 119'996)).empty());
    EXPECT_EQ(pass(at_ms(start_ms + 120'000)), std::vector<std::string>{started(first)});
}

TEST_F(Recording, HeaderThatCannotBeWrittenIsACreationFailure) {
    const std::string long_version(70'000, 'v');
    game.state.clock = at_ms(4);
    const std::string failed = "server demo: can't create " + named(first).string() + ": version text too long";
    // Called directly because pass has the real version tag built in. The error names the demo
    // file, since the folder itself could be made.
    EXPECT_EQ(record_server_demo(recorder, game.state, game.console, players, long_version, wall),
              std::vector<std::string>{failed});
    EXPECT_FALSE(recorder.open);
    game.state.clock = at_ms(8);
    // A header failure starts the same one-minute wait as a folder failure, so 4 ms later nothing
    // is tried or printed.
    EXPECT_TRUE(record_server_demo(recorder, game.state, game.console, players, long_version, wall).empty());
}

// Files may grow to `bytes` only; a larger write fails with "File too large"
// instead of ending the process.
class FileSizeLimit {
public:
    // The limit holds for the whole process, not just the recorder, so an object of this class
    // should live no longer than the writes under test.
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal is ignored before the limit drops, because its default action would end the
        // process on the first write that is too large.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        // Starting from a copy leaves the hard limit alone. Only the soft one is lowered, and a
        // process may raise that again without special rights.
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Undone in reverse order, so the low limit is never in force with the old signal
        // handling.
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        signal(SIGXFSZ, old_handler_);
    }
    // A copy would put the old limit and handler back a second time, possibly while another limit
    // is meant to be active.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_limit_{};
    sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(Recording, FailedSnapshotWriteStopsTheFileAndWaitsAMinute) {
    std::uint64_t ms = 4;
    EXPECT_EQ(pass(at_ms(ms)), std::vector<std::string>{started(first)});
    std::vector<std::string> failure;
    {
        FileSizeLimit limit(0);
        // The error may show up only some passes after the limit is set, since written data can
        // wait in a buffer first. The bound ends the loop if no error ever comes.
        while (failure.empty() && ms < 100'000) {
            ms += 4;
            failure = pass(at_ms(ms));
        }
        EXPECT_EQ(failure, std::vector<std::string>{"server demo: can't write, stopped: File too large"});
        EXPECT_FALSE(recorder.open);
        const std::uint64_t failed_ms = ms;
        // The minute counts from the failure, not from the start of the file. The loop leaves ms
        // at exactly failed_ms + 60,000, the moment used for the retry below.
        for (ms += 4; ms < failed_ms + 60'000; ms += 4) ASSERT_TRUE(pass(at_ms(ms)).empty()) << ms;
        EXPECT_EQ(files(), std::set<std::string>{first + ".vdemo"});
    }
    // The limit ended with the block, so this try can write. The stopped file still holds the
    // first name.
    EXPECT_EQ(pass(at_ms(ms)), std::vector<std::string>{started(first + "2")});
}

TEST_F(Recording, StartRecordsThatCannotBeWrittenDropTheFile) {
    // The text is kept and becomes part of the start records. Its size makes them fail in the
    // first pass instead of waiting in a buffer.
    const std::string huge_scores = "scores\n" + std::string(9'000, 's');
    EXPECT_EQ(record_host_message(recorder, at_ms(1), huge_scores), std::nullopt);
    {
        FileSizeLimit limit(0);
        // The message names the file and no "started" line appears, because a file counts as
        // started only once its opening records are written.
        EXPECT_EQ(pass(at_ms(4)),
                  std::vector<std::string>{"server demo: can't write " + named(first).string() + ": File too large"});
    }
    EXPECT_FALSE(recorder.open);
    // Still inside the minute that began at 4 ms; the retry is due at 60,004.
    EXPECT_TRUE(pass(at_ms(59'000)).empty());
    // The failed file stays behind, so the retry takes the next name.
    EXPECT_EQ(pass(at_ms(60'004)), std::vector<std::string>{started(first + "2")});
}

TEST_F(Recording, FailedHostTextKeepsTheFileOpen) {
    pass(at_ms(4));
    FileSizeLimit limit(0);
    const std::string big(9'000, 'p');
    // Unlike a failed snapshot, a failed text is only reported: the file stays open and no waiting
    // period begins. The large text makes the error appear in this very call.
    EXPECT_EQ(record_host_message(recorder, at_ms(5), "print " + big), "server demo: can't write: File too large");
    EXPECT_TRUE(recorder.open);
}

}  // namespace
}  // namespace varlo
