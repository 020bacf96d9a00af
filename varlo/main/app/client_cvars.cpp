/*
 * Registers the client's settings with the console from constant tables and overwrites a few
 * game-rule settings for the offline game. A caller names a block, the switch picks that block's
 * tables, and one helper walks them row by row, registering each cvar and writing its handle into
 * the caller's record through a member pointer. Nothing is kept here: the text lives in the
 * tables, the cvars in the console and the handles in the record passed in. Until a block has been
 * registered, the record's fields for it keep their initial 0. The practice values take another
 * path, by name alone, and never touch the record.
 */
#include "varlo/main/app/client_cvars.hpp"

#include <span>
#include <string_view>

#include "audio/sound_slots.hpp"
#include "common/cvar.hpp"
#include "server/backend/backend_address.hpp"

namespace varlo {
namespace {

// One setting as data, so that adding a cvar means adding a row and, if the loop reads it, a field
// in ClientCvars. Rows are filled by position and the first three members have the same type, so a
// default and a help text in swapped places would still compile.
struct ClientCvarRow {
    // The name the console knows the cvar by. Nothing ties it to the member pointer in the same
    // row: a row named cg_gunx that pointed at cg_guny would compile and store its handle in the
    // wrong field. The view does not own its text, which has to be a constant that outlives the
    // table.
    std::string_view name;
    // Text even for numbers, colours and switches: "0.8", "ffffff", "-9". The row carries no type
    // and no range, so a limit such as "0 to 1" stands in the help text only and registration here
    // doesn't enforce it.
    std::string_view default_value;
    // Long texts are split into adjacent literals that the compiler joins without adding anything,
    // so the space between two words has to stand inside one of the pieces, as at the end of
    // "cg_ownmodel win over ".
    std::string_view help;
    // It selects a field of the type, not of one object, so the same constant table can fill
    // whichever ClientCvars the caller passes.
    CvarHandle ClientCvars::*field;  // null for a cvar found by name
};

// A block of one row still has its own table, because s_volume is registered at a different place
// among the commands than the other blocks. The span parameter of register_rows takes the length
// from the array, so no count needs updating when a row is added.
constexpr ClientCvarRow after_weapprev_cvars[] = {
    {"s_volume", "0.8", "sound volume, 0 to 1", &ClientCvars::s_volume},
};

// Rows are registered from top to bottom. The enum in the header describes this block by its first
// and last row, so a new row at either end makes that description out of date.
constexpr ClientCvarRow after_savefight_cvars[] = {
    {"cl_replays", "1", "0 = no replays at all: no buffer, no recording (a little more fps)", &ClientCvars::cl_replays},
    {"cl_replaybuffer", "5", "minutes of play kept in memory for savereplay (f9) and savefight (f10); 0 = off",
     &ClientCvars::cl_replaybuffer},
    {"cg_demohud", "1",
     "watching a demo: 1 = show its name, time and camera at the bottom; 0 = hide them, so it looks like playing",
     &ClientCvars::cg_demohud},
    {"cl_autorecord", "0", "1 = record every match: from joining a server until leaving", &ClientCvars::cl_autorecord},
};

// The default of cl_backend is a named constant from the backend's header, so the address isn't
// repeated here. Special values differ from row to row: cl_interp uses 0 for automatic, while
// cl_antilag needs -1 for "as much as allowed" because its 0 already means none. The default
// cl_cmdrate of 250 comes to one input packet every 4 ms. Going by the help texts, net_fakelag 50
// with net_fakejitter 20 delays a packet by 50 to 70 ms.
constexpr ClientCvarRow after_specview_cvars[] = {
    {"cl_backend", default_master_address, "address of the varlo backend (sign-in)", &ClientCvars::cl_backend},
    {"name", "player", "your name on servers", &ClientCvars::name},
    {"cl_competitive", "0",
     "1 = competitive mode: on ranked servers, fights against other competitive players change your rating",
     &ClientCvars::cl_competitive},
    {"cl_cmdrate", "250", "input packets sent to the server per second", &ClientCvars::cl_cmdrate},
    {"cl_interp", "0", "draw other players this many ms in the past, for smoothness (0 = automatic: 2 ticks)",
     &ClientCvars::cl_interp},
    {"cl_timenudge", "0", "shift other players' time in ms: negative = more up to date, less smooth",
     &ClientCvars::cl_timenudge},
    {"net_fakeloss", "0", "testing: % of our outgoing packets thrown away (0-100)", &ClientCvars::net_fakeloss},
    {"net_fakelag", "0", "testing: delay our outgoing packets by this many ms", &ClientCvars::net_fakelag},
    {"net_fakejitter", "0", "testing: add a random 0..this many ms to each packet's delay",
     &ClientCvars::net_fakejitter},
    {"cl_antilag", "-1", "antilag for your shots: -1 = as much as the server allows, 0 = none, n = at most n ms",
     &ClientCvars::cl_antilag},
    {"net_graph", "0", "1 = show ping, packets, bandwidth and loss", &ClientCvars::net_graph},
};

// First half of the after_held_actions block, up to the point where the sound slots' cvars go. The
// three rows with a null field are looked up by their exact names, so renaming one here also means
// renaming it where it is looked up; cl_menuglow beside them does have a field. Two scales to keep
// in mind: cg_gunz -9 puts the gun 9 below the eye, and with r_texturescale 128 a wall 512 units
// wide shows its image 4 times.
constexpr ClientCvarRow before_sound_slot_cvars[] = {
    {"cl_overlay", "1", "1 = show fps, tick timing and position", &ClientCvars::cl_overlay},
    {"cg_speedometer", "1", "1 = show your speed", &ClientCvars::cg_speedometer},
    {"cg_strafehelper", "0",
     "1 = in the air, a ring round the crosshair shows the angles where strafing gains speed (lightning gun numbers, "
     "any weapon; the strafehelper command toggles it)",
     &ClientCvars::cg_strafehelper},
    {"cl_menuspeed", "0.6", "seconds a menu screen's text takes to come in when a tab opens (0 = at once)", nullptr},
    {"cl_menudecode", "1", "1 = menu text comes in as random characters that lock into place; 0 = it just types out",
     nullptr},
    {"cl_menubeam", "1", "1 = a lightning beam runs from the menu's prompt to what the mouse points at", nullptr},
    {"cl_menuglow", "1", "1 = the menu looks like an old monitor: glow and scanlines", &ClientCvars::cl_menuglow},
    {"cg_drawgun", "1", "1 = show your weapon in first person (the lightning gun)", &ClientCvars::cg_drawgun},
    {"cg_muzzleflash", "1", "1 = show the lightning gun's muzzle flash while firing, on your gun and on other players'",
     &ClientCvars::cg_muzzleflash},
    {"cg_lgmodel", "lightning",
     "the lightning gun's model: a folder in models/weapons2 (yours go in .varlo/models/weapons2)",
     &ClientCvars::cg_lgmodel},
    {"cg_lgflash", "",
     "the lightning gun's muzzle flash: the name of a model whose <name>_flash.md3 to use (empty = the gun's own)",
     &ClientCvars::cg_lgflash},
    {"cg_gunx", "24", "your gun in first person: how far forward of your eye", &ClientCvars::cg_gunx},
    {"cg_guny", "12", "your gun in first person: how far right of your eye", &ClientCvars::cg_guny},
    {"cg_gunz", "-9", "your gun in first person: how far above your eye (negative = below)", &ClientCvars::cg_gunz},
    {"timescale", "1", "practice (offline): game speed, 0.1 to 1 (0.25 = a quarter speed); ignored elsewhere",
     &ClientCvars::timescale},
    {"in_debugmouse", "0", "1 = log raw mouse movement per device", &ClientCvars::in_debugmouse},
    {"r_vertexlight", "1", "1 = light maps per vertex (flat, classic competitive look), 0 = lightmaps",
     &ClientCvars::r_vertexlight},
    {"r_floortexture", "",
     "an image for the map's floors: a png/tga/jpg in your .varlo/textures folder (empty = the map's own look)",
     &ClientCvars::r_floortexture},
    {"r_walltexture", "",
     "an image for the map's walls and ceilings: a png/tga/jpg in your .varlo/textures folder (empty = the map's own "
     "look)",
     &ClientCvars::r_walltexture},
    {"r_sky", "",
     "a sky: six images name_rt, name_bk, name_lf, name_ft, name_up, name_dn in your .varlo/textures folder (empty = "
     "none)",
     &ClientCvars::r_sky},
    {"cg_darkbodies", "0", "how dark dead bodies are drawn, 0 = normal, 1 = black", &ClientCvars::cg_darkbodies},
    {"cg_outline", "0", "1 = draw a black outline round players", &ClientCvars::cg_outline},
    {"cg_outlinewidth", "2", "the player outline's thickness in pixels", &ClientCvars::cg_outlinewidth},
    {"r_floortint", "ffffff", "multiplies the colours, rrggbb hex (ffffff = unchanged, 808080 = half as bright)",
     &ClientCvars::r_floortint},
    {"r_walltint", "ffffff", "multiplies the colours, rrggbb hex (ffffff = unchanged, 808080 = half as bright)",
     &ClientCvars::r_walltint},
    {"r_skytint", "ffffff", "multiplies the colours, rrggbb hex (ffffff = unchanged, 808080 = half as bright)",
     &ClientCvars::r_skytint},
    {"r_texturescale", "128", "world units one repeat of the floor and wall images covers (bigger = bigger pattern)",
     &ClientCvars::r_texturescale},
    {"cg_fov", "90", "horizontal field of view in degrees", &ClientCvars::cg_fov},
    {"cg_swingspeed", "0.3",
     "how fast other players' torso and legs follow their aim (default 0.3, as classic; lower = more visible swing)",
     &ClientCvars::cg_swingspeed},
    {"cg_damagenumbers", "1",
     "damage you deal: 0 off, 1 a number per hit popping up where it lands (classic), 2 one number per target adding "
     "up",
     &ClientCvars::cg_damagenumbers},
    {"cg_crosshairhitstyle", "0",
     "crosshair on a hit: 0 off, 1 colour by damage, 2 hit colour, 3 pulse, 4 damage colour + pulse, 5 hit colour + "
     "pulse, 6 small pulse, 7 damage colour + small pulse, 8 hit colour + small pulse",
     &ClientCvars::cg_crosshairhitstyle},
    {"cg_crosshairhitcolor", "ff0000", "crosshair hit colour, rrggbb hex", &ClientCvars::cg_crosshairhitcolor},
    {"cg_font", "", "a font file in your fonts folder (.ttf / .otf) for all the game's text (empty = ibm plex mono)",
     &ClientCvars::cg_font},
    {"cg_crosshairimage", "", "a png in your crosshairs folder to use as the crosshair (empty = the built-in one)",
     &ClientCvars::cg_crosshairimage},
    {"cg_crosshairsize", "32", "crosshair image size in pixels (its longer side)", &ClientCvars::cg_crosshairsize},
    {"cg_crosshaircolor", "ffffff", "crosshair image colour tint, rrggbb hex", &ClientCvars::cg_crosshaircolor},
    {"cg_crosshairalpha", "1", "crosshair image opacity, 0 to 1", &ClientCvars::cg_crosshairalpha},
    {"cg_crosshairhittime", "200", "how long the crosshair hit style lasts (ms, 0 to 1000)",
     &ClientCvars::cg_crosshairhittime},
    {"cg_hitsound", "1",
     "hitsound: 0 off, 1 by damage (classic 4 beeps), 2 cg_hitsoundfile pitched by damage, 3 cg_hitsoundfile always "
     "the same",
     &ClientCvars::cg_hitsound},
    {"cg_hitsoundfile", "sound/feedback/hit.wav",
     "the sound for cg_hitsound 2 and 3 (any wav/ogg, e.g. sound/feedback/hit0.ogg ... hit3.ogg, hit_teammate.ogg)",
     &ClientCvars::cg_hitsoundfile},
    {"s_hitvolume", "1", "hitsound volume, 0 to 1", &ClientCvars::s_hitvolume},
};

// Second half of the after_held_actions block, registered after the sound slots' cvars. Colours
// are written as rrggbb without a leading sign, so 30a0ff is red 48, green 160, blue 255. Some
// settings take words instead of numbers, such as cl_wheel, cg_hitboxplayers and r_windowmode, and
// the accepted words are listed in their help, so the two have to change together. m_cm360 and
// m_dpi work as a pair: 30 cm at 800 counts per inch is 30 / 2.54 * 800, about 9449 counts for a
// full turn.
constexpr ClientCvarRow after_sound_slot_cvars[] = {
    {"cg_fragfeed", "1", "1 = show who fragged whom", &ClientCvars::cg_fragfeed},
    {"cg_hiteffect", "1", "1 = show sparks where you hit the enemy", &ClientCvars::cg_hiteffect},
    {"cg_hiteffectcolor", "ff3030", "hit effect colour, rrggbb hex", &ClientCvars::cg_hiteffectcolor},
    {"cg_hiteffectsize", "3", "hit effect particle size (world units)", &ClientCvars::cg_hiteffectsize},
    {"cg_hiteffecttime", "300", "how long hit effect particles last, then fade (ms)", &ClientCvars::cg_hiteffecttime},
    {"cg_hiteffectparticles", "4", "hit effect particles per hit", &ClientCvars::cg_hiteffectparticles},
    {"cg_playerlean", "1", "how much other players lean into their movement: 0 (off) to 1 (normal)",
     &ClientCvars::cg_playerlean},
    {"cg_thirdperson", "0", "1 = see yourself from behind (third person)", &ClientCvars::cg_thirdperson},
    {"cg_drawhitboxes", "0", "1 = draw players' hitboxes (the damage cylinder); walls hide them",
     &ClientCvars::cg_drawhitboxes},
    {"cg_hitboxcolor", "ff3030", "hitbox colour, rrggbb hex", &ClientCvars::cg_hitboxcolor},
    {"cg_hitboxalpha", "1", "hitbox opacity, 0 (invisible) to 1 (solid)", &ClientCvars::cg_hitboxalpha},
    {"cg_hitboxthickness", "1", "hitbox line thickness in pixels", &ClientCvars::cg_hitboxthickness},
    {"cg_hitboxplayers", "others",
     "whose hitboxes to draw: others (bots too), self (seen in third person or a replay) or all",
     &ClientCvars::cg_hitboxplayers},
    {"cg_hitboxcollision", "0", "1 = also draw the movement (collision) box, in cg_hitboxcollisioncolor",
     &ClientCvars::cg_hitboxcollision},
    {"cg_hitboxcollisioncolor", "30a0ff", "collision box colour, rrggbb hex", &ClientCvars::cg_hitboxcollisioncolor},
    {"cg_beams", "1", "1 = draw lightning beams; 0 = hide them (hits and hit denied are unchanged)",
     &ClientCvars::cg_beams},
    {"cg_forcemodel", "",
     "draw everyone with this model: a name from models/players (empty = keel); cg_enemymodel and cg_ownmodel win over "
     "it",
     &ClientCvars::cg_forcemodel},
    {"cg_enemymodel", "",
     "draw the other players with this model: a name from models/players (empty = cg_forcemodel, else keel)",
     &ClientCvars::cg_enemymodel},
    {"cg_ownmodel", "",
     "draw your own body (third person) with this model: a name from models/players (empty = cg_forcemodel, else keel)",
     &ClientCvars::cg_ownmodel},
    {"cg_enemybright", "0", "1 = draw enemies with their model's bright skin: full-bright, in the colours below",
     &ClientCvars::cg_enemybright},
    {"cg_enemyheadcolor", "ffffff", "enemy brightskin head colour, rrggbb hex", &ClientCvars::cg_enemyheadcolor},
    {"cg_enemyuppercolor", "ffffff", "enemy brightskin torso colour, rrggbb hex", &ClientCvars::cg_enemyuppercolor},
    {"cg_enemylowercolor", "ffffff", "enemy brightskin legs colour, rrggbb hex", &ClientCvars::cg_enemylowercolor},
    {"cg_shadows", "1", "1 = players cast a blob shadow on the floor", &ClientCvars::cg_shadows},
    {"cg_shadowalpha", "1", "how dark player shadows are, 0 to 1", &ClientCvars::cg_shadowalpha},
    {"cg_shadowscale", "1", "player shadow size (1 = normal, 48 units)", &ClientCvars::cg_shadowscale},
    {"cg_shadowimage", "",
     "player shadow image: a png/tga/jpg in your .varlo/shadows folder (empty = the built-in round blob)",
     &ClientCvars::cg_shadowimage},
    {"cg_playername", "1", "0 off, 1 at the crosshair, 2 above their head, 3 both", &ClientCvars::cg_playername},
    {"cg_playerhealth", "1", "0 off, 1 at the crosshair, 2 above their head, 3 both", &ClientCvars::cg_playerhealth},
    {"cg_playeraccuracy", "1", "0 off, 1 at the crosshair, 2 above their head, 3 both",
     &ClientCvars::cg_playeraccuracy},
    {"cg_drawaccuracy", "1", "1 = show your live accuracy (last 100 lg shots)", &ClientCvars::cg_drawaccuracy},
    {"cg_drawfight", "1", "1 = show your opponent and fight accuracy during a fight", &ClientCvars::cg_drawfight},
    {"cg_fightresulttime", "3", "seconds the fight result shows after a fight (0 = off)",
     &ClientCvars::cg_fightresulttime},
    {"cg_drawfps", "1", "1 = show frames per second", &ClientCvars::cg_drawfps},
    {"cg_drawfpslows", "0", "1 = also show the 1% and 0.1% low fps", &ClientCvars::cg_drawfpslows},
    {"cg_drawping", "1", "1 = show your ping (and packet loss when there is any)", &ClientCvars::cg_drawping},
    {"cg_healthbar", "1", "1 = show a health bar next to your health", &ClientCvars::cg_healthbar},
    {"voice_enable", "1", "1 = voice chat on (your mic and others' voices)", &ClientCvars::voice_enable},
    {"voice_volume", "1", "how loud other players' voices are (0-1)", &ClientCvars::voice_volume},
    {"voice_micgain", "1", "how loud your microphone sends (1 = as is)", &ClientCvars::voice_micgain},
    {"voice_noisesuppression", "1", "1 = remove background noise (keyboard, fans) from your microphone",
     &ClientCvars::voice_noisesuppression},
    {"voice_loopback", "0", "1 = hear your own voice while you talk (mic test, works offline)",
     &ClientCvars::voice_loopback},
    {"cg_chattime", "10", "seconds chat messages stay on screen (0 = only in the console)", &ClientCvars::cg_chattime},
    {"cg_drawinput", "0", "1 = show the movement keys and mouse buttons you press", &ClientCvars::cg_drawinput},
    {"cg_hitdenied", "1", "1 = mark lightning gun hits your screen showed that the server didn't count",
     &ClientCvars::cg_hitdenied},
    {"cg_drawframetimes", "0", "1 = show cpu and gpu time per frame, and which one limits the frame rate",
     &ClientCvars::cg_drawframetimes},
    {"cl_wheel", "weapon", "what the mouse wheel does: weapon (switch weapons) or jump (scroll to bhop, cs:go style)",
     &ClientCvars::cl_wheel},
    {"m_cm360", "30", "centimetres of mouse movement per 360° turn", &ClientCvars::m_cm360},
    {"m_dpi", "800", "your mouse's dpi (counts per inch)", &ClientCvars::m_dpi},
    {"m_privatesens", "0", "1 = hide your dpi and cm/360 from others in the tab menu (they see private)",
     &ClientCvars::m_privatesens},
    {"r_windowmode", "borderless",
     "how the game shows once you join a server: borderless (fullscreen without borders), fullscreen (exclusive) or "
     "windowed",
     &ClientCvars::r_windowmode},
    {"r_resolution", "desktop",
     "exclusive fullscreen's resolution: desktop, or <width>x<height> (for example 1280x960)",
     &ClientCvars::r_resolution},
};

// A name and the value to force on it. There is no default or help here because these cvars belong
// to the game rules, which register them with their own.
struct PracticeValue {
    // Has to match the game's cvar letter for letter. A misspelt name raises no error: it would
    // create a stray cvar and leave the real rule at its old value.
    std::string_view name;
    // Given as text, like the defaults in the client's tables, and handed on without being parsed
    // or checked here.
    std::string_view value;
};

// In the order they are set.
constexpr PracticeValue practice_values[] = {
    {"g_maxhealth", "100"}, {"g_damage_lg", "3"},    {"weapon_reload_lg", "50"}, {"g_range_lg", "768"},
    {"g_vampiric", "1"},    {"g_forcerespawn", "3"}, {"g_fightlock", "1"},
};

// Shared by all the client tables, whatever their length; an empty span does nothing. Fields that
// no row points at are left alone, so blocks can be registered one after another into the same
// record without disturbing each other.
void register_rows(Console& console, ClientCvars& cvars, std::span<const ClientCvarRow> rows) {
    for (const ClientCvarRow& row : rows) {
        // Runs for every row, including those without a field: their cvar must exist in the
        // console before anything can find it by name.
        const CvarHandle handle = register_cvar(console, row.name, row.default_value, row.help);
        // Writing through a null member pointer is undefined behaviour, so the test has to come
        // first. For the s_volume row this line sets cvars.s_volume; for cl_menuspeed it stores
        // nothing and the handle is dropped.
        if (row.field != nullptr) cvars.*row.field = handle;
    }
}

}  // namespace

// Handles one block per call, so the caller can register its commands between blocks and keep the
// overall order. The console and the record are both changed. The switch has no default branch,
// which lets compilers that check enum switches warn when a new block has no case; a value outside
// the enum would register nothing.
void register_client_cvar_block(Console& console, ClientCvars& cvars, ClientCvarBlock block) {
    switch (block) {
        case ClientCvarBlock::after_weapprev:
            register_rows(console, cvars, after_weapprev_cvars);
            return;
        case ClientCvarBlock::after_savefight:
            register_rows(console, cvars, after_savefight_cvars);
            return;
        // These handles, among them the player's name and the network settings, are still 0 before
        // this case has run, so code that reads through them has to come later.
        case ClientCvarBlock::after_specview:
            register_rows(console, cvars, after_specview_cvars);
            return;
        // One block made of three steps, whose order decides where the sound slots' cvars stand:
        // after s_hitvolume, the last row of the first table, and before cg_fragfeed, the first
        // row of the second.
        case ClientCvarBlock::after_held_actions:
            register_rows(console, cvars, before_sound_slot_cvars);
            // The sound code registers these itself, which is why the rows around them are split
            // into two tables. It isn't given the record, so no handle from this step ends up in
            // ClientCvars.
            audio::register_sound_slot_cvars(console);
            register_rows(console, cvars, after_sound_slot_cvars);
            return;
    }
}

// Overwrites without looking at the current value, so the moment of the call matters. Run before
// the game's own cvars are registered, it would find none of them and create bare ones; run after
// a config, it would undo what the config had set for these names.
void set_practice_values(Console& console) {
    // Each value is set on its own and no result is looked at, so one entry has no effect on
    // whether the next is applied. Calling this again puts all the listed values back.
    for (const PracticeValue& practice : practice_values) set_or_create_cvar(console, practice.name, practice.value);
}

}  // namespace varlo
