/*
 * Runs console configs against real files in a fresh temporary folder: naming, executing,
 * watching, writing and listing them. The fixture gives its console that folder and a clock moved
 * by hand. A watch test writes a file, gives it a modification time, executes it once to put it on
 * the watch list, then edits it and calls next_check to see what is run again. The watch goes by
 * modification times, so an edit that must be noticed needs a time different from the recorded
 * one.
 */
#include "common/config_files.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "platform/file_io.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// Test time starts at a fixed value and moves only where code here adds to it, so watch intervals
// do not depend on how fast the tests run.
const Instant start = Instant{} + std::chrono::hours(1);

// mkdtemp replaces the X's in place, so the string must be writable and afterwards names the new
// folder. ADD_FAILURE is used because the ASSERT macros cannot return from a function that has a
// result.
fs::path make_temporary_folder() {
    std::string pattern = (fs::temp_directory_path() / "varlo-cfg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
}

// The stream closes on return, so the content can be read back at once. Binary mode keeps the
// deliberately invalid bytes of some tests unchanged.
void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A distinct modification time for each edit, without waiting for the clock.
void set_modified(const fs::path& path, long seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ConfigFilesTest : public testing::Test {
protected:
    // Registered commands come back as GameCommand values from execute_text and console_frame,
    // which lets tests count them and check their order.
    ConfigFilesTest() {
        register_command(console, "tick", "count");
        register_command(console, "map", "load a map");
    }
    ~ConfigFilesTest() override { fs::remove_all(folder); }

    fs::path cfg(std::string_view file) const { return folder / file; }

    // Old output is cleared first, so the result holds just what this text printed. Game commands
    // it yields are dropped.
    Lines printed_by(std::string_view text) {
        console.output_lines.clear();
        execute_text(console, text, now);
        return {console.output_lines.begin(), console.output_lines.end()};
    }

    // One console frame a full watch interval later; returns what it printed.
    Lines next_check() {
        now += watch_check_interval;
        console.output_lines.clear();
        console_frame(console, now);
        return {console.output_lines.begin(), console.output_lines.end()};
    }

    // Sorted because a directory iterator has no fixed order. Names with a leading dot are
    // included, so a leftover temporary file shows up here.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::ranges::sort(names);
        return names;
    }

    // Must stay declared before console: members are initialized in declaration order, and console
    // is built from this path.
    fs::path folder = make_temporary_folder();
    Instant now = start;
    Console console{folder, start};
};

struct PathCase {
    const char* name;
    const char* config;
    const char* expected;  // "@" stands for the cfg folder
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class ConfigPath : public testing::TestWithParam<PathCase> {};

// Compares strings, because path equality goes by components and would accept "sub/x.cfg" for
// "sub//x.cfg".
TEST_P(ConfigPath, NamesTheFile) {
    std::string expected = GetParam().expected;
    if (expected.starts_with('@')) expected = "/data/cfg" + expected.substr(1);
    EXPECT_EQ(config_path("/data/cfg", GetParam().config).string(), expected);
}

// A name of one component goes into the cfg folder, and a longer one is used as it stands. A
// leading dot counts as a component, so "./x" stays relative to the working folder, but the dot in
// "x/." does not count. ".cfg" is added if the last component has no extension: ".x" has none and
// becomes ".x.cfg", while "x." already ends in one.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigPath,
    testing::Values(PathCase{"bare_name_gets_extension", "lg", "@/lg.cfg"},
                    PathCase{"extension_kept", "lg.cfg", "@/lg.cfg"},
                    PathCase{"other_extension_kept", "x.txt", "@/x.txt"},
                    PathCase{"trailing_dot_kept", "x.", "@/x."},
                    PathCase{"leading_dot_is_no_extension", ".x", "@/.x.cfg"},
                    PathCase{"folder_relative_to_working_folder", "sub/x", "sub/x.cfg"},
                    PathCase{"backslash_separates", "sub\\x", "sub/x.cfg"},
                    PathCase{"repeated_separators_are_one_component", "sub//x.cfg", "sub//x.cfg"},
                    PathCase{"absolute", "/etc/x", "/etc/x.cfg"},
                    PathCase{"dot_first_counts", "./x", "./x.cfg"},
                    PathCase{"parent_gets_nothing", "..", "@/.."},
                    PathCase{"dot_after_first_does_not_count", "x/.", "@/x/."}));

TEST(SameConfigPath, ComparesComponents) {
    EXPECT_TRUE(same_config_path("cfg//a.cfg", "cfg\\a.cfg"));
    EXPECT_TRUE(same_config_path("cfg/./a.cfg", "cfg/a.cfg"));
    EXPECT_FALSE(same_config_path("cfg/a.cfg", "cfg/b.cfg"));
    EXPECT_FALSE(same_config_path("/cfg/a.cfg", "cfg/a.cfg"));
}

// A config's text goes in front of what is left to run, so b1 lands between a2 and a3. Appending
// it would print "after" before a1. b.cfg has no final newline, yet its last command must not
// merge with "echo a3".
TEST_F(ConfigFilesTest, ExecRunsTheFileBeforeTheRestOfTheLine) {
    write_file(cfg("a.cfg"), "echo a1\necho a2; exec b\necho a3\n");
    write_file(cfg("b.cfg"), "echo b1");
    EXPECT_EQ(printed_by("echo before; exec a; echo after"),
              (Lines{"before", "a1", "a2", "b1", "a3", "after"}));
}

TEST_F(ConfigFilesTest, QueuedConfigRunsBeforeWhatWaitedBehindAPause) {
    write_file(cfg("a.cfg"), "map a");
    // The wait ends this call with "map queued" still in the buffer. exec_config then puts the
    // file's text ahead of it, and both run in the next frame.
    execute_text(console, "wait; map queued", now);
    EXPECT_TRUE(exec_config(console, "a"));
    std::vector<GameCommand> expected = {{"map", {"a"}}, {"map", {"queued"}}};
    EXPECT_EQ(console_frame(console, now), expected);
}

TEST_F(ConfigFilesTest, ExecConfigNowRunsAtOnceAndIsQuiet) {
    write_file(cfg("autoexec.cfg"), "map x; tick");
    std::vector<GameCommand> expected = {{"map", {"x"}}, {"tick", {}}};
    EXPECT_EQ(exec_config_now(console, "autoexec", now), expected);
    EXPECT_TRUE(exec_config_now(console, "missing", now).empty());
    EXPECT_FALSE(exec_config(console, "missing"));
    EXPECT_TRUE(console.output_lines.empty());
}

TEST_F(ConfigFilesTest, MissingFileIsReportedAndRunsOnceCreated) {
    std::string path = cfg("late.cfg").string();
    EXPECT_EQ(printed_by("exec late"), Lines{"couldn't exec " + path + ": No such file or directory"});
    // A file that could not be read is watched all the same, with no modification time. While it
    // stays missing nothing has changed, so the error is not repeated; its creation counts as a
    // change.
    ASSERT_EQ(console.watched_files.size(), 1u);
    EXPECT_FALSE(console.watched_files[0].modified.has_value());
    EXPECT_TRUE(next_check().empty());

    write_file(cfg("late.cfg"), "echo here");
    EXPECT_EQ(next_check(), (Lines{"reloading " + path, "here"}));
}

TEST_F(ConfigFilesTest, ChangedFileRunsOncePerChangeAndDeletedFileOnce) {
    fs::path path = cfg("a.cfg");
    write_file(path, "echo first");
    set_modified(path, 1000);
    printed_by("exec a");
    EXPECT_TRUE(next_check().empty());

    write_file(path, "echo second");
    set_modified(path, 2000);
    now += milliseconds(100);
    console_frame(console, now);  // too soon after the last look: nothing yet
    EXPECT_EQ(next_check(), (Lines{"reloading " + path.string(), "second"}));
    EXPECT_TRUE(next_check().empty());

    // Deletion turns the recorded time 2000 into none, which is one change: one reload attempt,
    // one error, then silence. The new file turns none into 3000 and runs.
    fs::remove(path);
    EXPECT_EQ(next_check(), (Lines{"reloading " + path.string(),
                                   "couldn't exec " + path.string() + ": No such file or directory"}));
    EXPECT_TRUE(next_check().empty());

    write_file(path, "echo back");
    set_modified(path, 3000);
    EXPECT_EQ(next_check(), (Lines{"reloading " + path.string(), "back"}));
}

TEST_F(ConfigFilesTest, ALastLookLaterThanNowDoesNotStopTheWatch) {
    fs::path path = cfg("a.cfg");
    write_file(path, "echo first");
    set_modified(path, 1000);
    printed_by("exec a");
    EXPECT_TRUE(next_check().empty());
    write_file(path, "echo second");
    set_modified(path, 2000);
    // With the last look an hour ahead, the elapsed time is negative and would stay below the
    // interval for over an hour. The frame must look anyway and set the last look back to now.
    console.last_watch_check = now + std::chrono::hours(1);
    console.output_lines.clear();
    console_frame(console, now);
    EXPECT_EQ(Lines(console.output_lines.begin(), console.output_lines.end()),
              (Lines{"reloading " + path.string(), "second"}));
    EXPECT_EQ(console.last_watch_check, now);
}

// The files are reloaded in watch order, but each one's text goes in front of the buffer. First a
// is put in, then b ahead of it, so b prints first.
TEST_F(ConfigFilesTest, SeveralChangedFilesRunLastFirst) {
    write_file(cfg("a.cfg"), "echo a");
    write_file(cfg("b.cfg"), "echo b");
    set_modified(cfg("a.cfg"), 1000);
    set_modified(cfg("b.cfg"), 1000);
    printed_by("exec a; exec b");
    set_modified(cfg("a.cfg"), 2000);
    set_modified(cfg("b.cfg"), 2000);
    EXPECT_EQ(next_check(), (Lines{"reloading " + cfg("a.cfg").string(), "reloading " + cfg("b.cfg").string(),
                                   "b", "a"}));
}

TEST_F(ConfigFilesTest, OwnWriteDoesNotSetOffAReload) {
    fs::path path = cfg("config.cfg");
    write_file(path, "echo old");
    set_modified(path, 1000);
    printed_by("exec config");

    // The write must record the file's new time in the watch entry. Otherwise the next check would
    // see that 1000 had changed and run the program's own output.
    ASSERT_TRUE(write_config_file(console, "config", "echo new"));
    EXPECT_TRUE(next_check().empty());
    EXPECT_EQ(read_whole_file(path).value(), "echo new");
    EXPECT_EQ(console.watched_files[0].modified, fs::last_write_time(path));

    // Second 5000 is far older than the time the write just gave the file, so the watch has to
    // react to a different time, not just a newer one.
    set_modified(path, 5000);  // now another program touches it
    EXPECT_EQ(next_check(), (Lines{"reloading " + path.string(), "new"}));
}

TEST_F(ConfigFilesTest, WriteReplacesWholeFileAndLeavesNothingElse) {
    // The old content is much longer than the new, so overwriting in place without cutting the
    // file would leave a tail of x's.
    write_file(cfg("config.cfg"), std::string(10000, 'x'));
    ASSERT_TRUE(write_config_file(console, "config", "short"));
    EXPECT_EQ(read_whole_file(cfg("config.cfg")).value(), "short");
    ASSERT_TRUE(write_config_file(console, "fresh.cfg", ""));
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"config.cfg", "fresh.cfg"}));
}

