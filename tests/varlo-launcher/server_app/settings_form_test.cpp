/*
 * Drives the server settings form frame by frame without a real user and checks both what it draws
 * and what it stores. Each frame passes the same settings and listing to the form, which edits the
 * settings in place; the tests then look at those settings, the texts drawn and the widgets
 * recorded under their labels. Clicks and lookups go by those recorded widgets, so a frame has to
 * be drawn before the first of them. Input takes effect in the frames after it, which is why the
 * helpers run extra ones.
 */
#include "varlo-launcher/server_app/settings_form.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ui_driver.hpp"
#include "ui/reveal_scope.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {
namespace {

using ui::testing::UiDriver;

// The listing the tests start from. g_vampiric and g_fightlock are listed as 0, but the default
// mode lgduel presets both to 1, so their effective default is 1 until the mode changes.
constexpr std::string_view full_listing =
    "cvar g_mode lgduel \"the mode\"\n"
    "cvar g_vampiric 0 \"heal on hit\"\n"
    "cvar g_fightlock 0 \"lock fights\"\n"
    "cvar net_port 27950 \"the udp port\"\n"
    "cvar net_fakelag 0 \"\"\n"
    "cvar pmove_gravity 800 \"fall speed\"\n"
    "cvar sv_hostname \"varlo server\" \"the name\"\n"
    "cvar sv_maxclients 8 \"most players\"\n"
    "cvar sv_maxspectators 8 \"most spectators\"\n"
    "cvar sv_netmode 0 \"netmode\"\n"
    "cvar sv_public 1 \"listed\"\n"
    "cvar sv_rankedkey \"\" \"the ranked key\"\n"
    "cvar sv_tickrate 250 \"ticks\"\n"
    "cvar cl_other x \"other things\"\n"
    "mode lgduel g_vampiric 1 g_fightlock 1\n"
    "mode practice g_vampiric 0 g_fightlock 0\n"
    "map square\n"
    "map aggressor\n";

class SettingsForm : public ::testing::Test {
protected:
    // The display has the same size as the window in frame(), so the form's window covers it.
    SettingsForm() : driver_(1280, 2400), info_(parse_server_info(full_listing)) {}

    // One frame of the form, every text shown as it is; the texts drawn in
    // letters (a masked field's text is drawn in the toolkit's password
    // font, every glyph an asterisk: those go to `masked`).
    std::vector<std::string> frame() {
        std::vector<std::string> drawn;
        masked_.clear();
        // The listener captures the local list by reference, so the one set before must be put
        // back before this method returns; a later text would otherwise be added to a list that is
        // gone.
        ui::SubmittedTextListener before = ui::set_submitted_text_listener([&](std::string_view shown) {
            if (ImGui::GetFont() == &ImGui::GetCurrentContext()->InputTextPasswordFont) {
                masked_.emplace_back(shown);
            } else {
                drawn.emplace_back(shown);
            }
        });
        driver_.frame([&](ui::UiContext& context, Instant) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 2400));
            ImGui::Begin("form");
            // A new state with the largest counts in every frame, so no text is held back by the
            // reveal, whatever number of frames has run.
            ui::RevealState reveal;
            reveal.revealed = std::numeric_limits<std::uint64_t>::max();
            reveal.visible = std::numeric_limits<std::uint64_t>::max();
            server_settings_form(context, reveal, settings_, info_);
            ImGui::End();
        });
        ui::set_submitted_text_listener(std::move(before));
        return drawn;
    }

    // The drawn texts are thrown away; masked_ keeps those of the last frame.
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    // Clicks and lets the click land (press, then release).
    void click(std::string_view label) {
        driver_.click(label);
        frames(2);
    }

    // A combo's list is laid out the frame after it opens: its places
    // hold from the frame after that.
    void open_combo(std::string_view label) {
        click(label);
        frames(2);
    }

    void press(ui::Key key) {
        driver_.press(key);
        frames(2);
    }

    bool shows(std::string_view label) { return driver_.shows(label); }
    // A missing label marks the test failed but still gives an empty record, so the caller can go
    // on. That record is static because a reference to it is returned.
    const ui::WidgetRecord& widget(std::string_view label) {
        const ui::WidgetRecord* found = ui::find_widget(driver_.context, label);
        EXPECT_NE(found, nullptr) << label;
        static const ui::WidgetRecord none;
        return found ? *found : none;
    }

    UiDriver driver_;
    std::vector<std::string> masked_;
    ServerInfo info_;
    // Lives across frames. Tests may set it directly, and the next frame draws from it.
    ServerSettings settings_;
};

