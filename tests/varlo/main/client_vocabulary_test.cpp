// The client's console vocabulary as a fresh start-up leaves it: the whole
// command and cvar tables, the practice values over the local game's cvars,
// and what configs and typed commands do to them.

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/command_buffer.hpp"
#include "common/config_files.hpp"
#include "common/cvar.hpp"
#include "server/backend/backend_address.hpp"
#include "server/sim/game_cvars.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/main/client_commands.hpp"
#include "varlo/main/app/client_cvars.hpp"

namespace varlo {
namespace {

// One row of the expected command table. Views are enough here because both texts are string
// literals, which live as long as the program.
struct ExpectedCommand {
    // In lower case, with a leading + or - as part of the name: noclip, +noclip and -noclip are
    // three separate commands.
    std::string_view name;
    // Compared character for character, so a help text reworded in the client has to be reworded
    // here too.
    std::string_view help;
};

// The order of the rows is free, since the test sorts them into a map, but a name may appear just
// once. A held action has two rows, + for pressing the key and - for letting go. The match with
// the console is exact, so a name the console takes without listing it as a command, such as the
// set used in a config further down, must stay out of this list.
const std::vector<ExpectedCommand> expected_commands = {
    {"quit", "close the game"},
    {"toggleconsole", "open or close the console"},
    {"capture", "save a screenshot and a stats file: capture <name>"},
    {"respawn", "move to a random spawn point"},
    {"qlpath",
     "quake live's folder (its maps, models and sounds): qlpath shows it, qlpath <folder> sets it (restart varlo), "
     "qlpath auto finds it itself"},
    {"noclip", "fly through walls (toggle; noclip 1 / noclip 0 set it)"},
    {"+noclip", "noclip on (held: while the key is down)"},
    {"-noclip", "noclip off"},
    {"strafehelper",
     "show or hide the strafe helper ring, any weapon (toggle; strafehelper 1 / 0 set it; same as cg_strafehelper)"},
    {"+strafehelper", "strafe helper on (held: while the key is down)"},
    {"-strafehelper", "strafe helper off"},
    {"god", "take no damage (toggle; god 1 / god 0 set it; online the server needs sv_cheats 1)"},
    {"+god", "godmode on (held: while the key is down)"},
    {"-god", "godmode off"},
    {"addbot", "add a test bot to the server you're on: addbot <keel|santa>"},
    {"botmoveset", "how your bots move: botmoveset 1 (random + fighting), 2 (mirror you), 3 (anti-mirror you)"},
    {"kickbot", "remove your newest bot (kickbot all: every one)"},
    {"play", "play a sound file: play <path> (wav or ogg)"},
    {"weapon", "switch weapon: weapon 1 (knife) or weapon 6 (lightning gun)"},
    {"weapnext", "switch to the next weapon"},
    {"weapprev", "switch to the previous weapon"},
    {"map", "load a map: map <name> (square = the test map)"},
    {"maplist", "list the maps that can be loaded"},
    {"connect", "join a server: connect <address[:port]> (localhost for one on this pc)"},
    {"disconnect", "leave the server"},
    {"login", "sign in with your steam account"},
    {"logout", "sign out of varlo on this pc"},
    {"leaderboard", "show the best ranked players and your place: leaderboard [how many, 1-100]"},
    {"say", "send a chat message to everyone on the server: say <text> (or press t)"},
    {"callvote", "start a vote to kick a player: callvote kick <client number> (or click their name in the tab menu)"},
    {"vote", "vote on the running vote kick: vote yes | vote no (or f1 / f2)"},
    {"messagemode", "open the chat line (t)"},
    {"mute", "hide a player's chat for this game session: mute <name> (no name: list)"},
    {"unmute", "show a muted player's chat again: unmute <name>"},
    {"+voicerecord", "push-to-talk: hold to talk to players near you (mouse 4)"},
    {"-voicerecord", "let go of push-to-talk"},
    {"record", "record a demo of this server: record [name] (no name: date, time and map)"},
    {"stop", "stop recording the demo"},
    {"savereplay", "save the replay buffer (the last minutes) as a demo (f9)"},
    {"savefight", "save your latest fight as a demo (f10)"},
    {"demo", "watch a demo: demo <name> (no name: list them)"},
    {"demopause", "pause or unpause the demo"},
    {"demospeed", "demo playback speed: demospeed <0.05 to 16> (1 = normal)"},
    {"demoseek", "jump in the demo: demoseek <seconds from the start | +n | -n>"},
    {"serverbrowser", "open or close the server browser (f1)"},
    {"escmenu", "open the esc menu at a tab: escmenu game|servers|settings|library"},
    {"replays",
     "open or close the replay viewer: your demos and server demos, and the controls of the one playing (f2)"},
    {"spectate", "stop playing and watch (a fight in progress is lost)"},
    {"join", "spectating: play again (when a player place is free)"},
    {"follow", "spectating: watch a player: follow <name | next | prev> (mouse1 next, mouse2 previous)"},
    {"freefly", "spectating: stop following and fly around"},
    {"demoview",
     "watching a demo: demoview <recorded | first | third | free> (recorded = the recording player's own view)"},
    {"specview", "spectating: first person -> third person -> free fly (space while following)"},
    {"+scores", "hold to show the scoreboard"},
    {"-scores", "hide the scoreboard"},
    {"lookat", "testing: turn to face the nearest other player"},
    {"setviewpos", "move the player: setviewpos <x> <y> <z> [yaw] [pitch]"},
    {"bind", "bind a key: bind <key> <command> (bind <key> shows it; +commands are held)"},
    {"unbind", "remove a key's bind: unbind <key>"},
    {"unbindall", "remove every bind (bindreset brings the defaults back)"},
    {"bindreset", "back to the default binds"},
    {"bindlist", "list every bind"},
    {"menu", "open a tab of the game menu: menu settings"},
    {"loadconfig", "load a saved config, picking its parts first: loadconfig lg"},
    {"sharecode", "your config as a share code, copied: sharecode (all), or only some parts: sharecode hud controls"},
    {"loadcode", "load a share code (the one copied, or loadcode <code>), picking its parts first"},
    {"sendconfig", "send your config, or a saved one, to a player here: sendconfig <player> [config]"},
    {"importclassic", "import your classic settings and binds (or importclassic <file> from the classic folder)"},
    {"writeconfig", "save your settings, binds and aliases as a named config: writeconfig lg (load it with exec lg)"},
    {"bindmode",
     "hold or toggle an action: bindmode <action> hold|toggle (crouch as a toggle: bindmode movedown toggle)"},
    {"savepos", "practice: save a checkpoint here (key: f)"},
    {"loadpos", "practice: back to the checkpoint, or respawn if there's none (key: r)"},
    {"+forward", "hold: run forward (W)"},
    {"-forward", "let go of the key (see the + version)"},
    {"+back", "hold: run back (S)"},
    {"-back", "let go of the key (see the + version)"},
    {"+moveleft", "hold: strafe left (A)"},
    {"-moveleft", "let go of the key (see the + version)"},
    {"+moveright", "hold: strafe right (D)"},
    {"-moveright", "let go of the key (see the + version)"},
    {"+moveup", "hold: jump (space)"},
    {"-moveup", "let go of the key (see the + version)"},
    {"+movedown", "hold: crouch (C or ctrl)"},
    {"-movedown", "let go of the key (see the + version)"},
    {"+attack", "hold: fire / knife slash (mouse1)"},
    {"-attack", "let go of the key (see the + version)"},
    {"+attack2", "hold: knife stab (mouse2)"},
    {"-attack2", "let go of the key (see the + version)"},
};

// One row of the expected cvar table. Unlike ExpectedCommand it owns its text, because some rows
// are put together at run time: a name such as snd_hit0_vol is joined from a slot name and an
// ending, and a view of that temporary would be left dangling.
struct ExpectedCvar {
    // Also used as a key: the name finds a row's practice value, and the name s_hitvolume marks
    // the place where the sound slots' rows go in.
    std::string name;
    // The default as text and not as a number, so 0.8 and 0.80 would count as different. Empty
    // text is a default in its own right, as for r_sky, and does not mean that the default is
    // unknown.
    std::string default_value;
    // Need not be unique: the three tints share one text, and so do the three cvars for player
    // name, health and accuracy.
    std::string help;
};

// Client cvars in registration order; the sound slots' cvars come between
// s_hitvolume and cg_fragfeed.
const std::vector<ExpectedCvar> expected_client_cvars = {
    {"s_volume", "0.8", "sound volume, 0 to 1"},
    {"cl_replays", "1", "0 = no replays at all: no buffer, no recording (a little more fps)"},
    {"cl_replaybuffer", "5", "minutes of play kept in memory for savereplay (f9) and savefight (f10); 0 = off"},
    {"cg_demohud", "1",
     "watching a demo: 1 = show its name, time and camera at the bottom; 0 = hide them, so it looks like playing"},
    {"cl_autorecord", "0", "1 = record every match: from joining a server until leaving"},
    {"cl_backend", std::string(default_master_address), "address of the varlo backend (sign-in)"},
    {"name", "player", "your name on servers"},
    {"cl_competitive", "0",
     "1 = competitive mode: on ranked servers, fights against other competitive players change your rating"},
    {"cl_cmdrate", "250", "input packets sent to the server per second"},
    {"cl_interp", "0", "draw other players this many ms in the past, for smoothness (0 = automatic: 2 ticks)"},
    {"cl_timenudge", "0", "shift other players' time in ms: negative = more up to date, less smooth"},
    {"net_fakeloss", "0", "testing: % of our outgoing packets thrown away (0-100)"},
    {"net_fakelag", "0", "testing: delay our outgoing packets by this many ms"},
    {"net_fakejitter", "0", "testing: add a random 0..this many ms to each packet's delay"},
    {"cl_antilag", "-1", "antilag for your shots: -1 = as much as the server allows, 0 = none, n = at most n ms"},
    {"net_graph", "0", "1 = show ping, packets, bandwidth and loss"},
    {"cl_overlay", "1", "1 = show fps, tick timing and position"},
    {"cg_speedometer", "1", "1 = show your speed"},
    {"cg_strafehelper", "0",
     "1 = in the air, a ring round the crosshair shows the angles where strafing gains speed (lightning gun numbers, "
     "any weapon; the strafehelper command toggles it)"},
    {"cl_menuspeed", "0.6", "seconds a menu screen's text takes to come in when a tab opens (0 = at once)"},
    {"cl_menudecode", "1", "1 = menu text comes in as random characters that lock into place; 0 = it just types out"},
    {"cl_menubeam", "1", "1 = a lightning beam runs from the menu's prompt to what the mouse points at"},
    {"cl_menuglow", "1", "1 = the menu looks like an old monitor: glow and scanlines"},
    {"cg_drawgun", "1", "1 = show your weapon in first person (the lightning gun)"},
    {"cg_muzzleflash", "1",
     "1 = show the lightning gun's muzzle flash while firing, on your gun and on other players'"},
    {"cg_lgmodel", "lightning",
     "the lightning gun's model: a folder in models/weapons2 (yours go in .varlo/models/weapons2)"},
    {"cg_lgflash", "",
     "the lightning gun's muzzle flash: the name of a model whose <name>_flash.md3 to use (empty = the gun's own)"},
    {"cg_gunx", "24", "your gun in first person: how far forward of your eye"},
    {"cg_guny", "12", "your gun in first person: how far right of your eye"},
    {"cg_gunz", "-9", "your gun in first person: how far above your eye (negative = below)"},
    {"timescale", "1", "practice (offline): game speed, 0.1 to 1 (0.25 = a quarter speed); ignored elsewhere"},
    {"in_debugmouse", "0", "1 = log raw mouse movement per device"},
    {"r_vertexlight", "1", "1 = light maps per vertex (flat, classic competitive look), 0 = lightmaps"},
    {"r_floortexture", "",
     "an image for the map's floors: a png/tga/jpg in your .varlo/textures folder (empty = the map's own look)"},
    {"r_walltexture", "",
     "an image for the map's walls and ceilings: a png/tga/jpg in your .varlo/textures folder (empty = the map's own "
     "look)"},
    {"r_sky", "",
     "a sky: six images name_rt, name_bk, name_lf, name_ft, name_up, name_dn in your .varlo/textures folder (empty = "
     "none)"},
    {"cg_darkbodies", "0", "how dark dead bodies are drawn, 0 = normal, 1 = black"},
    {"cg_outline", "0", "1 = draw a black outline round players"},
    {"cg_outlinewidth", "2", "the player outline's thickness in pixels"},
    {"r_floortint", "ffffff", "multiplies the colours, rrggbb hex (ffffff = unchanged, 808080 = half as bright)"},
    {"r_walltint", "ffffff", "multiplies the colours, rrggbb hex (ffffff = unchanged, 808080 = half as bright)"},
    {"r_skytint", "ffffff", "multiplies the colours, rrggbb hex (ffffff = unchanged, 808080 = half as bright)"},
    {"r_texturescale", "128", "world units one repeat of the floor and wall images covers (bigger = bigger pattern)"},
    {"cg_fov", "90", "horizontal field of view in degrees"},
    {"cg_swingspeed", "0.3",
     "how fast other players' torso and legs follow their aim (default 0.3, as classic; lower = more visible swing)"},
    {"cg_damagenumbers", "1",
     "damage you deal: 0 off, 1 a number per hit popping up where it lands (classic), 2 one number per target adding "
     "up"},
    {"cg_crosshairhitstyle", "0",
     "crosshair on a hit: 0 off, 1 colour by damage, 2 hit colour, 3 pulse, 4 damage colour + pulse, 5 hit colour + "
     "pulse, 6 small pulse, 7 damage colour + small pulse, 8 hit colour + small pulse"},
    {"cg_crosshairhitcolor", "ff0000", "crosshair hit colour, rrggbb hex"},
    {"cg_font", "", "a font file in your fonts folder (.ttf / .otf) for all the game's text (empty = ibm plex mono)"},
    {"cg_crosshairimage", "", "a png in your crosshairs folder to use as the crosshair (empty = the built-in one)"},
    {"cg_crosshairsize", "32", "crosshair image size in pixels (its longer side)"},
    {"cg_crosshaircolor", "ffffff", "crosshair image colour tint, rrggbb hex"},
    {"cg_crosshairalpha", "1", "crosshair image opacity, 0 to 1"},
    {"cg_crosshairhittime", "200", "how long the crosshair hit style lasts (ms, 0 to 1000)"},
    {"cg_hitsound", "1",
     "hitsound: 0 off, 1 by damage (classic 4 beeps), 2 cg_hitsoundfile pitched by damage, 3 cg_hitsoundfile always "
     "the same"},
    {"cg_hitsoundfile", "sound/feedback/hit.wav",
     "the sound for cg_hitsound 2 and 3 (any wav/ogg, e.g. sound/feedback/hit0.ogg ... hit3.ogg, hit_teammate.ogg)"},
    {"s_hitvolume", "1", "hitsound volume, 0 to 1"},
    {"cg_fragfeed", "1", "1 = show who fragged whom"},
    {"cg_hiteffect", "1", "1 = show sparks where you hit the enemy"},
    {"cg_hiteffectcolor", "ff3030", "hit effect colour, rrggbb hex"},
    {"cg_hiteffectsize", "3", "hit effect particle size (world units)"},
    {"cg_hiteffecttime", "300", "how long hit effect particles last, then fade (ms)"},
    {"cg_hiteffectparticles", "4", "hit effect particles per hit"},
    {"cg_playerlean", "1", "how much other players lean into their movement: 0 (off) to 1 (normal)"},
    {"cg_thirdperson", "0", "1 = see yourself from behind (third person)"},
    {"cg_drawhitboxes", "0", "1 = draw players' hitboxes (the damage cylinder); walls hide them"},
    {"cg_hitboxcolor", "ff3030", "hitbox colour, rrggbb hex"},
    {"cg_hitboxalpha", "1", "hitbox opacity, 0 (invisible) to 1 (solid)"},
    {"cg_hitboxthickness", "1", "hitbox line thickness in pixels"},
    {"cg_hitboxplayers", "others",
     "whose hitboxes to draw: others (bots too), self (seen in third person or a replay) or all"},
    {"cg_hitboxcollision", "0", "1 = also draw the movement (collision) box, in cg_hitboxcollisioncolor"},
    {"cg_hitboxcollisioncolor", "30a0ff", "collision box colour, rrggbb hex"},
    {"cg_beams", "1", "1 = draw lightning beams; 0 = hide them (hits and hit denied are unchanged)"},
    {"cg_forcemodel", "",
     "draw everyone with this model: a name from models/players (empty = keel); cg_enemymodel and cg_ownmodel win over "
     "it"},
    {"cg_enemymodel", "",
     "draw the other players with this model: a name from models/players (empty = cg_forcemodel, else keel)"},
    {"cg_ownmodel", "",
     "draw your own body (third person) with this model: a name from models/players (empty = cg_forcemodel, else "
     "keel)"},
    {"cg_enemybright", "0", "1 = draw enemies with their model's bright skin: full-bright, in the colours below"},
    {"cg_enemyheadcolor", "ffffff", "enemy brightskin head colour, rrggbb hex"},
    {"cg_enemyuppercolor", "ffffff", "enemy brightskin torso colour, rrggbb hex"},
    {"cg_enemylowercolor", "ffffff", "enemy brightskin legs colour, rrggbb hex"},
    {"cg_shadows", "1", "1 = players cast a blob shadow on the floor"},
    {"cg_shadowalpha", "1", "how dark player shadows are, 0 to 1"},
    {"cg_shadowscale", "1", "player shadow size (1 = normal, 48 units)"},
    {"cg_shadowimage", "",
     "player shadow image: a png/tga/jpg in your .varlo/shadows folder (empty = the built-in round blob)"},
    {"cg_playername", "1", "0 off, 1 at the crosshair, 2 above their head, 3 both"},
    {"cg_playerhealth", "1", "0 off, 1 at the crosshair, 2 above their head, 3 both"},
    {"cg_playeraccuracy", "1", "0 off, 1 at the crosshair, 2 above their head, 3 both"},
    {"cg_drawaccuracy", "1", "1 = show your live accuracy (last 100 lg shots)"},
    {"cg_drawfight", "1", "1 = show your opponent and fight accuracy during a fight"},
    {"cg_fightresulttime", "3", "seconds the fight result shows after a fight (0 = off)"},
    {"cg_drawfps", "1", "1 = show frames per second"},
    {"cg_drawfpslows", "0", "1 = also show the 1% and 0.1% low fps"},
    {"cg_drawping", "1", "1 = show your ping (and packet loss when there is any)"},
    {"cg_healthbar", "1", "1 = show a health bar next to your health"},
    {"voice_enable", "1", "1 = voice chat on (your mic and others' voices)"},
    {"voice_volume", "1", "how loud other players' voices are (0-1)"},
    {"voice_micgain", "1", "how loud your microphone sends (1 = as is)"},
    {"voice_noisesuppression", "1", "1 = remove background noise (keyboard, fans) from your microphone"},
    {"voice_loopback", "0", "1 = hear your own voice while you talk (mic test, works offline)"},
    {"cg_chattime", "10", "seconds chat messages stay on screen (0 = only in the console)"},
    {"cg_drawinput", "0", "1 = show the movement keys and mouse buttons you press"},
    {"cg_hitdenied", "1", "1 = mark lightning gun hits your screen showed that the server didn't count"},
    {"cg_drawframetimes", "0", "1 = show cpu and gpu time per frame, and which one limits the frame rate"},
    {"cl_wheel", "weapon", "what the mouse wheel does: weapon (switch weapons) or jump (scroll to bhop, cs:go style)"},
    {"m_cm360", "30", "centimetres of mouse movement per 360° turn"},
    {"m_dpi", "800", "your mouse's dpi (counts per inch)"},
    {"m_privatesens", "0", "1 = hide your dpi and cm/360 from others in the tab menu (they see private)"},
    {"r_windowmode", "borderless",
     "how the game shows once you join a server: borderless (fullscreen without borders), fullscreen (exclusive) or "
     "windowed"},
    {"r_resolution", "desktop",
     "exclusive fullscreen's resolution: desktop, or <width>x<height> (for example 1280x960)"},
};

// The slots' base names, in registration order. expected_cvars turns each into three cvars, so
// these 34 names stand for 102 rows. A name added in the middle moves the rows behind it by three
// places, which the test by index notices.
const std::vector<std::string> sound_slot_names = {
    "snd_hit0",     "snd_hit1",      "snd_hit2",      "snd_hit3",       "snd_knifeswing", "snd_knifehit",
    "snd_switch",   "snd_lgstart",   "snd_lghum",     "snd_lghit",      "snd_bodypop",    "snd_step",
    "snd_stepboot", "snd_stepflesh", "snd_stepmech",  "snd_stepenergy", "snd_stepmetal",  "snd_stepwood",
    "snd_stepsnow", "snd_jump",      "snd_land",      "snd_hardland",   "snd_jumppad",    "snd_telein",
    "snd_teleout",  "snd_pain25",    "snd_pain50",    "snd_pain75",     "snd_pain100",    "snd_death",
    "snd_respawn",  "snd_menuclick", "snd_menuhover", "snd_chat"};

// The 63 cvars of the local game, in registration order; they follow the client's. This table
// holds the registered defaults, while the values the offline game starts with are kept apart in
// practice_values. That is why g_damage_lg stands here with 8, although the console shows 3 after
// start-up.
const std::vector<ExpectedCvar> expected_local_game_cvars = {
    {"sv_tickrate", "250", "server ticks per second (1-1000); 250 = one tick per 4 ms movement step"},
    {"sv_antilag_maxms", "80",
     "antilag rewinds hit checks at most this many ms (players with a higher ping lead the rest)"},
    {"sv_netmode", "q3",
     "q3 = classic (others up to date, antilag up to sv_antilag_maxms); source = cs style (others 2 ticks back, lag "
     "compensation up to sv_maxunlag)"},
    {"sv_maxunlag", "1000", "source netmode: lag compensation rewinds hit checks at most this many ms"},
    {"sv_ranked", "0",
     "1 = ranked server: fights between two competitive players change ratings (official servers; needs sv_rankedkey)"},
    {"g_mode", "lgduel", "game mode, used from the next map load: lgduel / practice"},
    {"g_gravity", "800", "gravity in units per second²"},
    {"g_speed", "320", "run speed in units per second"},
    {"pmove_crouchspeed", "400", "top speed while crouched (quake live: 400; with one direction key ≈ 283)"},
    {"pmove_walkaccel", "10", "ground acceleration"},
    {"pmove_walkfriction", "6", "ground friction"},
    {"pmove_airaccel", "1", "air acceleration (strafe-jumping)"},
    {"pmove_jumpvelocity", "275", "upward speed of a jump"},
    {"pmove_stepheight", "22", "highest step you walk up"},
    {"pmove_autohop", "1", "1 = holding jump keeps jumping"},
    {"pmove_airsteps", "1", "1 = step up onto ledges while in the air"},
    {"pmove_chainjump", "1", "1 = chain jump (double jump) on"},
    {"pmove_chainjumpvelocity", "110", "most extra speed of a chain jump"},
    {"pmove_jumpvelocitytimethreshold", "500", "ms after a jump during which the next jump gets a chain boost"},
    {"pmove_jumptimedeltamin", "100", "ms before a chain jump is possible"},
    {"pmove_stepjump", "0", "1 = jumping right after a step goes higher (off: matches QL)"},
    {"pmove_stepjumpvelocity", "48", "extra speed of a step jump"},
    {"pmove_crouchstepjump", "1", "1 = step jump also works crouched"},
    {"pmove_crouchslide", "1", "1 = crouch-slide on"},
    {"pmove_crouchslidetime", "2000", "longest slide in ms"},
    {"pmove_crouchslidefriction", "0", "friction while sliding"},
    {"weapon_droptime_lg", "200", "ms to put the lightning gun away"},
    {"weapon_raisetime_lg", "200", "ms to bring the lightning gun up"},
    {"weapon_droptime_knife", "0", "ms to put the knife away"},
    {"weapon_raisetime_knife", "800", "ms to bring the knife up"},
    {"g_speed_knife", "355", "run speed with the knife out"},
    {"pmove_knifecsgo", "1", "1 = cs:go movement with the knife out (bhop, air strafing, edgebugs)"},
    {"pmove_knifeaccel", "5.5", "knife: ground acceleration (cs:go 5.5)"},
    {"pmove_knifefriction", "5.2", "knife: ground friction (cs:go 5.2)"},
    {"pmove_knifestopspeed", "113.6", "knife: below this speed friction stops you quickly (cs:go 80, scaled)"},
    {"pmove_knifeairaccel", "12", "knife: air acceleration (cs:go 12)"},
    {"pmove_knifeairwishspeed", "42.6", "knife: air speed cap per direction (cs:go 30, scaled)"},
    {"pmove_knifejumpvelocity", "301.99338", "knife: upward speed of a jump (cs:go ≈ 302, 57 units high)"},
    {"pmove_knifecrouchscale", "0.34", "knife: crouch-walk speed as a share of the run (cs:go 0.34)"},
    {"pmove_knifejumpbuffer", "50", "knife: a jump pressed this many ms before landing still jumps (scroll bhop)"},
    {"pmove_knifeedgebug", "15.625", "knife: edgebug window in ms (15.625 = 64-tick cs:go, 0 = off)"},
    {"g_maxhealth", "100", "health on spawning and the most a player can have"},
    {"g_damage_lg", "8", "lightning gun damage per hit"},
    {"weapon_reload_lg", "50", "lightning gun: ms between shots"},
    {"g_range_lg", "768", "lightning gun reach in units"},
    {"g_vampiric", "0", "share of damage dealt that heals the attacker (1 = all)"},
    {"g_respawndelay", "1700", "after dying, ms before fire respawns you"},
    {"g_forcerespawn", "20", "after dying, seconds before you respawn anyway"},
    {"g_fightlock", "0", "1 = the first hit locks two players into a private fight"},
    {"g_lock_time", "2", "fight lock ends this many seconds after both stop shooting"},
    {"g_lock_hide_dist", "400", "players closer than this to a locked fighter are hidden from them"},
    {"g_knife", "1", "1 = the knife can be used"},
    {"g_damage_knife_slash", "40", "knife slash damage (first hit)"},
    {"g_damage_knife_slash2", "25", "knife slash damage on a quick follow-up"},
    {"g_damage_knife_slash_back", "90", "knife slash damage from behind"},
    {"g_damage_knife_stab", "65", "knife stab damage"},
    {"g_damage_knife_stab_back", "180", "knife stab damage from behind"},
    {"g_range_knife_slash", "48", "knife slash reach in units"},
    {"g_range_knife_stab", "32", "knife stab reach in units"},
    {"weapon_reload_knife_slash", "400", "knife: ms after a slash that hit"},
    {"weapon_reload_knife_miss", "500", "knife: ms after a slash that missed"},
    {"weapon_reload_knife_stab", "1000", "knife: ms after a stab"},
    {"g_knife_combo_time", "1000", "a slash this soon (ms) after the last one is a follow-up"},
};

// The values the offline game starts with where they differ from a
// registration's default.
const std::map<std::string, std::string> practice_values = {
    {"g_maxhealth", "100"}, {"g_damage_lg", "3"},    {"weapon_reload_lg", "50"}, {"g_range_lg", "768"},
    {"g_vampiric", "1"},    {"g_forcerespawn", "3"}, {"g_fightlock", "1"},
};

// Pairs a field of ClientCvars with the cvar its handle must lead to, so that a single loop can
// check the whole record.
struct HandleField {
    // A pointer to member: it says which field is meant without naming an object, and cvars.*field
    // then reads that field from a given ClientCvars. A plain pointer would need a record to exist
    // when this table is built.
    CvarHandle ClientCvars::*field;
    // Checked against the name of the cvar behind the handle, so two handles stored in each
    // other's fields are caught even though both are valid.
    std::string_view name;
};

// One row for each handle the client keeps, 106 in all. The order of the rows does not matter to
// the test, because each row is checked through its own field and name. The sound slots' cvars
// have no field here; they are registered, but this record keeps no handle to them. Whoever adds a
// field to ClientCvars has to add its row here, or the size check at the end of the handle test
// fails.
const std::vector<HandleField> handle_fields = {
    {&ClientCvars::s_volume, "s_volume"},
    {&ClientCvars::cl_replays, "cl_replays"},
    {&ClientCvars::cl_replaybuffer, "cl_replaybuffer"},
    {&ClientCvars::cg_demohud, "cg_demohud"},
    {&ClientCvars::cl_autorecord, "cl_autorecord"},
    {&ClientCvars::cl_backend, "cl_backend"},
    {&ClientCvars::name, "name"},
    {&ClientCvars::cl_competitive, "cl_competitive"},
    {&ClientCvars::cl_cmdrate, "cl_cmdrate"},
    {&ClientCvars::cl_interp, "cl_interp"},
    {&ClientCvars::cl_timenudge, "cl_timenudge"},
    {&ClientCvars::net_fakeloss, "net_fakeloss"},
    {&ClientCvars::net_fakelag, "net_fakelag"},
    {&ClientCvars::net_fakejitter, "net_fakejitter"},
    {&ClientCvars::cl_antilag, "cl_antilag"},
    {&ClientCvars::net_graph, "net_graph"},
    {&ClientCvars::cl_overlay, "cl_overlay"},
    {&ClientCvars::cg_speedometer, "cg_speedometer"},
    {&ClientCvars::cg_strafehelper, "cg_strafehelper"},
    {&ClientCvars::cl_menuglow, "cl_menuglow"},
    {&ClientCvars::cg_drawgun, "cg_drawgun"},
    {&ClientCvars::cg_muzzleflash, "cg_muzzleflash"},
    {&ClientCvars::cg_lgmodel, "cg_lgmodel"},
    {&ClientCvars::cg_lgflash, "cg_lgflash"},
    {&ClientCvars::cg_gunx, "cg_gunx"},
    {&ClientCvars::cg_guny, "cg_guny"},
    {&ClientCvars::cg_gunz, "cg_gunz"},
    {&ClientCvars::timescale, "timescale"},
    {&ClientCvars::in_debugmouse, "in_debugmouse"},
    {&ClientCvars::r_vertexlight, "r_vertexlight"},
    {&ClientCvars::r_floortexture, "r_floortexture"},
    {&ClientCvars::r_walltexture, "r_walltexture"},
    {&ClientCvars::r_sky, "r_sky"},
    {&ClientCvars::cg_darkbodies, "cg_darkbodies"},
    {&ClientCvars::cg_outline, "cg_outline"},
    {&ClientCvars::cg_outlinewidth, "cg_outlinewidth"},
    {&ClientCvars::r_floortint, "r_floortint"},
    {&ClientCvars::r_walltint, "r_walltint"},
    {&ClientCvars::r_skytint, "r_skytint"},
    {&ClientCvars::r_texturescale, "r_texturescale"},
    {&ClientCvars::cg_fov, "cg_fov"},
    {&ClientCvars::cg_swingspeed, "cg_swingspeed"},
    {&ClientCvars::cg_damagenumbers, "cg_damagenumbers"},
    {&ClientCvars::cg_crosshairhitstyle, "cg_crosshairhitstyle"},
    {&ClientCvars::cg_crosshairhitcolor, "cg_crosshairhitcolor"},
    {&ClientCvars::cg_font, "cg_font"},
    {&ClientCvars::cg_crosshairimage, "cg_crosshairimage"},
    {&ClientCvars::cg_crosshairsize, "cg_crosshairsize"},
    {&ClientCvars::cg_crosshaircolor, "cg_crosshaircolor"},
    {&ClientCvars::cg_crosshairalpha, "cg_crosshairalpha"},
    {&ClientCvars::cg_crosshairhittime, "cg_crosshairhittime"},
    {&ClientCvars::cg_hitsound, "cg_hitsound"},
    {&ClientCvars::cg_hitsoundfile, "cg_hitsoundfile"},
    {&ClientCvars::s_hitvolume, "s_hitvolume"},
    {&ClientCvars::cg_fragfeed, "cg_fragfeed"},
    {&ClientCvars::cg_hiteffect, "cg_hiteffect"},
    {&ClientCvars::cg_hiteffectcolor, "cg_hiteffectcolor"},
    {&ClientCvars::cg_hiteffectsize, "cg_hiteffectsize"},
    {&ClientCvars::cg_hiteffecttime, "cg_hiteffecttime"},
    {&ClientCvars::cg_hiteffectparticles, "cg_hiteffectparticles"},
    {&ClientCvars::cg_playerlean, "cg_playerlean"},
    {&ClientCvars::cg_thirdperson, "cg_thirdperson"},
    {&ClientCvars::cg_drawhitboxes, "cg_drawhitboxes"},
    {&ClientCvars::cg_hitboxcolor, "cg_hitboxcolor"},
    {&ClientCvars::cg_hitboxalpha, "cg_hitboxalpha"},
    {&ClientCvars::cg_hitboxthickness, "cg_hitboxthickness"},
    {&ClientCvars::cg_hitboxplayers, "cg_hitboxplayers"},
    {&ClientCvars::cg_hitboxcollision, "cg_hitboxcollision"},
    {&ClientCvars::cg_hitboxcollisioncolor, "cg_hitboxcollisioncolor"},
    {&ClientCvars::cg_beams, "cg_beams"},
    {&ClientCvars::cg_forcemodel, "cg_forcemodel"},
    {&ClientCvars::cg_enemymodel, "cg_enemymodel"},
    {&ClientCvars::cg_ownmodel, "cg_ownmodel"},
    {&ClientCvars::cg_enemybright, "cg_enemybright"},
    {&ClientCvars::cg_enemyheadcolor, "cg_enemyheadcolor"},
    {&ClientCvars::cg_enemyuppercolor, "cg_enemyuppercolor"},
    {&ClientCvars::cg_enemylowercolor, "cg_enemylowercolor"},
    {&ClientCvars::cg_shadows, "cg_shadows"},
    {&ClientCvars::cg_shadowalpha, "cg_shadowalpha"},
    {&ClientCvars::cg_shadowscale, "cg_shadowscale"},
    {&ClientCvars::cg_shadowimage, "cg_shadowimage"},
    {&ClientCvars::cg_playername, "cg_playername"},
    {&ClientCvars::cg_playerhealth, "cg_playerhealth"},
    {&ClientCvars::cg_playeraccuracy, "cg_playeraccuracy"},
    {&ClientCvars::cg_drawaccuracy, "cg_drawaccuracy"},
    {&ClientCvars::cg_drawfight, "cg_drawfight"},
    {&ClientCvars::cg_fightresulttime, "cg_fightresulttime"},
    {&ClientCvars::cg_drawfps, "cg_drawfps"},
    {&ClientCvars::cg_drawfpslows, "cg_drawfpslows"},
    {&ClientCvars::cg_drawping, "cg_drawping"},
    {&ClientCvars::cg_healthbar, "cg_healthbar"},
    {&ClientCvars::voice_enable, "voice_enable"},
    {&ClientCvars::voice_volume, "voice_volume"},
    {&ClientCvars::voice_micgain, "voice_micgain"},
    {&ClientCvars::voice_noisesuppression, "voice_noisesuppression"},
    {&ClientCvars::voice_loopback, "voice_loopback"},
    {&ClientCvars::cg_chattime, "cg_chattime"},
    {&ClientCvars::cg_drawinput, "cg_drawinput"},
    {&ClientCvars::cg_hitdenied, "cg_hitdenied"},
    {&ClientCvars::cg_drawframetimes, "cg_drawframetimes"},
    {&ClientCvars::cl_wheel, "cl_wheel"},
    {&ClientCvars::m_cm360, "m_cm360"},
    {&ClientCvars::m_dpi, "m_dpi"},
    {&ClientCvars::m_privatesens, "m_privatesens"},
    {&ClientCvars::r_windowmode, "r_windowmode"},
    {&ClientCvars::r_resolution, "r_resolution"},
};

// Builds the full table in the order in which start-up registers the cvars. Counted from 0,
// s_hitvolume lands on index 56, the 102 sound rows on 57 to 158, cg_fragfeed on 159 and
// sv_tickrate, the first of the local game's, on 211. The total is 109 client rows + 102 sound
// rows + 63 game rows = 274.
std::vector<ExpectedCvar> expected_cvars() {
    std::vector<ExpectedCvar> all;
    for (const ExpectedCvar& cvar : expected_client_cvars) {
        // Copied before the name is looked at, so that s_hitvolume itself stands in front of the
        // sound rows and not behind them.
        all.push_back(cvar);
        // Lets a single row through to the loop below, as s_hitvolume occurs once in the list; for
        // the other rows the copy is all there is to do.
        if (cvar.name != "s_hitvolume") continue;
        for (const std::string& slot : sound_slot_names) {
            // The order of these three counts as well. For the first slot they give snd_hit0 with
            // an empty default, snd_hit0_vol with 1 and snd_hit0_mute with 0, and only then does
            // snd_hit1 follow.
            all.push_back({slot, "", "a sound file to play instead (e.g. sound/mine.wav; empty = the game's own)"});
            all.push_back({slot + "_vol", "1", "this sound's own volume, 0 to 1 (on top of s_volume)"});
            all.push_back({slot + "_mute", "0", "1 = this sound is muted (its volume is kept for when it's back)"});
        }
    }
    // Goes last because start_up registers the game's cvars after the client's. In front, these
    // rows would push the others back by 63 places and the comparison by index would fail from the
    // first row on.
    all.insert(all.end(), expected_local_game_cvars.begin(), expected_local_game_cvars.end());
    return all;
}

// Gives each test a console and a temporary folder of its own, since googletest builds a new
// fixture object for each test. Nothing is registered when a test begins: it calls start_up()
// itself, which leaves room to run a config or set the practice values on a bare console first.
class ClientVocabularyTest : public ::testing::Test {
protected:
    // Start-up's order: the client's vocabulary, later the local game's
    // cvars and then its practice values.
    ClientCvars start_up() {
        // Fills the console with the client's commands and cvars, and returns the handles the
        // client keeps. They are handles and not references, and they must still lead to the same
        // cvars after the next call has added more; the handle test depends on that.
        ClientCvars cvars = register_client_vocabulary(console);
        register_game_cvars(console);
        // Has to follow both registrations. On a bare console this call creates its seven cvars
        // itself, at the front of the table, and the check of the registration order would then no
        // longer match.
        set_practice_values(console);
        return cvars;
    }