TEST_F(ConfigFilesTest, FailedWriteKeepsTheOldTimeAndLeavesNoTemporaryFile) {
    // A directory with a file in it stands where the config belongs, so no temporary file can be
    // renamed onto it. The write must then delete its temporary file and leave the watch entry
    // alone.
    fs::create_directory(cfg("busy.cfg"));
    write_file(cfg("busy.cfg") / "inside", "keep");
    printed_by("exec busy");
    auto before = console.watched_files.at(0).modified;

    Status written = write_config_file(console, "busy", "data");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Is a directory");
    EXPECT_EQ(console.watched_files.at(0).modified, before);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"busy.cfg"});
    EXPECT_EQ(read_whole_file(cfg("busy.cfg") / "inside").value(), "keep");

    Status missing_folder = write_config_file(console, (folder / "no" / "x").string(), "data");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error(), "No such file or directory");
}

// A write cut short (here by a file size limit, as by a full disk) must leave
// the old content whole.
TEST_F(ConfigFilesTest, WriteCutShortKeepsTheOldFile) {
    write_file(cfg("config.cfg"), "echo old");
    // The size limit holds for a whole process, so it is set in a child and cannot affect later
    // tests.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writing past the limit raises SIGXFSZ, which kills the process by default. Once it is
        // ignored, the write fails with an error that can be checked.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        Status written = write_config_file(console, "config", std::string(100, 'n'));
        // _exit skips destructors. A normal return would run the fixture's destructor in the child
        // and delete the folder the parent is about to examine.
        _exit(!written && written.error() == "File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_whole_file(cfg("config.cfg")).value(), "echo old");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"config.cfg"});
}

TEST_F(ConfigFilesTest, SameFileUnderTwoNamesIsWatchedOnce) {
    write_file(cfg("lg.cfg"), "tick");
    // "lg" and "lg.cfg" resolve to one path and share an entry. LG.cfg does not need to exist to
    // get its own.
    printed_by("exec lg; exec LG.cfg; exec lg.cfg");
    EXPECT_EQ(console.watched_files.size(), 2u);  // LG.cfg is another file
    printed_by("exec lg.cfg");
    EXPECT_EQ(console.watched_files.size(), 2u);
    EXPECT_EQ(console.watched_files[0].path, cfg("lg.cfg"));
}

// The watch list finds a file again exactly when same_config_path says two
// spellings are one file.
TEST(WatchedFiles, OneEntryPerFileAsSameConfigPathDecides) {
    // The expected count comes from same_config_path itself, so this tests that the two agree.
    // "ab/c.cfg" and "a/bc.cfg" have the same letters once separators are removed, which would
    // catch a lookup key that joins components without one.
    const std::pair<const char*, const char*> pairs[] = {
        {"cfg//a.cfg", "cfg\\a.cfg"}, {"cfg/./a.cfg", "cfg/a.cfg"}, {"cfg/a.cfg", "cfg/b.cfg"},
        {"/cfg/a.cfg", "cfg/a.cfg"},   {"cfg/a.cfg/", "cfg/a.cfg"}, {"./a.cfg", "a.cfg"},
        {"cfg/A.cfg", "cfg/a.cfg"},    {"ab/c.cfg", "a/bc.cfg"},
    };
    for (const auto& [a, b] : pairs) {
        Console console("/nonexistent-varlo-cfg");
        exec_file(console, a, true);
        exec_file(console, b, true);
        const std::size_t expected = same_config_path(a, b) ? 1 : 2;
        EXPECT_EQ(console.watched_files.size(), expected) << a << " and " << b;
    }
}

TEST_F(ConfigFilesTest, ManyDistinctFilesAreEachWatchedOnce) {
    constexpr int count = 3000;
    for (int i = 0; i < count; ++i) exec_file(console, cfg("n" + std::to_string(i) + ".cfg"), true);
    ASSERT_EQ(console.watched_files.size(), std::size_t{count});
    // Going through the files backwards under another spelling must find the existing entries,
    // adding none and leaving their order as it was.
    for (int i = count - 1; i >= 0; --i) {
        exec_file(console, folder.string() + "//n" + std::to_string(i) + ".cfg", true);
    }
    // This file now exists, so running it under a third spelling must fill in the time of entry
    // 1234 and not create a new entry.
    write_file(cfg("n1234.cfg"), "tick");
    EXPECT_TRUE(exec_file(console, folder.string() + "/./n1234.cfg", true));
    ASSERT_EQ(console.watched_files.size(), std::size_t{count});
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(console.watched_files[static_cast<std::size_t>(i)].path, cfg("n" + std::to_string(i) + ".cfg"));
    }
    EXPECT_EQ(console.watched_files[1234].modified, fs::last_write_time(cfg("n1234.cfg")));
}

