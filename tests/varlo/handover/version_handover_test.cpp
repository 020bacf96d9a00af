// Handing a demo to another installed version, over a temporary versions
// tree whose other client is a stub script that writes down its arguments,
// working folder and inherited environment, then exits with 3.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/version_tag.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "varlo/handover/version_handover.hpp"

namespace varlo {
namespace {

using varlo::testing::file_text;
using namespace std::chrono_literals;
using test::bytes_of;
using test::DemoBytesBuilder;

// Builds a versions tree in a temporary folder and checks which demos are passed to another
// installed client, how that client is found and what it is started with. A lookup maps a version
// to a program beside the running one, an argument builder fixes the command line, and the demo
// command joins both after reading the version from the demo's header. The stub reports through
// files next to itself. It writes the arguments last and moves them into place, so that file
// appears only when complete.
constexpr std::string_view stub_client =
    "#!/bin/sh\n"
    "pwd > \"$0.cwd\"\n"
    "printf '%s\\n' \"$VARLO_LAUNCHER\" > \"$0.env\"\n"
    "printf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n"
    "exit 3\n";

// Gives each test its own tree, home folder and environment. The paths are built from one another,
// so the root must stay declared before the versions folder, and that before the two programs.
// Only the other client is runnable; the running one is a plain file whose path is all that
// counts.
struct Handover : ::testing::Test {
    testing::TempFolder root;
    testing::ScopedEnv env;
    std::filesystem::path versions = root / "versions";
    std::filesystem::path running = versions / "0.0.4-p17" / "varlo";
    std::filesystem::path other = versions / "0.0.3-p16" / "varlo";

    Handover() {
        // With this unset and HOME inside the temporary root, demos are looked up where put_demo
        // writes them and not in the real user's folder.
        env.unset("LOCALAPPDATA");
        env.set("HOME", (root / "home").string());
        env.set("VARLO_LAUNCHER", "1");
        testing::write_file(running, "this client");
        put_client(other);
    }

    // Writes the stub and marks it executable, since starting it would otherwise be refused.
    static void put_client(const std::filesystem::path& path) {
        testing::write_file(path, stub_client);
        ::chmod(path.c_str(), 0755);
    }

    // The demo is as small as it can be here: a header naming the version, then one text record at
    // time 0. The version is written as given, so tests can store hostile or empty ones.
    void put_demo(const std::string& stem, std::string_view version) {
        const DemoBytesBuilder demo = DemoBytesBuilder{}.header("VDEM", 1, bytes_of(version)).text(0, "map a");
        testing::write_file(root / "home" / ".varlo" / "demos" / (stem + ".vdemo"),
                            std::string(demo.bytes.begin(), demo.bytes.end()));
    }

    HandoverContext context() const {
        return HandoverContext{.handed_over = false,
                               .watching = false,
                               .build_version = version_tag,
                               .running_program = running,
                               .rect = {-1920, 40, 900, 540},
                               .replays = false};
    }

