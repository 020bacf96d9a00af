// The config text: the header alone for a fresh setup; set lines only for
// the given settings that are registered and changed, by name; quotes taken
// out of values and alias texts; aliases last, by name.

#include <gtest/gtest.h>

#include <vector>

#include "common/cvar.hpp"
#include "varlo/main/config_text.hpp"

namespace varlo {
namespace {

const std::string header = "// saved by varlo whenever a setting changes; your own commands go in autoexec.cfg\n";

TEST(ConfigText, FreshSetupIsTheHeaderAlone) {
    Console console("/nonexistent/cfg");
    const std::vector<CvarHandle> saved{register_cvar(console, "sensitivity", "2", "mouse"),
                                        register_cvar_f32(console, "cl_fov", 110.0f, "field of view")};
    EXPECT_EQ(header.size(), 83u);
    EXPECT_EQ(write_config_text(console, saved), header);
    EXPECT_EQ(write_config_text(console, {}), header);
}

TEST(ConfigText, ChangedSettingsByNameThenAliases) {
    Console console("/nonexistent/cfg");
    const CvarHandle sensitivity = register_cvar(console, "sensitivity", "2", "mouse");
    const CvarHandle fov = register_cvar(console, "cl_fov", "110", "field of view");
    const CvarHandle name = register_cvar(console, "name", "player", "player name");
    const CvarHandle volume = register_cvar(console, "s_volume", "1", "volume");
    const CvarHandle unchanged = register_cvar(console, "cl_maxfps", "250", "frame cap");
    const CvarHandle timescale = register_cvar(console, "timescale", "1", "practice speed");
    set_or_create_cvar(console, "typo_cvar", "5");  // made by a config line, never registered
    const CvarHandle typo = *find_cvar(console, "typo_cvar");

    set_cvar(console, sensitivity, "2.5");
    set_cvar(console, fov, "110.0");  // the same number spelled differently still counts
    set_cvar(console, name, "the \"best\" one");
    set_cvar(console, volume, "");
    set_cvar(console, timescale, "0.5");  // changed, but not among the saved settings
    console.aliases["zoom"] = "cl_fov 40; echo \"zoomed\"";
    console.aliases["a"] = "say hi";

    const std::vector<CvarHandle> saved{sensitivity, unchanged, name, typo, volume, fov};
    EXPECT_EQ(write_config_text(console, saved), header +
                                                     "set cl_fov \"110.0\"\n"
                                                     "set name \"the best one\"\n"
                                                     "set s_volume \"\"\n"
                                                     "set sensitivity \"2.5\"\n"
                                                     "alias a \"say hi\"\n"
                                                     "alias zoom \"cl_fov 40; echo zoomed\"\n");

    set_cvar(console, sensitivity, "2");  // back to its default text: its line goes
    EXPECT_EQ(write_config_text(console, std::vector<CvarHandle>{sensitivity}),
              header + "alias a \"say hi\"\nalias zoom \"cl_fov 40; echo zoomed\"\n");
}

// Names are ordered byte by byte: '_' (0x5f) sorts before the lower-case
// letters, digits before both.
TEST(ConfigText, SetLinesInByteOrderOfNames) {
    Console console("/nonexistent/cfg");
    std::vector<CvarHandle> saved;
    for (const char* cvar_name : {"cl_b", "cl__", "cl_a", "cl_9", "cla"}) {
        const CvarHandle handle = register_cvar(console, cvar_name, "0", "");
        set_cvar(console, handle, "1");
        saved.push_back(handle);
    }
    EXPECT_EQ(write_config_text(console, saved),
              header + "set cl_9 \"1\"\nset cl__ \"1\"\nset cl_a \"1\"\nset cl_b \"1\"\nset cla \"1\"\n");
}

}  // namespace
}  // namespace varlo