TEST_F(ConfigFilesTest, OtherExtensionAndFolderNames) {
    write_file(cfg("x.txt"), "echo txt");
    EXPECT_EQ(printed_by("exec x.txt"), Lines{"txt"});

    fs::path previous = fs::current_path();
    fs::create_directory(folder / "work");
    fs::create_directory(folder / "work" / "sub");
    write_file(folder / "work" / "sub" / "x.cfg", "echo sub");
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked. The cfg folder has no sub/x.cfg, so "sub" can be printed only if the path is taken
    // from the working folder.
    fs::current_path(folder / "work");
    Lines printed = printed_by("exec sub/x");
    fs::current_path(previous);
    EXPECT_EQ(printed, Lines{"sub"});
}

// One bad byte costs its line, never the file: the other lines run, in
// order, and the skipped one is named by its number, even in a quiet exec.
TEST_F(ConfigFilesTest, ALineThatIsNotUtf8IsSkippedAndNamed) {
    write_file(cfg("bad.cfg"), "echo \xff\xfe");
    EXPECT_EQ(printed_by("exec bad"), Lines{"bad.cfg line 1: not UTF-8, skipped"});

    // The blank line counts in the numbering, which makes the second bad line number 5. Both
    // notices are printed while the file is read, ahead of the output of the commands that
    // run_commands executes later.
    write_file(cfg("config.cfg"), "echo one\nset name \"caf\xe9\"\necho two\n\necho three\xc0\xaf\necho four");
    console.output_lines.clear();
    EXPECT_EQ(exec_file_reading(console, cfg("config.cfg"), ExecNotice::none), ConfigRead::lines_skipped);
    run_commands(console, now);
    EXPECT_EQ(Lines(console.output_lines.begin(), console.output_lines.end()),
              (Lines{"config.cfg line 2: not UTF-8, skipped", "config.cfg line 5: not UTF-8, skipped", "one", "two",
                     "four"}));
    EXPECT_FALSE(find_cvar(console, "name"));

    write_file(cfg("good.cfg"), "echo fine");
    EXPECT_EQ(exec_file_reading(console, cfg("good.cfg"), ExecNotice::none), ConfigRead::whole);
}