    // The exit code, waiting for the end with a deadline.
    static std::optional<int> exit_of(ChildProcess& child) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            Result<std::optional<int>> ended = child.poll_exit();
            if (!ended) return std::nullopt;
            // A successful poll holding nothing means the child is still running.
            if (*ended) return *ended;
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
};

TEST_F(Handover, FindsTheOtherVersionBesideThisOne) {
    EXPECT_EQ(find_version_client("0.0.3-p16", running), other);
    EXPECT_EQ(find_version_client("0.0.2-p10", running), std::nullopt);    // not installed
    std::filesystem::create_directories(versions / "0.0.1-p9" / "varlo");  // a folder, not a file
    EXPECT_EQ(find_version_client("0.0.1-p9", running), std::nullopt);
}

TEST_F(Handover, NeverLeavesTheVersionsFolderNorHandsToItself) {
    // Real clients are put where a careless path join would land: "../x" from the versions folder
    // reaches this one, and "." reaches the next. A refusal below is therefore due to the version
    // text, not to a missing program.
    put_client(root / "x" / "varlo");
    put_client(versions / "varlo");
    // Another name for the running version's own folder: the text differs, but it would hand the
    // demo to the same program again.
    std::filesystem::create_directory_symlink(versions / "0.0.4-p17", versions / "same");
    // A version folder that is a link to a program elsewhere.
    put_client(root / "x" / "9.9" / "varlo");
    std::filesystem::create_directory_symlink(root / "x" / "9.9", versions / "9.9");
    EXPECT_EQ(find_version_client("9.9", running), std::nullopt);
    for (const std::string_view version :
         {"", ".", "..", "../x", "..x", "a/b", "0.0.3-p16/", "0.0.3-p16\\x", "0.0.4-p17", "same", "/tmp/x",
          "0..3", "0.0.3-p", "0.0.3-px", "-p16", "linked"}) {
        EXPECT_EQ(find_version_client(version, running), std::nullopt) << version;
    }
    // The view is 10 long: the 9 characters of an installed version and a zero byte. Treated as a
    // C string it would shrink to the installed name and be found.
    EXPECT_EQ(find_version_client(std::string_view("0.0.3-p16\0", 10), running), std::nullopt);

    // A client that is not inside a folder named "versions" hands nothing over.
    const std::filesystem::path development = root / "build" / "varlo" / "varlo";
    testing::write_file(development, "dev");
    // The wanted version does sit beside the running one, so only the name of the folder around
    // them can refuse it. The second case shows that the name is compared with its case.
    put_client(root / "build" / "0.0.3-p16" / "varlo");
    EXPECT_EQ(find_version_client("0.0.3-p16", development), std::nullopt);
    const std::filesystem::path elsewhere = root / "Versions" / "0.0.4-p17" / "varlo";
    testing::write_file(elsewhere, "x");
    put_client(root / "Versions" / "0.0.3-p16" / "varlo");
    EXPECT_EQ(find_version_client("0.0.3-p16", elsewhere), std::nullopt);
}

TEST(HandoverArguments, InTheirOrder) {
    EXPECT_EQ(version_client_arguments("old", {-1920, -8, 900, 540}, false),
              (std::vector<std::string>{"--menu", "-1920", "-8", "900", "540", "--handed-over", "+demo", "old"}));
    // The demo's name stays one argument, with its space and semicolon untouched, and the replays
    // command comes before the demo command.
    EXPECT_EQ(version_client_arguments("my demo; quit", {0, 0, 1, 1}, true),
              (std::vector<std::string>{"--menu", "0", "0", "1", "1", "--handed-over", "+replays", "+demo",
                                        "my demo; quit"}));
}

TEST(HandoverArguments, TheStoredMenuRectangleWhileAGameShows) {
    const HandoverRect stored{10, 20, 900, 540};
    const HandoverRect window{0, 0, 2560, 1440};
    // The stored rectangle is used only when there is one and the flag is false; in the other two
    // cases the window's own rectangle goes to the new client.
    EXPECT_EQ(handover_rect(stored, false, window), stored);
    EXPECT_EQ(handover_rect(stored, true, window), window);
    EXPECT_EQ(handover_rect(std::nullopt, false, window), window);
}

TEST_F(Handover, StartsTheOtherClientInItsFolderWithThisEnvironment) {
    Result<ChildProcess> child = start_version_client(other, "old round", {-1920, 40, 900, 540}, true);
    ASSERT_TRUE(child) << child.error();
    // Waiting for the exit comes first: the files read below are complete only once the script has
    // ended.
    EXPECT_EQ(exit_of(*child), 3);
    EXPECT_EQ(file_text(other.string() + ".args"),
              "--menu\n-1920\n40\n900\n540\n--handed-over\n+replays\n+demo\nold round\n");
    // The temporary folder may be reached through a link, so the expected path is resolved before
    // it is compared with what the script's shell printed.
    EXPECT_EQ(file_text(other.string() + ".cwd"), std::filesystem::canonical(other.parent_path()).string() + "\n");
    EXPECT_EQ(file_text(other.string() + ".env"), "1\n");
}

TEST_F(Handover, TheDemoCommandHandsADemoOfTheOtherVersionOver) {
    put_demo("old", "0.0.3-p16");
    // An empty result means the demo is to be played here. A filled one carries the line to show
    // and, separately, the child process or the failure to start it.
    std::optional<DemoHandover> handover = hand_over_demo("old", context());
    ASSERT_TRUE(handover);
    EXPECT_EQ(handover->line, "opening old in version 0.0.3-p16...");
    ASSERT_TRUE(handover->started);
    EXPECT_EQ(exit_of(*handover->started), 3);
    EXPECT_EQ(file_text(other.string() + ".args"), "--menu\n-1920\n40\n900\n540\n--handed-over\n+demo\nold\n");
}

TEST_F(Handover, TheDemoCommandOpensTheDemoHereOtherwise) {
    // One demo that could be handed over, then ones that must not be: this client's own version, a
    // version not installed, and texts that are no plain folder name. The junk file does not begin
    // with the expected four letters.
    put_demo("old", "0.0.3-p16");
    put_demo("same", version_tag);
    put_demo("missing", "0.0.2-p10");
    put_demo("dots", "..");
    put_demo("dot", ".");
    put_demo("none", "");
    put_demo("up", "../x");
    testing::write_file(root / "home" / ".varlo" / "demos" / "junk.vdemo", "VDEX");

    // Each of the three contexts changes a single field and asks for the demo that is otherwise
    // handed over, so that field alone is what keeps it here.
    HandoverContext handed = context();
    handed.handed_over = true;
    EXPECT_FALSE(hand_over_demo("old", handed));
    HandoverContext watching = context();
    watching.watching = true;
    EXPECT_FALSE(hand_over_demo("old", watching));
    HandoverContext development = context();
    development.running_program = root / "build" / "varlo";
    EXPECT_FALSE(hand_over_demo("old", development));
    for (const char* name : {"same", "missing", "dots", "dot", "none", "up", "junk", "nothing"}) {
        EXPECT_FALSE(hand_over_demo(name, context())) << name;
    }
    // Names the other client would read as console text play here.
    for (const char* name : {"-old", "+old", "o\"ld", "o;ld"}) put_demo(name, "0.0.3-p16");
    for (const char* name : {"-old", "+old", "o\"ld", "o;ld", "o//ld", "o\nld"}) {
        EXPECT_FALSE(name_safe_to_hand_over(name)) << name;
        EXPECT_FALSE(hand_over_demo(name, context())) << name;
    }
    // A single slash is accepted, unlike the doubled one above.
    EXPECT_TRUE(name_safe_to_hand_over("old/one"));
    // The stub leaves this file whenever it runs, so its absence shows that none of the calls
    // above started it.
    EXPECT_FALSE(std::filesystem::exists(other.string() + ".args"));
}

TEST_F(Handover, AClientThatCannotStartIsReported) {
    put_demo("old", "0.0.3-p16");
    ::chmod(other.c_str(), 0644);
    std::optional<DemoHandover> handover = hand_over_demo("old", context());
    // The file is still found without its execute permission, so the handover is attempted and
    // fails at the start. The result stays filled: the failure is reported instead of the demo
    // being opened here.
    ASSERT_TRUE(handover);
    EXPECT_FALSE(handover->started);
    EXPECT_EQ(handover->line, "can't start version 0.0.3-p16: Permission denied");
}

}  // namespace
}  // namespace varlo
