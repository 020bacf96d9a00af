// Saved config names as the player types them, and reading a saved config
// back from a cfg folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"
#include "varlo/configs/config_names.hpp"

namespace varlo {
namespace {

// Follows the refused name in quotes, which is shown in lower case and without its .cfg ending if
// that was removed.
const std::string bad_characters = ": a config name is letters, digits, - and _";
// Follows the file name, without quotes, for the two names a player can't use.
const std::string own_file = " is the game's own (config.cfg saves itself; autoexec.cfg is yours to write by hand)";

struct NameCase {
    std::string typed;
    Result<std::string> expected;
};

TEST(ConfigNames, CheckedAsTyped) {
    // The ending is removed before the name is lowered, and only when typed in lower case.
    // "CONFIG.cfg" therefore becomes config, while "LG.CFG" keeps its dot and is refused as
    // "lg.cfg".
    const std::vector<NameCase> cases = {
        {"lg.cfg", "lg"},
        {"LG", "lg"},
        {"my-cfg_2", "my-cfg_2"},
        {"LG.CFG", std::unexpected("\"lg.cfg\"" + bad_characters)},
        {".cfg", std::unexpected("\"\"" + bad_characters)},
        {"", std::unexpected("\"\"" + bad_characters)},
        {"config", std::unexpected("config.cfg" + own_file)},
        {"CONFIG.cfg", std::unexpected("config.cfg" + own_file)},
        {"AutoExec", std::unexpected("autoexec.cfg" + own_file)},
        {"a b", std::unexpected("\"a b\"" + bad_characters)},
        {"../x", std::unexpected("\"../x\"" + bad_characters)},
        {"caf\xc3\xa9", std::unexpected("\"caf\xc3\xa9\"" + bad_characters)},
    };
    for (const NameCase& c : cases) EXPECT_EQ(check_config_name(c.typed), c.expected) << c.typed;
}

TEST(ConfigNames, ReadsTheNamedFile) {
    testing::TempFolder home;
    const std::filesystem::path cfg = home / ".varlo" / "cfg";
    testing::write_file(cfg / "lg.cfg", "set cg_fov \"110\"\n");
    testing::write_file(cfg / "empty.cfg", "");
    // The name goes through the same check as above, so "LG.cfg" finds lg.cfg.
    EXPECT_EQ(read_named_config(cfg, "LG.cfg"), "set cg_fov \"110\"\n");
    // An empty file is a successful read.
    EXPECT_EQ(read_named_config(cfg, "empty"), "");
    // No config.cfg exists here, so this message shows that the name is refused before any file is
    // opened.
    EXPECT_EQ(read_named_config(cfg, "config"), std::unexpected("config.cfg" + own_file));
    EXPECT_EQ(read_named_config(cfg, "missing"),
              std::unexpected("can't read " + (cfg / "missing.cfg").string() + ": No such file or directory"));
}

}  // namespace
}  // namespace varlo
