#include "varlo-launcher/server_app/server_settings.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

// g_mode listed with the default lgduel, whose preset gives g_vampiric 1
// and practice's 0; sv_hostname with a default, sv_master with an empty one.
ServerInfo duel_listing() {
    return parse_server_info(
        "cvar g_mode lgduel \"the mode\"\n"
        "cvar g_vampiric 0 \"heal on hit\"\n"
        "cvar sv_hostname \"varlo server\" \"\"\n"
        "cvar sv_master \"\" \"\"\n"
        "mode lgduel g_vampiric 1 g_fightlock 1\n"
        "mode practice g_vampiric 0 g_fightlock 0\n"
        "mode lgduel g_vampiric 7\n"
        "map square\n");
}

TEST(ModeDefault, PresetThenListedDefaultThenEmpty) {
    const ServerInfo info = duel_listing();
    EXPECT_EQ(mode_default(info, "lgduel", "g_vampiric"), "1");
    EXPECT_EQ(mode_default(info, "practice", "g_vampiric"), "0");
    // Only the first mode of a name counts, and case counts.
    EXPECT_EQ(mode_default(info, "LGDUEL", "g_vampiric"), "0");
    EXPECT_EQ(mode_default(info, "lgduel", "sv_hostname"), "varlo server");
    EXPECT_EQ(mode_default(info, "lgduel", "unknown"), "");
}

TEST(ServerSettingsModel, TheModeDecidesTheDefaults) {
    const ServerInfo info = duel_listing();
    ServerSettings settings;
    EXPECT_EQ(current_mode(settings, info), "lgduel");
    EXPECT_EQ(server_setting_value(settings, info, "g_vampiric"), "1");
    set_server_setting(settings, info, "g_vampiric", "1");
    EXPECT_TRUE(settings.changed.empty());

    set_server_setting(settings, info, "g_mode", "practice");
    EXPECT_EQ(settings.changed, (std::map<std::string, std::string>{{"g_mode", "practice"}}));
    EXPECT_EQ(server_setting_value(settings, info, "g_vampiric"), "0");
    set_server_setting(settings, info, "g_vampiric", "1");
    EXPECT_EQ(settings.changed.at("g_vampiric"), "1");

    // Back to the listed default: no g_mode entry, and the stored 1 stays
    // although lgduel's preset gives 1 too.
    set_server_setting(settings, info, "g_mode", "lgduel");
    EXPECT_EQ(settings.changed, (std::map<std::string, std::string>{{"g_vampiric", "1"}}));
}

TEST(ServerSettingsModel, ValuesAreCleanedBeforeTheyAreCompared) {
    const ServerInfo info = duel_listing();
    struct Case {
        std::string name;
        std::string typed;
        std::optional<std::string> stored;  // none: no entry
    };
    const Case cases[] = {
        // Only quotes and controls: empty, stored unless the default is empty.
        {"sv_hostname", "\"\x01\x7f\"\xc2\x85\"", ""},
        {"sv_master", "\"\x1f\"", std::nullopt},
        {"sv_hostname", "my\tser\nver\r", "myserver"},
        {"sv_hostname", "caf\xc3\xa9 \xe2\x80\x94 \xc2\xa0x", "caf\xc3\xa9 \xe2\x80\x94 \xc2\xa0x"},
        {"sv_hostname", "var\"lo server", std::nullopt},
        // A name the listing does not know has the empty default.
        {"no_such", "", std::nullopt},
        {"no_such", "x", "x"},
    };
    for (const Case& c : cases) {
        ServerSettings settings;
        settings.changed[c.name] = "before";
        set_server_setting(settings, info, c.name, c.typed);
        const auto stored = settings.changed.find(c.name);
        if (c.stored) {
            ASSERT_NE(stored, settings.changed.end()) << c.name << " " << c.typed;
            EXPECT_EQ(stored->second, *c.stored);
        } else {
            EXPECT_EQ(stored, settings.changed.end()) << c.name << " " << c.typed;
        }
    }
}

TEST(SettingCategory, FirstMatchingPrefixElseOther) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"sv_hostname", "server"}, {"net_port", "network"}, {"g_vampiric", "rules"},  {"weapon_reload_lg", "rules"},
        {"pmove_gravity", "movement"}, {"SV_X", "other"},   {"sv", "other"},          {"cl_backend", "other"},
    };
    for (const auto& [name, category] : cases) EXPECT_EQ(setting_category(name), category) << name;
}

}  // namespace
}  // namespace varlo