// A start-up config is quiet about being missing only: one that is there
// and cannot be read says why.
TEST_F(ConfigFilesTest, AStartConfigSaysWhyItWasNotRun) {
    console.output_lines.clear();
    EXPECT_EQ(exec_start_config(console, "autoexec"), ConfigRead::missing);
    EXPECT_TRUE(console.output_lines.empty());
    // A directory in the file's place makes reading fail even for root, whom file permissions
    // would not stop.
    fs::create_directory(cfg("autoexec.cfg"));
    EXPECT_EQ(exec_start_config(console, "autoexec"), ConfigRead::failed);
    EXPECT_EQ(Lines(console.output_lines.begin(), console.output_lines.end()),
              Lines{"couldn't exec " + cfg("autoexec.cfg").string() + ": Is a directory"});
}

// The file is moved, not copied, and replaces an older .bad file. Its invalid byte is kept, and a
// second call fails because nothing is left to move.
TEST_F(ConfigFilesTest, ABadConfigIsKeptAsideWhole) {
    write_file(cfg("config.cfg"), "bind x \"say \xe9\"");
    write_file(cfg("config.cfg.bad"), "an older one");
    const Result<fs::path> kept = keep_bad_config(cfg("config.cfg"));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, cfg("config.cfg.bad"));
    EXPECT_EQ(read_whole_file(cfg("config.cfg.bad")).value(), "bind x \"say \xe9\"");
    EXPECT_FALSE(fs::exists(cfg("config.cfg")));
    EXPECT_FALSE(keep_bad_config(cfg("config.cfg")));
}

