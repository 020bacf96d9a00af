// Guards the module layering of the product code: every #include between
// module folders must follow module_dependencies.txt, and only the platform
// layer may reach operating-system headers. The checker itself is first shown
// to catch planted faults, so a clean result on the real tree means something.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/layering/layering.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::testing {
namespace {

// Reads the real table from the source tree, so the planted tree below is judged by the project's
// own rules, and a change to those rules can change what that test expects. If the file cannot be
// opened the text is empty, which names no modules, and the planted faults then go unfound.
std::string table_text() {
    std::ifstream in(std::filesystem::path(VARLO_SOURCE_DIR) / "tests/layering/module_dependencies.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Layering, ThePlantedFaultsAreFound) {
    TempFolder tree;
    write_file(tree / "common/ok.hpp", "#include <string>\n#include \"platform/result.hpp\"\n");
    // The first include stays within its own module and must pass. The second has blanks before
    // and after the '#', to show that such spacing does not hide an include.
    write_file(tree / "common/backward.cpp", "#include \"common/ok.hpp\"\n  #  include \"server/host/host.hpp\"\n");
    write_file(tree / "server/sim/game.cpp", "#include \"game/pmove.hpp\"\n#include \"net/connection.hpp\"\n");
    write_file(tree / "server/backend/thread.cpp", "#include \"server/sim/game_state.hpp\"\n");
    write_file(tree / "server/host/host.cpp", "#include \"server/sim/game_state.hpp\"\n#include \"platform/file_io.hpp\"\n");
    // Two system headers and one from the C++ standard library; only the first two may be
    // reported.
    write_file(tree / "world/os.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n#include <cstdio>\n");
    write_file(tree / "world/uses_tests.cpp", "#include \"tests/support/temp_folder.hpp\"\n");
    write_file(tree / "platform/os.cpp", "#include <unistd.h>\n");
    // This file must pass while net/connection.cpp below must not, so the table has to open system
    // headers to it by a prefix narrower than the net folder.
    write_file(tree / "net/udp_socket.cpp", "#include <sys/socket.h>\n");
    write_file(tree / "net/connection.cpp", "#include <netinet/in.h>\n");
    write_file(tree / "varlo-launcher/main.cpp", "#include \"varlo/account/session.hpp\"\n#include \"varlo/menu/menu.hpp\"\n");
    // Breaks both rules on purpose, yet must not be reported, because tests is not a module folder
    // and is never walked.
    write_file(tree / "tests/anything.cpp", "#include \"server/host/host.hpp\"\n#include <unistd.h>\n");

    // The whole list is compared, so a missing fault, an extra one, a changed wording or a
    // different order fails the test. Files absent from it, such as server/host/host.cpp and
    // platform/os.cpp, are the ones that must pass.
    const std::vector<std::string> expected = {
        "common/backward.cpp:2: includes server/host/host.hpp, which module common may not reach",
        "net/connection.cpp:1: includes the system header <netinet/in.h> outside the platform layer",
        "server/backend/thread.cpp:1: includes server/sim/game_state.hpp, which module server/backend may not reach",
        "server/sim/game.cpp:2: includes net/connection.hpp, which module server/sim may not reach",
        "varlo-launcher/main.cpp:2: includes varlo/menu/menu.hpp, which module varlo-launcher may not reach",
        "world/os.cpp:1: includes the system header <unistd.h> outside the platform layer",
        "world/os.cpp:2: includes the system header <sys/stat.h> outside the platform layer",
        "world/uses_tests.cpp:1: includes tests/support/temp_folder.hpp, which module world may not reach",
    };
    EXPECT_EQ(find_layering_violations(tree.path(), read_module_table(table_text())), expected);
}

TEST(Layering, TheTableRefusesLinesItCannotRead) {
    EXPECT_THROW(read_module_table("common platform\n"), std::runtime_error);
    EXPECT_THROW(read_module_table("a b: c\n"), std::runtime_error);
    // Covers a comment line, a blank line, a comment after the names, and a module that builds on
    // nothing.
    const ModuleTable table = read_module_table("# note\n\nworld: common  # why\ncommon:\n");
    EXPECT_EQ(table.builds_on.at("world"), std::set<std::string>{"common"});
    // The lookup with at() throws if the entry is absent, so this also checks that an empty list
    // still registers the module.
    EXPECT_TRUE(table.builds_on.at("common").empty());
}

TEST(Layering, PlantedCyclesAreFound) {
    // Holds a ring of three (a, b, c) with a tail d, e that must stay out of the group, a module
    // naming itself, and two loops sharing g and h, which must come out as one group.
    const ModuleTable table = read_module_table(
        "a: b\nb: c\nc: a d\nd: e\ne:\nf: f\ng: h\nh: g record\nrecord: g\n");
    EXPECT_EQ(find_module_cycles(table),
              (std::vector<std::string>{"a, b, c", "f", "g, h, record"}));
    // Without record, g and h still name each other, so their group shrinks but stays.
    EXPECT_EQ(find_module_cycles(table, {"record", "f"}), (std::vector<std::string>{"a, b, c", "g, h"}));
    // Removing one member breaks each ring: b, c, d, e is then a plain chain, and h reaches
    // record, which leads nowhere once g is out.
    EXPECT_EQ(find_module_cycles(table, {"a", "f", "g"}), std::vector<std::string>{});
}

// The modules build on each other in one direction only: the ClientApp
// record holds the steps' records, which lie below it, and the steps run
// on it from above.
TEST(Layering, TheModulesFormNoCycle) {
    const ModuleTable table = read_module_table(table_text());
    EXPECT_EQ(find_module_cycles(table), std::vector<std::string>{});
}

TEST(Layering, TheProductCodeFollowsTheTable) {
    const std::vector<std::string> violations =
        find_layering_violations(VARLO_SOURCE_DIR, read_module_table(table_text()));
    std::string listing;
    // Joined into one text so that a failing run prints every violation at once.
    for (const std::string& line : violations) listing += line + "\n";
    EXPECT_TRUE(violations.empty()) << listing;
}

}  // namespace
}  // namespace varlo::testing