    // Looks the name up anew on each call, so a test can ask for the same cvar before and after
    // start_up() without holding a reference across the registration. An unknown name throws, and
    // googletest reports that as a failure with the name in the message.
    const Cvar& cvar(std::string_view name) const {
        std::optional<CvarHandle> handle = find_cvar(console, name);
        // Must come before the return, because an empty optional has no handle to give and reading
        // it anyway would be undefined behaviour.
        if (!handle) throw std::runtime_error("no cvar " + std::string(name));
        return console[*handle];
    }

    // Must stay declared before console: members are initialised in the order of their
    // declaration, and the console's path is built from this folder. Destruction runs the other
    // way round, so the folder outlives the console.
    testing::TempFolder folder;
    // Gets the cfg folder inside the temporary one as its place for configs. A file written there
    // as early.cfg can therefore be run by the bare name early.
    Console console{folder / "cfg"};
};

// Compares the command table regardless of order. Both sides end up in sorted maps, so
// registration order plays no part, while a missing, extra or reworded command makes the maps
// unequal.
TEST_F(ClientVocabularyTest, CommandTableHoldsEachCommandOnceWithItsHelp) {
    start_up();
    std::map<std::string, std::string> expected;
    for (const ExpectedCommand& command : expected_commands) {
        // emplace keeps the first entry and reports false when the name is already there. Without
        // this check a doubled row would simply drop out of the map, and a wrong count would be
        // the only sign, without saying which name it was.
        EXPECT_TRUE(expected.emplace(command.name, command.help).second) << command.name << " twice";
    }
    // Checks the expected list itself before it is used to judge the console, so a row lost from
    // the list is not mistaken for a surplus command.
    ASSERT_EQ(expected.size(), 88u);
    // Copied into the same map type as the expected side, so that one comparison covers names and
    // help texts together and a failure prints both tables sorted alike.
    const std::map<std::string, std::string> actual(console.commands.begin(), console.commands.end());
    EXPECT_EQ(actual, expected);
}

// Walks the expected and the actual table side by side, which makes a cvar's position part of the
// check. One cvar inserted too early shows up as a row of failures from that place on, not as a
// single one.
TEST_F(ClientVocabularyTest, CvarsComeInRegistrationOrderWithDefaultsAndHelp) {
    start_up();
    const std::vector<ExpectedCvar> expected = expected_cvars();
    // 109 client cvars, 3 for each of the 34 sound slots and 63 of the local game: 109 + 102 + 63
    // = 274.
    ASSERT_EQ(expected.size(), 274u);
    // Ends the test when the sizes differ. The loop uses one index for both tables and would
    // otherwise read past the end of the shorter one.
    ASSERT_EQ(console.cvars.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Cvar& actual = console.cvars[i];
        // Adds the row's place and name to failures in this round. The place is counted from 1, so
        // index 0 is shown as "cvar 1 s_volume".
        SCOPED_TRACE(::testing::Message() << "cvar " << i + 1 << " " << expected[i].name);
        EXPECT_EQ(actual.name, expected[i].name);
        EXPECT_EQ(actual.default_value, expected[i].default_value);
        EXPECT_EQ(actual.help, expected[i].help);
        // Holds for the practice cvars as well, because setting a value leaves the registered mark
        // in place.
        EXPECT_TRUE(actual.registered);
        const auto practice = practice_values.find(expected[i].name);
        // A cvar starts with its default unless the offline game has a value for it. For cg_fov
        // the search ends at end(), so the value must be 90 like the default. For g_damage_lg it
        // finds an entry, so the value must be 3 while default_value, checked above, is still 8.
        EXPECT_EQ(actual.value, practice == practice_values.end() ? expected[i].default_value : practice->second);
    }
}

// Checks the record of handles from three sides: a handle leads to the cvar its field is meant
// for, no two fields share a handle, and the record has no room for a field that handle_fields
// leaves out.
TEST_F(ClientVocabularyTest, EachKeptHandleIsItsNamesCvar) {
    // The handles were given out before the local game's 63 cvars were added, and are used here
    // after that, so the test also shows that they survive the growth of the table.
    const ClientCvars cvars = start_up();
    // The 109 client cvars outside the sound slots, less the three of the menu that have no field:
    // 109 - 3 = 106.
    ASSERT_EQ(handle_fields.size(), 106u);
    std::set<CvarHandle> seen;
    for (const HandleField& field : handle_fields) {
        // Applies the row's member pointer to the record that start_up returned, which yields the
        // handle stored in that field.
        const CvarHandle handle = cvars.*field.field;
        EXPECT_EQ(console[handle].name, field.name);
        // insert reports false for a handle that is already in the set. Two fields filled from the
        // same registration would therefore fail here, with the name of the second one in the
        // message.
        EXPECT_TRUE(seen.insert(handle).second) << field.name;
    }
    // The record has no field beyond these (and none for the menu's three).
    EXPECT_EQ(sizeof(ClientCvars), handle_fields.size() * sizeof(CvarHandle));
}

// A default that is a fraction must appear as text with no digit lost and none added. Floats near
// 302 lie about 0.00003 apart, so 301.99338 needs its five decimals; cut to six significant digits
// it would read 301.993 and name another number.
TEST_F(ClientVocabularyTest, NumberDefaultKeepsItsShortestText) {
    start_up();
    EXPECT_EQ(cvar("pmove_knifejumpvelocity").default_value, "301.99338");
    EXPECT_EQ(cvar("pmove_knifejumpvelocity").value, "301.99338");
    // 15.625 is 15 and 5/8, which binary fractions hold exactly, so the text ends after three
    // decimals with no stray digits behind them.
    EXPECT_EQ(cvar("pmove_knifeedgebug").default_value, "15.625");
}

// The cvars looked at here have practice values that differ from their defaults. g_maxhealth,
// weapon_reload_lg and g_range_lg would show nothing, as their practice values 100, 50 and 768 are
// also their defaults.
TEST_F(ClientVocabularyTest, PracticeValuesReplaceValueButNotDefault) {
    start_up();
    EXPECT_EQ(cvar("g_damage_lg").value, "3");
    // The number has to move together with the text. If the practice values changed the text
    // alone, whoever reads the number would still see the default 8.
    EXPECT_EQ(cvar("g_damage_lg").number, 3.0f);
    EXPECT_EQ(cvar("g_damage_lg").default_value, "8");
    // Setting a value must leave the help from the registration in place; a cvar created by the
    // setting alone has none, as the next test shows.
    EXPECT_EQ(cvar("g_damage_lg").help, "lightning gun damage per hit");
    EXPECT_EQ(cvar("g_forcerespawn").value, "3");
    EXPECT_EQ(cvar("g_forcerespawn").default_value, "20");
    // The default is 0, so a number of 1 can come from nothing but the practice value.
    EXPECT_EQ(cvar("g_vampiric").number, 1.0f);
}

// Runs without start_up(), so no registration has supplied a default or a help text. The practice
// value then serves as the default too: g_damage_lg has 3 for both, where a registered one has 3
// over the default 8.
TEST_F(ClientVocabularyTest, PracticeValueWithoutRegistrationIsCreatedBare) {
    set_practice_values(console);
    // One new cvar per practice value and nothing besides, which makes seven on a console that was
    // bare before.
    ASSERT_EQ(console.cvars.size(), practice_values.size());
    for (const auto& [name, value] : practice_values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(cvar(name).value, value);
        EXPECT_EQ(cvar(name).default_value, value);
        EXPECT_EQ(cvar(name).help, "");
        // Tells a cvar that exists through a setting alone from one the program has registered;
        // start_up() turns this mark on when the registration comes later.
        EXPECT_FALSE(cvar(name).registered);
    }
    // The loop above cannot see the order of creation, because the map is sorted by name and the
    // lookups go by name. These two places pin it: in the map's order g_damage_lg would be at 0
    // and g_fightlock at 1, not at 1 and 6.
    EXPECT_EQ(console.cvars[1].name, "g_damage_lg");
    EXPECT_EQ(console.cvars[6].name, "g_fightlock");
}

// Covers a setting that arrives before its cvar is known. The registration then keeps the value
// already there and adds what was missing: the default, the help and the registered mark. So
// cl_menubeam goes from a bare 0 to a value of 0 with the default 1.
TEST_F(ClientVocabularyTest, ConfigSetBeforeRegistrationKeepsValueAndTakesDefault) {
    // CG_FOV is written in capitals and has to become the same cvar as the later cg_fov. If case
    // made a difference, there would be two of them and the total at the end would be 275.
    testing::write_file(folder / "cfg" / "early.cfg", "set cl_menubeam 0\nset CG_FOV 110\n");
    // The file holds settings and no commands for the client, so nothing may come back from
    // running it.
    ASSERT_TRUE(exec_config_now(console, "early", Clock::now()).empty());
    // Makes sure the setting was in place before the registration. Without this, the checks after
    // start_up() would not show that a value had survived it.
    ASSERT_EQ(cvar("cl_menubeam").value, "0");
    const ClientCvars cvars = start_up();
    EXPECT_EQ(cvar("cl_menubeam").value, "0");
    EXPECT_EQ(cvar("cl_menubeam").default_value, "1");
    EXPECT_EQ(cvar("cl_menubeam").help, "1 = a lightning beam runs from the menu's prompt to what the mouse points at");
    EXPECT_TRUE(cvar("cl_menubeam").registered);
    // Read through the kept handle and not by name, which shows that the registration gave out the
    // handle of the cvar the config had created, and not of a second one.
    EXPECT_EQ(console[cvars.cg_fov].value, "110");
    EXPECT_EQ(console[cvars.cg_fov].default_value, "90");
    // The same total as after a start-up without a config, so both early cvars were taken over and
    // not added again.
    EXPECT_EQ(console.cvars.size(), 274u);
}

// Compares the help texts with each other and not with a literal, so a change to a single member
// of a group fails here. Each group is measured against its first member: r_floortint for the
// tints, cg_playername for the player info.
TEST_F(ClientVocabularyTest, TintsAndPlayerInfoShareOneHelpEach) {
    start_up();
    EXPECT_EQ(cvar("r_walltint").help, cvar("r_floortint").help);
    EXPECT_EQ(cvar("r_skytint").help, cvar("r_floortint").help);
    EXPECT_EQ(cvar("cg_playerhealth").help, cvar("cg_playername").help);
    EXPECT_EQ(cvar("cg_playeraccuracy").help, cvar("cg_playername").help);
}

// Cvars that name an image, model or sound file use empty text for "nothing chosen", so it must
// arrive as empty and not as 0 or a pair of quotes. snd_hit0 and snd_chat, the first and the last
// slot, stand for the sound files.
TEST_F(ClientVocabularyTest, EmptyDefaultsAreEmptyText) {
    start_up();
    for (std::string_view name :
         {"cg_lgflash", "r_floortexture", "r_walltexture", "r_sky", "cg_font", "cg_crosshairimage", "cg_forcemodel",
          "cg_enemymodel", "cg_ownmodel", "cg_shadowimage", "snd_hit0", "snd_chat"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(cvar(name).default_value, "");
        EXPECT_EQ(cvar(name).value, "");
        // Empty text holds no digits to read, and its number has to be 0 instead of something left
        // undefined.
        EXPECT_EQ(cvar(name).number, 0.0f);
    }
}

// The expected table takes this default from the same constant, so a changed address would pass
// there unnoticed. The second check here looks at the text itself and requires it to begin with
// https.
TEST_F(ClientVocabularyTest, BackendAddressDefaultsToTheBackendService) {
    const ClientCvars cvars = start_up();
    EXPECT_EQ(console[cvars.cl_backend].default_value, default_master_address);
    EXPECT_TRUE(console[cvars.cl_backend].default_value.starts_with("https://"));
}

// Text with commands comes back from the console as a list for the client to run. The semicolons
// split the line into four commands, the spaces around them are dropped, and the names are
// lower-cased, so the client has one spelling to compare with. A sign stays part of the name:
// -Attack2 becomes -attack2.
TEST_F(ClientVocabularyTest, CommandsTypedInUpperCaseReachTheClientLowerCased) {
    start_up();
    const std::vector<GameCommand> commands =
        execute_text(console, "+FORWARD; Weapon 6; -Attack2 x; SpecView", Clock::now());
    // The x shows that an argument is passed on even to a command that needs none. The arguments
    // have no capitals here, so the test says nothing about what happens to their case.
    const std::vector<GameCommand> expected = {
        {"+forward", {}}, {"weapon", {"6"}}, {"-attack2", {"x"}}, {"specview", {}}};
    EXPECT_EQ(commands, expected);
}

// The counterpart of the test before: a line made of settings hands back an empty list, where a
// line of commands hands back its commands. The client therefore has no need to handle a cvar's
// name among the commands it receives.
TEST_F(ClientVocabularyTest, CvarsAreNotCommands) {
    start_up();
    // Setting a client cvar by its name is handled inside the console.
    EXPECT_TRUE(execute_text(console, "CG_FOV 100; r_sky mysky", Clock::now()).empty());
    // CG_FOV was typed in capitals and still reached cg_fov, so case is ignored for cvar names as
    // it is for commands. The value goes from the default 90 to 100.
    EXPECT_EQ(cvar("cg_fov").value, "100");
    // The second setting on the line is carried out as well, and replaces an empty default with
    // the text as typed.
    EXPECT_EQ(cvar("r_sky").value, "mysky");
}

}  // namespace
}  // namespace varlo