// What the program writes, it reads back whole.
TEST_F(ConfigFilesTest, AWrittenConfigIsAlwaysValidUtf8) {
    // The stray byte \xe9 is written as U+FFFD, the three bytes ef bf bd. Written unchanged, it
    // would make the reader skip the whole line.
    ASSERT_TRUE(write_config_file(console, "config", "seta name \"caf\xe9\"\necho ok\n"));
    EXPECT_EQ(read_whole_file(cfg("config.cfg")).value(), "seta name \"caf\xef\xbf\xbd\"\necho ok\n");
    EXPECT_EQ(exec_file_reading(console, cfg("config.cfg"), ExecNotice::all), ConfigRead::whole);
}

// A write killed between making its temporary file and renaming it leaves
// that file behind; the next write of the same config removes it (a live
// writer's own temporary file stays).
TEST_F(ConfigFilesTest, LeftoverTemporaryFilesOfCutOffWritesAreRemoved) {
    // Forking a child and waiting for it yields the number of a process that is gone. The wait
    // matters, since an exited child that has not been collected still holds its number.
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // The first number in the name tells whose file it is. This one has a dead owner and is
    // removed; the next belongs to the running parent process and stays; the third has a dead
    // owner too, but stays because it belongs to another config.
    write_file(cfg(".config.cfg.tmp-" + std::to_string(gone) + "-0-0"), "half a");
    write_file(cfg(".config.cfg.tmp-" + std::to_string(getppid()) + "-3-0"), "a live writer's");
    write_file(cfg(".other.cfg.tmp-" + std::to_string(gone) + "-0-0"), "another file's");
    ASSERT_TRUE(write_config_file(console, "config", "echo new"));
    EXPECT_EQ(folder_entries(),
              (std::vector<std::string>{".config.cfg.tmp-" + std::to_string(getppid()) + "-3-0",
                                        ".other.cfg.tmp-" + std::to_string(gone) + "-0-0", "config.cfg"}));
}

