// The client program's start as a player meets it: the launcher check, the
// tables its console shows, and the failures that end it or that it runs
// through. A started client is ended by "+quit" on its command line, which
// runs in its first frame.

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::TempFolder;
using varlo::testing::write_file;

// Additions go after the defaults, so a variable can be in the list twice. RunsOnWithoutSound
// names SDL_AUDIODRIVER again and counts on the later entry taking effect.
std::vector<EnvironmentChange> client_environment(std::vector<EnvironmentChange> more = {}) {
    std::vector<EnvironmentChange> changes{
        {"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}};
    changes.insert(changes.end(), more.begin(), more.end());
    return changes;
}

// How one client run went: `end` is empty when no end was seen in time, and `lines` is `output`
// split at its newlines, without them.
struct ClientRun {
    std::optional<ProcessEnd> end;
    std::string output;
    std::vector<std::string> lines;
};

// Everything the client prints until it ends, and how it ended.
ClientRun finish(ClientProcess& client) {
    ClientRun run;
    // The output is read to its end before the wait, because a client blocked on a full output
    // pipe could not exit.
    run.output = client.rest_of_output(std::chrono::seconds(120));
    run.end = client.wait(std::chrono::seconds(30));
    std::size_t start = 0;
    // Empty lines are kept and a final newline adds none: "a\n\nb" gives "a", "" and "b", and
    // "a\n" gives just "a". A last line without a newline ends at the end of the text.
    while (start < run.output.size()) {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        run.lines.push_back(run.output.substr(start, end - start));
        start = end + 1;
    }
    return run;
}

// Runs the client in a fresh home that is deleted on return, so only the printed text and the end
// survive. "+quit" is added last so that the commands under test come before it.
ClientRun run_client(std::vector<std::string> arguments, const std::vector<EnvironmentChange>& environment = {}) {
    TempFolder home;
    arguments.push_back("+quit");
    ClientProcess client(home.path(), arguments, client_environment(environment));
    return finish(client);
}

// A run that timed out or was ended by a signal fails here, whatever status is asked for.
bool exited_with(const ClientRun& run, int status) {
    return run.end && run.end->exit_status == status && !run.end->signal;
}

TEST(ClientProcess, CvarlistShowsEveryCvar) {
    ClientRun run = run_client({"+cvarlist"});
    ASSERT_TRUE(exited_with(run, 0)) << run.output;
    // A cvar line is a lower-case name, one space, the value in quotes, two spaces and the rest,
    // such as g_damage_lg "3" followed by its text. Lines of other shapes, such as the version
    // line, are not counted.
    const std::regex cvar_line(R"(^[a-z0-9_]+ ".*"  .*$)");
    const auto cvars =
        std::ranges::count_if(run.lines, [&](const std::string& l) { return std::regex_match(l, cvar_line); });
    // The count is exact, so adding or removing a cvar means changing it here.
    EXPECT_EQ(cvars, 274) << run.output;
    EXPECT_EQ(run.lines.front(), "varlo 0.0.4-p17");
    EXPECT_TRUE(std::ranges::any_of(run.lines, [](const std::string& l) { return l.starts_with("g_damage_lg \"3\""); }))
        << "the practice value is in force";
    EXPECT_TRUE(std::ranges::any_of(run.lines, [](const std::string& l) {
        return l.starts_with("pmove_knifejumpvelocity \"301.99338\"  ");
    })) << "a float default in its shortest round-trip text";
}

TEST(ClientProcess, CmdlistShowsEveryCommandOnce) {
    ClientRun run = run_client({"+cmdlist"});
    ASSERT_TRUE(exited_with(run, 0)) << run.output;
    std::vector<std::string> names;
    // A command line is indented by two spaces and has two more after the name. The first group
    // holds the name alone.
    const std::regex command_line(R"(^  (\S+)  .*$)");
    for (const std::string& line : run.lines) {
        std::smatch match;
        if (std::regex_match(line, match, command_line)) names.push_back(match[1]);
    }
    std::vector<std::string> sorted = names;
    // adjacent_find compares neighbours only, so equal names have to be brought together first.
    std::ranges::sort(sorted);
    EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end()) << "a name listed twice";
    // The console's fifteen built-ins and the client's own.
    EXPECT_EQ(names.size(), 15u + 88u) << run.output;
}

TEST(ClientProcess, HelpExplainsOneName) {
    ClientRun run = run_client({"+help", "g_damage_lg"});
    ASSERT_TRUE(exited_with(run, 0)) << run.output;
    // Only the two ends of the line are checked, which leaves the explanation between them free to
    // change. The value in force, 3, differs from the default, 8, so mixing them up would show.
    EXPECT_TRUE(std::ranges::any_of(run.lines, [](const std::string& line) {
        return line.starts_with("g_damage_lg (setting): ") && line.ends_with("now \"3\", default \"8\"");
    })) << run.output;
}

TEST(ClientProcess, AnUnusableDisplayEndsWithAnError) {
    // "+quit" is still on the command line and would give status 0, so status 1 shows that the
    // window's failure ended the client.
    ClientRun run = run_client({}, {{"SDL_VIDEODRIVER", "no-such-driver"}});
    ASSERT_TRUE(exited_with(run, 1)) << run.output;
    EXPECT_TRUE(std::ranges::any_of(run.lines, [](const std::string& line) {
        return line.starts_with("Error: create the window: ");
    })) << run.output;
}

TEST(ClientProcess, RunsOnWithoutSound) {
    ClientRun run = run_client({"+echo", "still here"}, {{"SDL_AUDIODRIVER", "no-such-driver"}});
    ASSERT_TRUE(exited_with(run, 0)) << run.output;
    EXPECT_TRUE(std::ranges::any_of(run.lines, [](const std::string& line) { return line.starts_with("no sound: "); }))
        << run.output;
    // The echo has to be a whole line of its own, which proves that the console went on working
    // after the sound failed.
    EXPECT_NE(std::ranges::find(run.lines, "still here"), run.lines.end()) << run.output;
}

// An installation as the launcher lays it out: root/versions/0.0.4/varlo,
// with the launcher (or not) at root/varlo-launcher.
class LauncherCheck : public ::testing::Test {
public:
    // Each test gets its own fixture object and so its own two folders. The program is installed
    // here because its path depends on `root`.
    void SetUp() override {
        program = root / "versions/0.0.4/varlo";
        install_client_program(program);
    }

    // The stub writes the number of its arguments to "launcher-started" in its own folder, which
    // shows both that it ran and how it was called. It needs the execute permission set to be
    // startable.
    void write_stub_launcher(const std::filesystem::path& where) {
        write_file(where, "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/launcher-started\"\n");
        std::filesystem::permissions(where, std::filesystem::perms::owner_all);
    }

    // This passes its own environment instead of client_environment, which would set
    // VARLO_LAUNCHER and so skip the check being tested. The nullopt stands for a variable that is
    // absent, unlike an empty one.
    ClientRun run() {
        ClientProcess client(program, home.path(), {"+quit"},
                             {{"VARLO_LAUNCHER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}});
        return finish(client);
    }

    TempFolder root;
    TempFolder home;
    std::filesystem::path program;
};

TEST_F(LauncherCheck, StartsTheLauncherAndEndsSilently) {
    write_stub_launcher(root / "varlo-launcher");
    ClientRun ran = run();
    ASSERT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.output, "");
    const std::filesystem::path marker = root / "launcher-started";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The launcher is a separate process, so the client may have ended before the stub has written
    // anything.
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(std::filesystem::exists(marker));
    std::ifstream count(marker);
    std::string arguments;
    const auto wait_for_write = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The shell creates the file when it opens the redirection and writes to it only afterwards,
    // so the file can exist and still be empty. Reading is repeated until the line is there or
    // time runs out.
    while (arguments.empty() && std::chrono::steady_clock::now() < wait_for_write) {
        // A read at the end of the file leaves the stream in a failed state, in which further
        // reads give nothing, so the flags are cleared before going back to the start.
        count.clear();
        count.seekg(0);
        std::getline(count, arguments);
    }
    EXPECT_EQ(arguments, "0") << "the launcher gets no arguments";
    EXPECT_FALSE(std::filesystem::exists(home / ".varlo")) << "the client made nothing of its own";
}

TEST_F(LauncherCheck, WithoutALauncherSaysHowToStart) {
    struct Case {
        const char* name;
        std::function<void(LauncherCheck&)> lay_out;
    };
    const std::vector<Case> cases{
        {"missing", [](LauncherCheck&) {}},
        {"a folder", [](LauncherCheck& t) { std::filesystem::create_directories(t.root / "varlo-launcher"); }},
        {"a link",
         [](LauncherCheck& t) {
             // The link leads to a stub that would work, so a refusal can come only from its being
             // a link. Stub and link share a folder, so a start through either would leave the
             // marker where the loop looks.
             t.write_stub_launcher(t.root / "real-launcher");
             std::filesystem::create_symlink(t.root / "real-launcher", t.root / "varlo-launcher");
         }},
    };
    for (const Case& c : cases) {
        // Removes what the previous case laid out. For a link this deletes the link and not its
        // target.
        std::filesystem::remove_all(root / "varlo-launcher");
        c.lay_out(*this);
        ClientRun ran = run();
        ASSERT_TRUE(exited_with(ran, 0)) << c.name;
        EXPECT_EQ(ran.output, "varlo starts from the launcher: open varlo-launcher\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(root / "launcher-started")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(home / ".varlo")) << c.name;
    }
}

TEST(ClientProcess, AnEmptyLauncherVariableCountsAsSet) {
    // The echoed line shows that the client got past the launcher check, which an unset variable
    // would have stopped.
    ClientRun run = run_client({"+echo", "started"}, {{"VARLO_LAUNCHER", ""}});
    ASSERT_TRUE(exited_with(run, 0)) << run.output;
    EXPECT_NE(std::ranges::find(run.lines, "started"), run.lines.end()) << run.output;
}

}  // namespace
}  // namespace varlo::test

namespace varlo::test {
namespace {

// A config.cfg that cannot be written (here every file write fails: the
// client starts under a file-size limit of 0, since tests run as root and
// file modes stop nothing) is reported on the console and on standard error
// at the end; the client still ends with success.
TEST(ClientProcess, AnUnwritableConfigIsReportedAndTheExitStaysClean) {
    varlo::testing::TempFolder home;
    // The folder is there in advance, so saving fails at the write and not for want of a place.
    std::filesystem::create_directories(home / ".varlo/cfg");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit no_writes = before;
    no_writes.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &no_writes), 0);
    // The optional lets the client be built inside the try block and live on after it.
    std::optional<ClientProcess> started;
    try {
        // A child takes over the limits in force when it starts, so the client keeps 0 even after
        // this process has its own limit back.
        started.emplace(home.path(), std::vector<std::string>{"--menu", "+wait", "75", "+quit"},
                        std::vector<EnvironmentChange>{
                            {"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    } catch (...) {
        // Without this, an exception would leave the whole test program unable to write files, and
        // later tests would fail for no visible reason.
        setrlimit(RLIMIT_FSIZE, &before);
        throw;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    ClientProcess& client = *started;
    const std::string output = client.rest_of_output(std::chrono::seconds(120));
    const std::optional<ProcessEnd> end = client.wait(std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0) << output;
    // The leading newline ties the match to the start of a line. The second search begins one
    // character further on, so it can't find the same line again.
    const std::size_t console_line = output.find("\ncan't save config.cfg: ");
    ASSERT_NE(console_line, std::string::npos) << output;
    EXPECT_NE(output.find("\ncan't save config.cfg: ", console_line + 1), std::string::npos)
        << "the standard-error line after the console's" << output;
}

}  // namespace
}  // namespace varlo::test
