// The config text over a client's real vocabulary: the header alone for a
// fresh setup; set lines only for registered settings of the saved parts
// whose value text changed, by name; the binds whole when they differ from
// the defaults; the stored bind modes; the aliases; double quotes taken out.

#include <gtest/gtest.h>

#include <string>

#include "common/cvar.hpp"
#include "common/tokenizer.hpp"
#include "server/sim/game_cvars.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/configs/config_text.hpp"
#include "varlo/main/client_commands.hpp"

namespace varlo {
namespace {

const std::string header = "// saved by varlo whenever a setting changes; your own commands go in autoexec.cfg\n";

struct FreshClient {
    Console console{"/nonexistent/cfg"};
    Binds binds;
    FreshClient() {
        (void)register_client_vocabulary(console);
        (void)register_game_cvars(console);
        default_binds(binds);
    }
    void set(std::string_view name, std::string_view value) {
        set_cvar(console, find_cvar(console, name).value(), value);
    }
    std::string text() const { return write_config_text(console, binds); }
};

std::string every_default_bind() {
    Binds defaults;
    default_binds(defaults);
    std::string lines = "unbindall\n";
    for (const auto& [key, command] : defaults.keys) lines += "bind " + quoted_word(key) + " \"" + command + "\"\n";
    return lines;
}

TEST(ConfigText, FreshClientIsTheHeaderAlone) {
    FreshClient client;
    EXPECT_EQ(header.size(), 83u);
    EXPECT_EQ(client.text(), header);
}

TEST(ConfigText, ChangedSavedSettingsByNameThenAliases) {
    FreshClient client;
    client.set("snd_chat_vol", "0.25");
    client.set("s_volume", "");
    client.set("name", "the \"best\" one");
    client.set("m_dpi", "1600");
    client.set("cg_fov", "123");
    client.set("pmove_airaccel", "7");                    // movement: offline only, never saved
    client.set("net_fakelag", "50");                      // testing: never saved
    client.set("g_gravity", "100");                       // game rules: never saved
    set_or_create_cvar(client.console, "cg_fovv", "90");  // a typo's cvar: no record, never registered
    register_cvar(client.console, "sensitivity", "2", "a cvar outside the table");
    client.set("sensitivity", "3");
    client.console.aliases["zoom"] = "cg_fov 40; echo \"zoomed\"";
    client.console.aliases["a"] = "say hi";

    EXPECT_EQ(client.text(), header +
                                 "set cg_fov \"123\"\n"
                                 "set m_dpi \"1600\"\n"
                                 "set name \"the best one\"\n"
                                 "set s_volume \"\"\n"
                                 "set snd_chat_vol \"0.25\"\n"
                                 "alias a \"say hi\"\n"
                                 "alias zoom \"cg_fov 40; echo zoomed\"\n");
}

TEST(ConfigText, ValueTextComparedExactly) {
    FreshClient client;
    const CvarHandle handle = find_cvar(client.console, "cl_menubeam").value();
    const std::string fallback = client.console[handle].default_value;
    client.set("cl_menubeam", fallback + ".0");  // the same number spelled differently still counts
    EXPECT_EQ(client.text(), header + "set cl_menubeam \"" + fallback + ".0\"\n");
    client.set("cl_menubeam", fallback);  // back to its default text: its line goes
    EXPECT_EQ(client.text(), header);
}

// A setting only set by a config line, never registered, is not saved even
// when its name is in the table.
TEST(ConfigText, UnregisteredTableNamesAreNotSaved) {
    Console console("/nonexistent/cfg");
    Binds binds;
    default_binds(binds);
    set_or_create_cvar(console, "cg_fov", "130");
    EXPECT_EQ(write_config_text(console, binds), header);
}

TEST(ConfigText, BindsWholeWhenChangedAndModesAlways) {
    FreshClient client;
    ASSERT_TRUE(bind_key(client.binds, "w", "say \"go\" now"));
    std::string binds = every_default_bind();
    binds.replace(binds.find("bind w \"+forward\""), 17, "bind w \"say go now\"");
    EXPECT_EQ(client.text(), header + binds);

    default_binds(client.binds);  // bindreset
    EXPECT_EQ(client.text(), header);

    set_bind_mode(client.binds, "+movedown", BindMode::toggle);
    client.console.aliases["x"] = "quit";
    EXPECT_EQ(client.text(), header + "bindmode movedown toggle\nalias x \"quit\"\n");

    client.set("cg_fov", "100");
    unbind_all(client.binds);
    EXPECT_EQ(client.text(), header + "set cg_fov \"100\"\nunbindall\nbindmode movedown toggle\nalias x \"quit\"\n");
}

// Executing the text restores what it saved: every line reads back as the
// words it was written from.
TEST(ConfigText, ReadsBackAsWritten) {
    FreshClient client;
    client.set("name", "a; quit // not a comment");
    client.console.aliases["go"] = "connect \"x\"; say hi";
    const std::vector<CommandWords> commands = tokenize_commands(client.text());
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (CommandWords{"set", "name", "a; quit // not a comment"}));
    EXPECT_EQ(commands[1], (CommandWords{"alias", "go", "connect x; say hi"}));
}

}  // namespace
}  // namespace varlo