// Matches a whole drawn text, not a part of one: "heal on hit" is not found in "g_vampiric · heal
// on hit".
bool contains(const std::vector<std::string>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(SettingsForm, OwnRowsInOrderThenClosedSections) {
    const std::vector<std::string> drawn = frame();
    const std::vector<std::string_view> labels{"map",     "mode",      "name",    "port",  "max players",
                                                "max spectators", "tick rate", "netmode", "public", "all settings"};
    // Starts above the window's top edge so that the first row passes too; each later row must lie
    // strictly below the one before it.
    float last_y = -1.0f;
    for (std::string_view label : labels) {
        ASSERT_TRUE(shows(label)) << label;
        EXPECT_GT(widget(label).rect.Min.y, last_y) << label;
        last_y = widget(label).rect.Min.y;
    }
    // Own rows carry the name before the help; the mode's and public's too.
    EXPECT_TRUE(contains(drawn, "net_port · the udp port"));
    EXPECT_TRUE(contains(drawn, "g_mode · the mode"));
    EXPECT_TRUE(contains(drawn, "sv_public · listed"));
    // Sections in order, closed: none of their rows yet.
    last_y = last_y + 1.0f;
    for (std::string_view heading : {"server", "network", "rules", "movement", "other"}) {
        ASSERT_TRUE(shows(heading)) << heading;
        EXPECT_GT(widget(heading).rect.Min.y, last_y) << heading;
        last_y = widget(heading).rect.Min.y;
    }
    EXPECT_FALSE(shows("g_vampiric field"));
    // The label cell is at least 260 points, the field 220.
    EXPECT_GE(widget("net_port field").rect.Min.x - widget("port").rect.Min.x, setting_label_width);
    EXPECT_NEAR(widget("net_port field").rect.GetWidth(), setting_field_width, 0.5f);
    EXPECT_NEAR(widget("map choice").rect.GetWidth(), setting_field_width, 0.5f);
}

TEST_F(SettingsForm, OnlyTheOwnSettingsGiveNoSection) {
    // These eight settings have rows of their own and are not repeated in a section. sv_, net_ and
    // g_ names would otherwise fill server, network and rules, so here those sections are empty
    // and their headings go.
    info_ = parse_server_info(
        "cvar g_mode lgduel h\ncvar sv_hostname x h\ncvar net_port 1 h\ncvar sv_maxclients 8 h\n"
        "cvar sv_maxspectators 8 h\ncvar sv_tickrate 250 h\ncvar sv_netmode 0 h\ncvar sv_public 1 h\nmap square\n");
    frame();
    EXPECT_TRUE(shows("all settings"));
    EXPECT_TRUE(shows("public"));
    for (std::string_view heading : {"server", "network", "rules", "movement", "other"})
        EXPECT_FALSE(shows(heading)) << heading;
    // Without g_mode listed there is no mode row.
    info_ = parse_server_info("cvar sv_hostname x h\nmap square\n");
    frame();
    EXPECT_FALSE(shows("mode"));
    EXPECT_TRUE(shows("name"));
}

TEST_F(SettingsForm, SectionRowsShowTheHelpAloneAndCountChanges) {
    frame();
    click("rules");
    std::vector<std::string> drawn = frame();
    ASSERT_TRUE(shows("g_vampiric field"));
    EXPECT_TRUE(contains(drawn, "heal on hit"));
    EXPECT_FALSE(contains(drawn, "g_vampiric · heal on hit"));
    // Under lgduel both defaults are 1, so 5 and 0 both count as changed, although 0 is what the
    // listing gives for g_fightlock. Resetting g_vampiric removes its entry and the count falls
    // from 2 to 1.
    settings_.changed = {{"g_vampiric", "5"}, {"g_fightlock", "0"}};
    frame();
    // The section stays open under its new heading.
    EXPECT_TRUE(shows("rules (2 changed)"));
    EXPECT_TRUE(shows("g_vampiric *"));
    EXPECT_TRUE(shows("g_vampiric field"));
    click("g_vampiric reset");
    frame();
    EXPECT_EQ(settings_.changed, (std::map<std::string, std::string>{{"g_fightlock", "0"}}));
    EXPECT_TRUE(shows("rules (1 changed)"));
    EXPECT_TRUE(shows("g_vampiric"));
    EXPECT_FALSE(shows("g_vampiric reset"));
}

TEST_F(SettingsForm, ADoubleQuoteTypedNeverShows) {
    frame();
    click("sv_hostname field");
    // The quote is cleaned away, which leaves "varlo server", the default, so no entry is stored.
    driver_.type("\"");
    frames(2);
    EXPECT_TRUE(settings_.changed.empty());
    driver_.type("a\"b");
    // Two frames after typing, and only the second one's texts are checked, once the field has
    // taken the input.
    const std::vector<std::string> drawn = [&] {
        frame();
        return frame();
    }();
    EXPECT_EQ(settings_.changed.at("sv_hostname"), "varlo serverab");
    EXPECT_TRUE(contains(drawn, "varlo serverab"));
    for (const std::string& text : drawn) EXPECT_EQ(text.find('"'), std::string::npos) << text;
}

TEST_F(SettingsForm, AClearedPortIsStoredMarkedAndResettable) {
    frame();
    click("net_port field");
    // One press for each digit of 27950. The empty text differs from the default, so it is stored
    // as an empty value, not treated as no change.
    for (int i = 0; i < 5; ++i) press(ui::Key::Backspace);
    EXPECT_EQ(settings_.changed, (std::map<std::string, std::string>{{"net_port", ""}}));
    frame();
    ASSERT_TRUE(shows("port *"));
    // The pointer has to rest on the reset button before its hint is drawn, so the hint is looked
    // for in the second frame.
    driver_.point_at(widget("net_port reset").rect.GetCenter());
    frame();
    EXPECT_TRUE(contains(frame(), "back to 27950"));
    // Typing the default back takes the mark away.
    click("net_port field");
    driver_.type("27950");
    frames(2);
    EXPECT_TRUE(settings_.changed.empty());
    EXPECT_TRUE(shows("port"));
    EXPECT_FALSE(shows("port *"));
    EXPECT_FALSE(shows("net_port reset"));
}

TEST_F(SettingsForm, ChoosingAModeChangesTheRulesDefaults) {
    frame();
    click("rules");
    open_combo("mode choice");
    ASSERT_TRUE(shows("practice"));
    click("practice");
    // Only the mode is stored. g_vampiric has no entry, so its value follows the preset from 1 to
    // 0 and its row stays unmarked.
    EXPECT_EQ(settings_.changed, (std::map<std::string, std::string>{{"g_mode", "practice"}}));
    const std::vector<std::string> drawn = frame();
    EXPECT_TRUE(shows("g_vampiric"));
    EXPECT_FALSE(shows("g_vampiric *"));
    EXPECT_TRUE(contains(drawn, "practice"));
    // Back to the listed default leaves no entry.
    open_combo("mode choice");
    click("lgduel");
    EXPECT_TRUE(settings_.changed.empty());
}

TEST_F(SettingsForm, TheMapComboSetsTheMap) {
    settings_.map = "square";
    frame();
    open_combo("map choice");
    ASSERT_TRUE(shows("aggressor"));
    click("aggressor");
    EXPECT_EQ(settings_.map, "aggressor");
    // The map is a field of its own in the model, so choosing one adds no changed setting.
    EXPECT_TRUE(settings_.changed.empty());
}

TEST_F(SettingsForm, PublicIsOffOnlyForZero) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> after_toggle;  // none: no entry
    };
    // Zero counts as off even with spaces around it, while empty text and "yes" count as on.
    // Ticking gives 1, the listed default, so the entry goes; clearing stores 0.
    const Case cases[] = {
        {" 0 ", std::nullopt},  // off: a click ticks it, which is the default
        {"0", std::nullopt},
        {std::nullopt, "0"},    // the default 1: ticked, a click clears it
        {"", "0"},
        {"yes", "0"},
    };
    for (const Case& c : cases) {
        settings_.changed.clear();
        if (c.stored) settings_.changed["sv_public"] = *c.stored;
        // Draws the box from this case's value before the click, since the cases share one form.
        frame();
        click("public box");
        const auto stored = settings_.changed.find("sv_public");
        if (c.after_toggle) {
            ASSERT_NE(stored, settings_.changed.end()) << c.stored.value_or("(none)");
            EXPECT_EQ(stored->second, *c.after_toggle);
        } else {
            EXPECT_EQ(stored, settings_.changed.end()) << c.stored.value_or("(none)");
        }
    }
}

TEST_F(SettingsForm, ASecretIsNeverShown) {
    settings_.changed = {{"sv_rankedkey", "hunter2"}};
    frame();
    // The value was stored before the first frame, so the closed section already carries its count
    // in the heading.
    click("server (1 changed)");
    ASSERT_TRUE(shows("sv_rankedkey *"));
    driver_.point_at(widget("sv_rankedkey reset").rect.GetCenter());
    frame();
    std::vector<std::string> drawn = frame();
    // Unlike the port's hint, this one names no value.
    EXPECT_TRUE(contains(drawn, "back to the default"));
    click("sv_rankedkey field");
    driver_.type("x");
    frame();
    drawn = frame();
    EXPECT_EQ(settings_.changed.at("sv_rankedkey"), "hunter2x");
    // Looks for the old value inside longer texts too, so "hunter2x" drawn in letters would also
    // fail.
    for (const std::string& text : drawn) EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    // Shows that the field really was drawn with its new text, so the check above doesn't pass
    // merely because nothing was there.
    EXPECT_TRUE(contains(masked_, "hunter2x"));
}

}  // namespace
}  // namespace varlo
