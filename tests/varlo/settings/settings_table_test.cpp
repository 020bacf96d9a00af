// The settings table against the catalogue written out by hand, part by part
// and record by record, in the words a player-facing listing uses; the
// counts; and that the client registers every cvar the table names.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_slots.hpp"
#include "common/cvar.hpp"
#include "server/sim/game_cvars.hpp"
#include "varlo/main/client_commands.hpp"
#include "varlo/settings/setting_lookup.hpp"
#include "varlo/settings/settings_table.hpp"

namespace varlo {
namespace {

// Turns a hand-kept listing of settings into values and holds the settings table against it, then
// checks the lookups by cvar name and the client's registrations. The listing is cut into entries
// by split, and kind_of_listing reads each entry's words into a SettingKind, so the first test can
// walk listing and table side by side with one running index. Totals per kind and per part are
// fixed numbers, so a new or moved setting means changing the listing, its part's count and those
// totals together. The last test fills a Console with the client's and the game's cvars and looks
// each record up there.
struct PartListing {
    std::string_view title;
    // Kept beside the text on purpose: a lost "; " would join two entries, and the count fails at
    // that part before the entries after it are compared one place off.
    std::size_t count;
    // Entries stand in table order and are parted by "; ", with no separator after the last one,
    // because split would turn that into an extra empty entry.
    std::string_view records;
};

// One entry per part: the cvar in backquotes, then "on/off", "text",
// "integer LO to HI", "number LO to HI" or "choice" with its quoted words.
const std::vector<PartListing> listing = {
    {"visuals", 28,
     "`cg_fov` integer 60 to 150; `cg_thirdperson` on/off; `cg_beams` on/off; `cg_drawgun` on/off; `cg_muzzleflash` "
     "on/off; `cg_gunx` number -30 to 60; `cg_guny` number -30 to 60; `cg_gunz` number -30 to 30; `cg_darkbodies` "
     "number 0 to 1; `cg_outline` on/off; `cg_outlinewidth` number 0.5 to 10; `cg_shadows` on/off; `cg_shadowalpha` "
     "number 0 to 1; `cg_shadowscale` number 0.1 to 4; `cg_shadowimage` text; `cg_font` text; `cg_hiteffect` on/off; "
     "`cg_hiteffectcolor` text; `cg_hiteffectparticles` integer 0 to 32; `cg_hiteffectsize` number 0.5 to 16; "
     "`cg_hiteffecttime` integer 0 to 2000; `cg_drawhitboxes` on/off; `cg_hitboxcolor` text; `cg_hitboxalpha` number "
     "0 to 1; `cg_hitboxthickness` number 0.5 to 8; `cg_hitboxplayers` choice \"others\", \"self\", \"all\"; "
     "`cg_hitboxcollision` on/off; `cg_hitboxcollisioncolor` text"},
    {"models", 11,
     "`cg_enemymodel` text; `cg_ownmodel` text; `cg_lgmodel` text; `cg_lgflash` text; `cg_playerlean` number 0 to 1; "
     "`cg_swingspeed` number 0.01 to 1; `cg_forcemodel` text; `cg_enemybright` on/off; `cg_enemyheadcolor` text; "
     "`cg_enemyuppercolor` text; `cg_enemylowercolor` text"},
    {"hud & crosshair", 28,
     "`cg_crosshairimage` text; `cg_crosshairsize` number 4 to 256; `cg_crosshaircolor` text; `cg_crosshairalpha` "
     "number 0 to 1; `cg_crosshairhitstyle` integer 0 to 8; `cg_crosshairhitcolor` text; `cg_crosshairhittime` integer "
     "0 to 1000; `cg_damagenumbers` integer 0 to 2; `cg_drawaccuracy` on/off; `cg_drawfight` on/off; `cg_drawfps` "
     "on/off; `cg_drawfpslows` on/off; `cg_drawframetimes` on/off; `cg_drawinput` on/off; `cg_drawping` on/off; "
     "`cg_speedometer` on/off; `cg_strafehelper` on/off; `cg_healthbar` on/off; `cg_hitdenied` on/off; `cg_fragfeed` "
     "on/off; `cg_fightresulttime` number 0 to 10; `cg_chattime` integer 0 to 60; `cg_playername` integer 0 to 3; "
     "`cg_playerhealth` integer 0 to 3; `cg_playeraccuracy` integer 0 to 3; `cg_demohud` on/off; `cl_overlay` on/off; "
     "`net_graph` on/off"},
    {"sounds", 9,
     "`s_volume` number 0 to 1; `s_hitvolume` number 0 to 1; `cg_hitsound` integer 0 to 3; `cg_hitsoundfile` text; "
     "`voice_enable` on/off; `voice_volume` number 0 to 1; `voice_micgain` number 0 to 8; `voice_noisesuppression` "
     "on/off; `voice_loopback` on/off"},
    {"graphics", 10,
     "`r_windowmode` choice \"borderless\", \"fullscreen\", \"windowed\"; `r_resolution` text; `r_vertexlight` on/off; "
     "`r_floortexture` text; `r_walltexture` text; `r_texturescale` number 16 to 1024; `r_sky` text; `r_floortint` "
     "text; `r_walltint` text; `r_skytint` text"},
    {"menu", 4, "`cl_menuspeed` number 0 to 3; `cl_menudecode` on/off; `cl_menubeam` on/off; `cl_menuglow` on/off"},
    {"mouse & controls", 4,
     "`m_cm360` number 1 to 200; `m_dpi` integer 100 to 32000; `m_privatesens` on/off; `cl_wheel` choice \"weapon\", "
     "\"jump\""},
    {"network", 5,
     "`cl_antilag` integer -1 to 1000; `cl_cmdrate` integer 30 to 1000; `cl_interp` integer 0 to 200; `cl_timenudge` "
     "integer -100 to 100; `cl_backend` text"},
    {"misc", 5,
     "`name` text; `cl_competitive` on/off; `cl_replays` on/off; `cl_replaybuffer` number 0 to 60; `cl_autorecord` "
     "on/off"},
    {"game rules (offline only)", 36,
     "`g_mode` choice \"lgduel\", \"practice\"; `timescale` number 0.1 to 1; `g_maxhealth` integer 1 to 1000; "
     "`g_damage_lg` integer 0 to 100; `g_range_lg` integer 0 to 8192; `g_vampiric` number 0 to 1; `g_fightlock` "
     "on/off; `g_lock_time` number 0 to 30; `g_lock_hide_dist` integer 0 to 4096; `g_forcerespawn` number 0 to 60; "
     "`g_respawndelay` integer 0 to 10000; `g_speed` integer 0 to 1000; `g_speed_knife` integer 0 to 1000; "
     "`g_gravity` integer 0 to 2000; `g_knife` on/off; `g_knife_combo_time` integer 0 to 5000; `g_damage_knife_slash` "
     "integer 0 to 500; `g_damage_knife_slash2` integer 0 to 500; `g_damage_knife_slash_back` integer 0 to 500; "
     "`g_damage_knife_stab` integer 0 to 500; `g_damage_knife_stab_back` integer 0 to 500; `g_range_knife_slash` "
     "integer 0 to 512; `g_range_knife_stab` integer 0 to 512; `weapon_reload_lg` integer 0 to 5000; "
     "`weapon_raisetime_lg` integer 0 to 5000; `weapon_droptime_lg` integer 0 to 5000; `weapon_raisetime_knife` "
     "integer 0 to 5000; `weapon_droptime_knife` integer 0 to 5000; `weapon_reload_knife_slash` integer 0 to 5000; "
     "`weapon_reload_knife_miss` integer 0 to 5000; `weapon_reload_knife_stab` integer 0 to 5000; `sv_tickrate` "
     "integer 1 to 1000; `sv_netmode` choice \"q3\", \"source\"; `sv_antilag_maxms` integer 0 to 1000; `sv_maxunlag` "
     "integer 0 to 5000; `sv_ranked` on/off"},
    {"movement (offline only)", 28,
     "`pmove_walkaccel` number 0 to 100; `pmove_walkfriction` number 0 to 20; `pmove_airaccel` number 0 to 100; "
     "`pmove_airsteps` on/off; `pmove_autohop` on/off; `pmove_jumpvelocity` number 0 to 1000; `pmove_chainjump` "
     "on/off; `pmove_chainjumpvelocity` number 0 to 1000; `pmove_jumptimedeltamin` integer 0 to 2000; "
     "`pmove_jumpvelocitytimethreshold` integer 0 to 2000; `pmove_crouchspeed` number 0 to 1000; `pmove_crouchslide` "
     "on/off; `pmove_crouchslidefriction` number 0 to 20; `pmove_crouchslidetime` integer 0 to 10000; "
     "`pmove_crouchstepjump` on/off; `pmove_stepheight` number 0 to 64; `pmove_stepjump` on/off; "
     "`pmove_stepjumpvelocity` number 0 to 500; `pmove_knifecsgo` on/off; `pmove_knifeaccel` number 0 to 100; "
     "`pmove_knifeairaccel` number 0 to 100; `pmove_knifeairwishspeed` number 0 to 500; `pmove_knifefriction` number "
     "0 to 20; `pmove_knifestopspeed` number 0 to 500; `pmove_knifecrouchscale` number 0 to 1; "
     "`pmove_knifejumpvelocity` number 0 to 1000; `pmove_knifejumpbuffer` integer 0 to 500; `pmove_knifeedgebug` "
     "number 0 to 100"},
    {"testing", 4,
     "`net_fakelag` integer 0 to 1000; `net_fakejitter` integer 0 to 500; `net_fakeloss` number 0 to 100; "
     "`in_debugmouse` on/off"},
};

// Cuts text at each separator and returns owned copies, so the pieces outlive a temporary passed
// as text. Text without the separator comes back as one piece, and empty text as one empty piece.
// The separator must not be empty: it would match at start again and again and the loop would not
// end.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        // For the last piece at is npos, so at - start is a huge length, which substr cuts down to
        // what is left. With "60 to 150" and " to " the first round takes 0 to 2 and start becomes
        // 6, and the second takes the rest, "150".
        pieces.emplace_back(text.substr(start, at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + separator.size();
    }
}

// The listing's words for a kind, read back into a SettingKind. Decimal
// bounds go through strtof, which gives the nearest float of the decimals.
SettingKind kind_of_listing(const std::string& words, std::vector<std::vector<std::string>>& choice_store) {
    if (words == "on/off") return setting_kind::Toggle{};
    if (words == "text") return setting_kind::Text{};
    // The Choice that goes back carries no words. They are stored in choice_store instead, one
    // list per call, and the caller compares them with the record's words as plain text.
    if (words.starts_with("choice ")) {
        std::vector<std::string> choices;
        // Seven characters are "choice " with its blank. Each piece still has its quotes, so the
        // first and last characters are dropped: "jump" with quotes is 6 long, and 4 characters
        // from position 1 give the bare word.
        for (std::string word : split(words.substr(7), ", ")) choices.push_back(word.substr(1, word.size() - 2));
        choice_store.push_back(std::move(choices));
        return setting_kind::Choice{};  // the words are compared apart
    }
    // What is left is a range, with the kind before the first blank and the bounds after it.
    // "integer -1 to 1000" has its blank at 7, so "-1 to 1000" is split into "-1" and "1000", and
    // the minus sign stays with its number.
    const std::size_t blank = words.find(' ');
    const std::vector<std::string> bounds = split(words.substr(blank + 1), " to ");
    // An EXPECT because the ASSERT macros of GoogleTest return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(bounds.size(), 2u) << words;
    if (words.starts_with("integer ")) {
        return setting_kind::IntRange{std::atoi(bounds[0].c_str()), std::atoi(bounds[1].c_str())};
    }
    // Anything that was not on/off, text, choice or integer has to be a number range. A misspelled
    // kind is reported here with its words and is then still read as one.
    EXPECT_TRUE(words.starts_with("number ")) << words;
    return setting_kind::FloatRange{std::strtof(bounds[0].c_str(), nullptr), std::strtof(bounds[1].c_str(), nullptr)};
}

// Walks the listing part by part while index runs on through the whole table, so the order of the
// parts and the order inside each part are both checked. A record put in the wrong place fails at
// its own position and at those it has shifted.
TEST(SettingsTable, EveryRecordAsListedInPartOrder) {
    const auto& table = settings_table();
    std::size_t index = 0;
    for (const PartListing& part : listing) {
        const std::vector<std::string> entries = split(part.records, "; ");
        ASSERT_EQ(entries.size(), part.count) << part.title;
        for (const std::string& entry : entries) {
            // Must stop the test when the table is shorter than the listing, because the next line
            // reads table[index].
            ASSERT_LT(index, table.size());
            const SettingInfo& record = table[index++];
            // The search starts at 1 to pass the opening backquote. For `m_dpi` the closing one is
            // at 6, so the name is the 5 characters from 1, and close + 2 steps over the backquote
            // and the blank to the word "integer".
            const std::size_t close = entry.find('`', 1);
            const std::string name = entry.substr(1, close - 1);
            std::vector<std::vector<std::string>> choices;
            const SettingKind kind = kind_of_listing(entry.substr(close + 2), choices);
            EXPECT_EQ(record.name, name);
            EXPECT_EQ(record.part, part.title) << name;
            // Compares only which alternative the variant holds, and stops on a difference. Past
            // this line a Choice in the record means a Choice in the listing, so choices has the
            // one entry that at(0) reads.
            ASSERT_EQ(record.kind.index(), kind.index()) << name;
            if (const auto* choice = std::get_if<setting_kind::Choice>(&record.kind)) {
                EXPECT_EQ(std::vector<std::string>(choice->words.begin(), choice->words.end()), choices.at(0)) << name;
            } else {
                // Covers toggles, texts and both ranges, bounds included. Float bounds can be
                // compared exactly, since the listing's decimals were read straight into floats
                // and not worked out in double first.
                EXPECT_EQ(record.kind, kind) << name;
            }
        }
    }
    // A table longer than the listing leaves records that the loop did not reach, and only this
    // comparison notices them.
    EXPECT_EQ(index, table.size());
}

// Totals that do not depend on the listing's text, so a mistake made alike in the table and in the
// listing's entries can still show up here.
TEST(SettingsTable, CountsPartsAndUniqueNames) {
    std::array<std::size_t, 5> per_kind{};
    std::set<std::string_view> names;
    std::set<std::string_view> sound_names;
    for (const audio::SoundSlot& slot : audio::sound_slots()) {
        // The slots' cvars are gathered first because the records are checked against them below.
        // Their settings are not rows of the table: setting_of_cvar still gives a record for
        // snd_hit0, as the lookup test shows.
        sound_names.insert({slot.file_cvar, slot.volume_cvar, slot.mute_cvar});
    }
    for (const SettingInfo& record : settings_table()) {
        // Counts by the variant's index, so the array below follows the order of the alternatives
        // in SettingKind. The at call throws if a sixth kind is added without widening the array.
        ++per_kind.at(record.kind.index());
        // Inserting into a set gives false for a name already there, which makes a setting listed
        // twice fail with its name.
        EXPECT_TRUE(names.insert(record.name).second) << record.name;
        EXPECT_FALSE(sound_names.contains(record.name)) << record.name;
        EXPECT_NE(std::find(setting_parts.begin(), setting_parts.end(), record.part), setting_parts.end());
    }
    EXPECT_EQ(names.size(), 172u);
    // In order: 47 toggles, 49 integer ranges, 45 number ranges, 5 choices and 26 texts, which add
    // up to the 172 names above. Reordering the alternatives of SettingKind changes this line even
    // if no setting changes.
    EXPECT_EQ(per_kind, (std::array<std::size_t, 5>{47, 49, 45, 5, 26}));
    // Three names per slot, so 102 different names fit 34 slots that share none. A name used by
    // two slots would make the set smaller.
    EXPECT_EQ(sound_names.size(), 102u);

    std::vector<std::size_t> per_part;
    for (std::string_view title : setting_parts) {
        per_part.push_back(static_cast<std::size_t>(
            std::ranges::count_if(settings_table(), [&](const SettingInfo& record) { return record.part == title; })));
    }
    // One count per title in the order of setting_parts, which is also the order of the listing,
    // adding up to 172. The cast above is needed because count_if gives a signed count.
    EXPECT_EQ(per_part, (std::vector<std::size_t>{28, 11, 28, 9, 10, 4, 4, 5, 5, 36, 28, 4}));
}

TEST(SettingsTable, PartTitlesAndConfigPartKeywords) {
    EXPECT_EQ(std::vector<std::string_view>(setting_parts.begin(), setting_parts.end()),
              (std::vector<std::string_view>{"visuals", "models", "hud & crosshair", "sounds", "graphics", "menu",
                                             "mouse & controls", "network", "misc", "game rules (offline only)",
                                             "movement (offline only)", "testing"}));
    // Each config part is joined into one "keyword=title" string, so a failure prints readable
    // pairs. Keyword and title differ for two parts: hud stands for "hud & crosshair" and controls
    // for "mouse & controls". The two offline parts and testing have no keyword here.
    std::vector<std::string> pairs;
    for (const ConfigPart& part : config_parts)
        pairs.push_back(std::string(part.keyword) + "=" + std::string(part.title));
    EXPECT_EQ(pairs, (std::vector<std::string>{"visuals=visuals", "models=models", "hud=hud & crosshair",
                                               "sounds=sounds", "graphics=graphics", "menu=menu",
                                               "controls=mouse & controls", "network=network", "misc=misc"}));
}

using setting_kind::FloatRange;
using setting_kind::IntRange;
using setting_kind::Text;
using setting_kind::Toggle;

// The expected words for the g_mode case, in the order the listing gives them. At namespace scope
// the array outlives the cases that refer to it.
constexpr std::string_view mode_words[] = {"lgduel", "practice"};

struct LookupCase {
    std::string_view name;
    // Empty when the name has no setting. This is independent of config_part: CG_FOV has a part
    // but no record, and in_debugmouse a record but no part.
    std::optional<SettingInfo> record;
    std::optional<std::string_view> config_part;
};

// Shows where the two lookups differ. A setting is found by its exact spelling only, while the
// config part is found in capitals too. Sound cvars get their kind from their place in the slot:
// the file is a text, the volume a number from 0 to 1, the mute a toggle. The ending alone is not
// enough, since snd_nosuch_vol finds nothing. Offline and testing settings have a record but no
// config part.
TEST(SettingLookup, RecordsAndConfigParts) {
    const std::vector<LookupCase> cases = {
        {"cg_fov", SettingInfo{"cg_fov", "visuals", IntRange{60, 150}}, "visuals"},
        {"CG_FOV", std::nullopt, "visuals"},
        {"cg_shadowscale", SettingInfo{"cg_shadowscale", "visuals", FloatRange{0.1f, 4.0f}}, "visuals"},
        {"cg_swingspeed", SettingInfo{"cg_swingspeed", "models", FloatRange{0.01f, 1.0f}}, "models"},
        {"cl_antilag", SettingInfo{"cl_antilag", "network", IntRange{-1, 1000}}, "network"},
        {"m_dpi", SettingInfo{"m_dpi", "mouse & controls", IntRange{100, 32000}}, "mouse & controls"},
        {"name", SettingInfo{"name", "misc", Text{}}, "misc"},
        {"in_debugmouse", SettingInfo{"in_debugmouse", "testing", Toggle{}}, std::nullopt},
        {"snd_hit0", SettingInfo{"snd_hit0", "sounds", Text{}}, "sounds"},
        {"snd_hit0_vol", SettingInfo{"snd_hit0_vol", "sounds", FloatRange{0.0f, 1.0f}}, "sounds"},
        {"snd_chat_mute", SettingInfo{"snd_chat_mute", "sounds", Toggle{}}, "sounds"},
        {"SND_CHAT_MUTE", std::nullopt, "sounds"},
        {"snd_chat_vol", SettingInfo{"snd_chat_vol", "sounds", FloatRange{0.0f, 1.0f}}, "sounds"},
        {"g_mode", SettingInfo{"g_mode", "game rules (offline only)", setting_kind::Choice{mode_words}}, std::nullopt},
        {"net_fakelag", SettingInfo{"net_fakelag", "testing", IntRange{0, 1000}}, std::nullopt},
        {"pmove_stepheight", SettingInfo{"pmove_stepheight", "movement (offline only)", FloatRange{0.0f, 64.0f}},
         std::nullopt},
        {"bind", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"snd_nosuch_vol", std::nullopt, std::nullopt},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(setting_of_cvar(c.name), c.record) << c.name;
        EXPECT_EQ(config_part_of_cvar(c.name), c.config_part) << c.name;
    }
    // The bounds are the nearest floats of the decimals, not rounded further.
    EXPECT_EQ(std::get<FloatRange>(setting_of_cvar("cg_shadowscale")->kind).lo, 0.1f);
    // The float nearest to 0.1 is about 0.1000000015 when widened to double, so it differs from
    // the double 0.1. Comparing a bound with a decimal needs the f suffix, as in the line before.
    EXPECT_NE(std::get<FloatRange>(setting_of_cvar("cg_shadowscale")->kind).lo, 0.1);
}

TEST(SettingLookup, ConfigPartTitlesAreExact) {
    for (const std::string_view title : setting_parts) {
        // The three parts that config_parts leaves out, written here by title, so a renamed part
        // has to be changed in this test too.
        const bool saved =
            title != "game rules (offline only)" && title != "movement (offline only)" && title != "testing";
        EXPECT_EQ(is_config_part(title), saved) << title;
    }
    // Near misses, one for each way to be inexact: a capital letter, the settings screen's "other"
    // group, an empty title, two keywords used as titles, and a trailing blank.
    for (const std::string_view other : {"Visuals", "other", "", "hud", "controls", "visuals "}) {
        EXPECT_FALSE(is_config_part(other)) << other;
    }
}

// Every record names a cvar the client registers at start-up (its own
// vocabulary, then the local game's cvars); the registered client cvars
// without a record show under "other" on the settings screen, listed here
// so a new cvar that players should change is noticed.
TEST(SettingsTable, EveryRecordIsARegisteredCvar) {
    // The path is one that should not exist, so the outcome does not hang on config files of the
    // machine that runs the test.
    Console console("/nonexistent/cfg");
    (void)register_client_vocabulary(console);
    (void)register_game_cvars(console);
    for (const SettingInfo& record : settings_table()) {
        const std::optional<CvarHandle> handle = find_cvar(console, record.name);
        // Stops the test because the handle is dereferenced right after, with the name in the
        // message to show which record is at fault.
        ASSERT_TRUE(handle) << record.name << " is not registered";
        // Being found is not enough, since a console entry can also be unregistered, and the loop
        // further down skips such entries.
        EXPECT_TRUE(console[*handle].registered) << record.name;
        EXPECT_EQ(console[*handle].name, record.name);
    }
    // The table test keeps these names out of the table, so the loop above does not reach them and
    // they are looked up on their own.
    for (const audio::SoundSlot& slot : audio::sound_slots()) {
        for (std::string_view name : {slot.file_cvar, slot.volume_cvar, slot.mute_cvar}) {
            EXPECT_TRUE(find_cvar(console, name)) << name;
        }
    }
    std::string without_record;
    std::size_t registered = 0;
    for (const Cvar* cvar : sorted_cvars(console)) {
        if (!cvar->registered) continue;
        ++registered;
        // Asks the lookup and not the table, so that the sound cvars count as having a record and
        // stay out of the printed line.
        if (!setting_of_cvar(cvar->name)) without_record += " " + cvar->name;
    }
    // A lower bound, because cvars without a record are allowed: 172 records and 102 sound names
    // ask for at least 274 registered cvars.
    EXPECT_GE(registered, settings_table().size() + 3 * audio::sound_slot_count);
    // Printed and not asserted: a new cvar without a record shows up in the test output but does
    // not fail the test.
    std::printf("%zu registered cvars; without a setting record:%s\n", registered, without_record.c_str());
}

}  // namespace
}  // namespace varlo
