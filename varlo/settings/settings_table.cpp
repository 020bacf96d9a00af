/*
 * Holds the fixed records that give a cvar its part, its kind of editor and the limits of its
 * number. setting_of_cvar walks them from the start, and the screen takes the heading, the editor
 * and the grey hint of a row from the record it finds. The part also decides whether
 * config_part_of_cvar reports the cvar as belonging to a config, so moving a record to another
 * part can change more than its place on the page.
 */
#include "varlo/settings/settings_table.hpp"

namespace varlo {

namespace {

using setting_kind::Choice;
using setting_kind::FloatRange;
using setting_kind::IntRange;
using setting_kind::Text;
using setting_kind::Toggle;

// These titles are matched by their text, not by identity. settings_parts collects the cvars whose
// title equals an entry of setting_parts, and is_config_part compares with the config parts the
// same way. A spelling that differs by one letter or space would take the whole part off the
// screen, so a title has to be changed in all these places together.
constexpr std::string_view visuals = "visuals";
constexpr std::string_view models = "models";
constexpr std::string_view hud = "hud & crosshair";
// The cvars of the sound slots have no rows here; setting_of_cvar makes their records and takes
// the title from setting_parts[3]. They share a heading with the rows below only while both texts
// are equal.
constexpr std::string_view sounds = "sounds";
constexpr std::string_view graphics = "graphics";
constexpr std::string_view menu = "menu";
constexpr std::string_view controls = "mouse & controls";
constexpr std::string_view network = "network";
constexpr std::string_view misc = "misc";
// The words in brackets belong to the title itself, so they show on the side list's button and in
// the heading, and they take part in each comparison.
constexpr std::string_view rules = "game rules (offline only)";
constexpr std::string_view movement = "movement (offline only)";
// The title also feeds the ids of the page: this one gives the jump id "testing" and the table id
// "settings grid testing". Two parts with one title would share both.
constexpr std::string_view testing = "testing";

// The order here is the order of the drop-down entries and of the hint, which reads "others / self
// / all". The words are also the values: choosing the second one queues set cg_hitboxplayers
// "self", so rewording an entry changes what the cvar is set to.
constexpr std::string_view hitbox_players_words[] = {"others", "self", "all"};
constexpr std::string_view window_mode_words[] = {"borderless", "fullscreen", "windowed"};
constexpr std::string_view wheel_words[] = {"weapon", "jump"};
constexpr std::string_view mode_words[] = {"lgduel", "practice"};
// The entry shown as selected is found by exact comparison, letter case included. A cvar holding
// "Q3" would show that text in the closed box, with neither entry selected.
constexpr std::string_view netmode_words[] = {"q3", "source"};

// The array's length is setting_count, so a new row needs that number raised too, or it does not
// compile. Names must be written in lower case, as the lookup compares exactly, and the first of
// two equal names wins. Row order does not reach the screen, where cvars are sorted by name. The
// limits shape the editors: cg_fov holding "200" starts at 150, and cg_hitboxthickness, 0.5 to 8,
// moves 7.5 / 200 = 0.0375 per point dragged.
constexpr std::array<SettingInfo, setting_count> table{{
    // visuals
    {"cg_fov", visuals, IntRange{60, 150}},
    {"cg_thirdperson", visuals, Toggle{}},
    {"cg_beams", visuals, Toggle{}},
    {"cg_drawgun", visuals, Toggle{}},
    {"cg_muzzleflash", visuals, Toggle{}},
    {"cg_gunx", visuals, FloatRange{-30.0f, 60.0f}},
    {"cg_guny", visuals, FloatRange{-30.0f, 60.0f}},
    {"cg_gunz", visuals, FloatRange{-30.0f, 30.0f}},
    {"cg_darkbodies", visuals, FloatRange{0.0f, 1.0f}},
    {"cg_outline", visuals, Toggle{}},
    {"cg_outlinewidth", visuals, FloatRange{0.5f, 10.0f}},
    {"cg_shadows", visuals, Toggle{}},
    {"cg_shadowalpha", visuals, FloatRange{0.0f, 1.0f}},
    {"cg_shadowscale", visuals, FloatRange{0.1f, 4.0f}},
    {"cg_shadowimage", visuals, Text{}},
    {"cg_font", visuals, Text{}},
    {"cg_hiteffect", visuals, Toggle{}},
    {"cg_hiteffectcolor", visuals, Text{}},
    {"cg_hiteffectparticles", visuals, IntRange{0, 32}},
    {"cg_hiteffectsize", visuals, FloatRange{0.5f, 16.0f}},
    {"cg_hiteffecttime", visuals, IntRange{0, 2000}},
    {"cg_drawhitboxes", visuals, Toggle{}},
    {"cg_hitboxcolor", visuals, Text{}},
    {"cg_hitboxalpha", visuals, FloatRange{0.0f, 1.0f}},
    {"cg_hitboxthickness", visuals, FloatRange{0.5f, 8.0f}},
    {"cg_hitboxplayers", visuals, Choice{hitbox_players_words}},
    {"cg_hitboxcollision", visuals, Toggle{}},
    {"cg_hitboxcollisioncolor", visuals, Text{}},
    // models
    {"cg_enemymodel", models, Text{}},
    {"cg_ownmodel", models, Text{}},
    {"cg_lgmodel", models, Text{}},
    {"cg_lgflash", models, Text{}},
    {"cg_playerlean", models, FloatRange{0.0f, 1.0f}},
    {"cg_swingspeed", models, FloatRange{0.01f, 1.0f}},
    {"cg_forcemodel", models, Text{}},
    {"cg_enemybright", models, Toggle{}},
    {"cg_enemyheadcolor", models, Text{}},
    {"cg_enemyuppercolor", models, Text{}},
    {"cg_enemylowercolor", models, Text{}},
    // hud & crosshair
    {"cg_crosshairimage", hud, Text{}},
    {"cg_crosshairsize", hud, FloatRange{4.0f, 256.0f}},
    {"cg_crosshaircolor", hud, Text{}},
    {"cg_crosshairalpha", hud, FloatRange{0.0f, 1.0f}},
    {"cg_crosshairhitstyle", hud, IntRange{0, 8}},
    {"cg_crosshairhitcolor", hud, Text{}},
    {"cg_crosshairhittime", hud, IntRange{0, 1000}},
    {"cg_damagenumbers", hud, IntRange{0, 2}},
    {"cg_drawaccuracy", hud, Toggle{}},
    {"cg_drawfight", hud, Toggle{}},
    {"cg_drawfps", hud, Toggle{}},
    {"cg_drawfpslows", hud, Toggle{}},
    {"cg_drawframetimes", hud, Toggle{}},
    {"cg_drawinput", hud, Toggle{}},
    {"cg_drawping", hud, Toggle{}},
    {"cg_speedometer", hud, Toggle{}},
    {"cg_strafehelper", hud, Toggle{}},
    {"cg_healthbar", hud, Toggle{}},
    {"cg_hitdenied", hud, Toggle{}},
    {"cg_fragfeed", hud, Toggle{}},
    {"cg_fightresulttime", hud, FloatRange{0.0f, 10.0f}},
    {"cg_chattime", hud, IntRange{0, 60}},
    {"cg_playername", hud, IntRange{0, 3}},
    {"cg_playerhealth", hud, IntRange{0, 3}},
    {"cg_playeraccuracy", hud, IntRange{0, 3}},
    {"cg_demohud", hud, Toggle{}},
    {"cl_overlay", hud, Toggle{}},
    {"net_graph", hud, Toggle{}},
    // sounds
    {"s_volume", sounds, FloatRange{0.0f, 1.0f}},
    {"s_hitvolume", sounds, FloatRange{0.0f, 1.0f}},
    {"cg_hitsound", sounds, IntRange{0, 3}},
    {"cg_hitsoundfile", sounds, Text{}},
    {"voice_enable", sounds, Toggle{}},
    {"voice_volume", sounds, FloatRange{0.0f, 1.0f}},
    {"voice_micgain", sounds, FloatRange{0.0f, 8.0f}},
    {"voice_noisesuppression", sounds, Toggle{}},
    {"voice_loopback", sounds, Toggle{}},
    // graphics
    {"r_windowmode", graphics, Choice{window_mode_words}},
    {"r_resolution", graphics, Text{}},
    {"r_vertexlight", graphics, Toggle{}},
    {"r_floortexture", graphics, Text{}},
    {"r_walltexture", graphics, Text{}},
    {"r_texturescale", graphics, FloatRange{16.0f, 1024.0f}},
    {"r_sky", graphics, Text{}},
    {"r_floortint", graphics, Text{}},
    {"r_walltint", graphics, Text{}},
    {"r_skytint", graphics, Text{}},
    // menu
    {"cl_menuspeed", menu, FloatRange{0.0f, 3.0f}},
    {"cl_menudecode", menu, Toggle{}},
    {"cl_menubeam", menu, Toggle{}},
    {"cl_menuglow", menu, Toggle{}},
    // mouse & controls
    {"m_cm360", controls, FloatRange{1.0f, 200.0f}},
    {"m_dpi", controls, IntRange{100, 32000}},
    {"m_privatesens", controls, Toggle{}},
    {"cl_wheel", controls, Choice{wheel_words}},
    // network
    {"cl_antilag", network, IntRange{-1, 1000}},
    {"cl_cmdrate", network, IntRange{30, 1000}},
    {"cl_interp", network, IntRange{0, 200}},
    {"cl_timenudge", network, IntRange{-100, 100}},
    {"cl_backend", network, Text{}},
    // misc
    {"name", misc, Text{}},
    {"cl_competitive", misc, Toggle{}},
    {"cl_replays", misc, Toggle{}},
    {"cl_replaybuffer", misc, FloatRange{0.0f, 60.0f}},
    {"cl_autorecord", misc, Toggle{}},
    // game rules (offline only)
    {"g_mode", rules, Choice{mode_words}},
    {"timescale", rules, FloatRange{0.1f, 1.0f}},
    {"g_maxhealth", rules, IntRange{1, 1000}},
    {"g_damage_lg", rules, IntRange{0, 100}},
    {"g_range_lg", rules, IntRange{0, 8192}},
    {"g_vampiric", rules, FloatRange{0.0f, 1.0f}},
    {"g_fightlock", rules, Toggle{}},
    {"g_lock_time", rules, FloatRange{0.0f, 30.0f}},
    {"g_lock_hide_dist", rules, IntRange{0, 4096}},
    {"g_forcerespawn", rules, FloatRange{0.0f, 60.0f}},
    {"g_respawndelay", rules, IntRange{0, 10000}},
    {"g_speed", rules, IntRange{0, 1000}},
    {"g_speed_knife", rules, IntRange{0, 1000}},
    {"g_gravity", rules, IntRange{0, 2000}},
    {"g_knife", rules, Toggle{}},
    {"g_knife_combo_time", rules, IntRange{0, 5000}},
    {"g_damage_knife_slash", rules, IntRange{0, 500}},
    {"g_damage_knife_slash2", rules, IntRange{0, 500}},
    {"g_damage_knife_slash_back", rules, IntRange{0, 500}},
    {"g_damage_knife_stab", rules, IntRange{0, 500}},
    {"g_damage_knife_stab_back", rules, IntRange{0, 500}},
    {"g_range_knife_slash", rules, IntRange{0, 512}},
    {"g_range_knife_stab", rules, IntRange{0, 512}},
    {"weapon_reload_lg", rules, IntRange{0, 5000}},
    {"weapon_raisetime_lg", rules, IntRange{0, 5000}},
    {"weapon_droptime_lg", rules, IntRange{0, 5000}},
    {"weapon_raisetime_knife", rules, IntRange{0, 5000}},
    {"weapon_droptime_knife", rules, IntRange{0, 5000}},
    {"weapon_reload_knife_slash", rules, IntRange{0, 5000}},
    {"weapon_reload_knife_miss", rules, IntRange{0, 5000}},
    {"weapon_reload_knife_stab", rules, IntRange{0, 5000}},
    {"sv_tickrate", rules, IntRange{1, 1000}},
    {"sv_netmode", rules, Choice{netmode_words}},
    {"sv_antilag_maxms", rules, IntRange{0, 1000}},
    {"sv_maxunlag", rules, IntRange{0, 5000}},
    {"sv_ranked", rules, Toggle{}},
    // movement (offline only)
    {"pmove_walkaccel", movement, FloatRange{0.0f, 100.0f}},
    {"pmove_walkfriction", movement, FloatRange{0.0f, 20.0f}},
    {"pmove_airaccel", movement, FloatRange{0.0f, 100.0f}},
    {"pmove_airsteps", movement, Toggle{}},
    {"pmove_autohop", movement, Toggle{}},
    {"pmove_jumpvelocity", movement, FloatRange{0.0f, 1000.0f}},
    {"pmove_chainjump", movement, Toggle{}},
    {"pmove_chainjumpvelocity", movement, FloatRange{0.0f, 1000.0f}},
    {"pmove_jumptimedeltamin", movement, IntRange{0, 2000}},
    {"pmove_jumpvelocitytimethreshold", movement, IntRange{0, 2000}},
    {"pmove_crouchspeed", movement, FloatRange{0.0f, 1000.0f}},
    {"pmove_crouchslide", movement, Toggle{}},
    {"pmove_crouchslidefriction", movement, FloatRange{0.0f, 20.0f}},
    {"pmove_crouchslidetime", movement, IntRange{0, 10000}},
    {"pmove_crouchstepjump", movement, Toggle{}},
    {"pmove_stepheight", movement, FloatRange{0.0f, 64.0f}},
    {"pmove_stepjump", movement, Toggle{}},
    {"pmove_stepjumpvelocity", movement, FloatRange{0.0f, 500.0f}},
    {"pmove_knifecsgo", movement, Toggle{}},
    {"pmove_knifeaccel", movement, FloatRange{0.0f, 100.0f}},
    {"pmove_knifeairaccel", movement, FloatRange{0.0f, 100.0f}},
    {"pmove_knifeairwishspeed", movement, FloatRange{0.0f, 500.0f}},
    {"pmove_knifefriction", movement, FloatRange{0.0f, 20.0f}},
    {"pmove_knifestopspeed", movement, FloatRange{0.0f, 500.0f}},
    {"pmove_knifecrouchscale", movement, FloatRange{0.0f, 1.0f}},
    {"pmove_knifejumpvelocity", movement, FloatRange{0.0f, 1000.0f}},
    {"pmove_knifejumpbuffer", movement, IntRange{0, 500}},
    {"pmove_knifeedgebug", movement, FloatRange{0.0f, 100.0f}},
    // testing
    {"net_fakelag", testing, IntRange{0, 1000}},
    {"net_fakejitter", testing, IntRange{0, 500}},
    {"net_fakeloss", testing, FloatRange{0.0f, 100.0f}},
    {"in_debugmouse", testing, Toggle{}},
}};

}  // namespace

// Hands out a reference to constant data that exists for the whole run, so callers may keep
// references to its records, and walking it on each lookup copies nothing.
const std::array<SettingInfo, setting_count>& settings_table() { return table; }

}  // namespace varlo