// The mark is valid UTF-8, so the line is not skipped, but its first word is no longer "echo". The
// literals are split because the "e" would otherwise be read as part of the hex escape.
TEST_F(ConfigFilesTest, ByteOrderMarkStaysInTheFirstWord) {
    write_file(cfg("bom.cfg"), "\xEF\xBB\xBF" "echo a\necho b");
    EXPECT_EQ(printed_by("exec bom"), (Lines{"unknown command: \xEF\xBB\xBF" "echo", "b"}));
}

// Each round puts "tick; exec loop" back, so the buffer would never run empty. Only the ticks are
// returned, and 5000 of them need 5000 execs, so at least 10000 commands run before the stop.
// Clearing the buffer keeps the next frame from resuming the loop.
TEST_F(ConfigFilesTest, ConfigThatExecsItselfStopsAtTheLimit) {
    write_file(cfg("loop.cfg"), "tick; exec loop");
    console.output_lines.clear();
    std::vector<GameCommand> commands = execute_text(console, "exec loop", now);
    EXPECT_EQ(commands.size(), 5000u);  // exec, tick, exec, tick, ...
    EXPECT_EQ(Lines(console.output_lines.begin(), console.output_lines.end()),
              Lines{"command buffer overflow (does a .cfg exec itself?), cleared"});
    EXPECT_TRUE(console.command_buffer.empty());
}

// The extension matches in any letter case and is cut off, while the name keeps its case. Byte
// order puts "Foo" before "a". Left out are ".cfg", which has no name before the extension, and
// the name with \xff, which is not UTF-8.
TEST_F(ConfigFilesTest, ListsConfigNamesInByteOrder) {
    for (const char* name : {"b.cfg", "Foo.CFG", "a.Cfg", ".cfg", "x.cfg.bak", "x.cf", "notes.txt", "\xff.cfg"}) {
        write_file(cfg(name), "");
    }
    fs::create_directory(cfg("dir.cfg"));  // entries are not tested for being files
    EXPECT_EQ(list_configs(folder), (std::vector<std::string>{"Foo", "a", "b", "dir"}));
    EXPECT_EQ(printed_by("configlist"), Lines{"Foo  a  b  dir"});
}

TEST_F(ConfigFilesTest, ConfigsWhoseStatusCannotBeReadAreNotListed) {
    write_file(cfg("a.cfg"), "");
    write_file(cfg("z.cfg"), "");
    // This link points to itself and the next to a file that does not exist, so following either
    // fails. Both names end in .cfg, so the name alone would not exclude them.
    fs::create_symlink("loop.cfg", cfg("loop.cfg"));
    fs::create_symlink("gone.cfg", cfg("dangling.cfg"));
    EXPECT_EQ(list_configs(folder), (std::vector<std::string>{"a", "z"}));
}

// A missing folder gives an empty list and no exception, and configlist prints a line of its own
// when there is nothing to list.
TEST_F(ConfigFilesTest, EmptyOrMissingFolderHasNoConfigs) {
    EXPECT_EQ(printed_by("configlist"), Lines{"no configs"});
    EXPECT_TRUE(list_configs(folder / "missing").empty());
}

}  // namespace
}  // namespace varlo
