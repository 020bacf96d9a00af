/*
 * Fills the console with the client's commands and cvars from constant tables, so adding a command
 * here means adding a row. One pass over the plain commands registers each and, behind three of
 * them, a block of cvars; a second pass turns each held action into a plus and a minus command; a
 * last block of cvars closes the sequence. Commands get only a name and a help text here, while
 * what they do is decided by the handlers the frame loop is given.
 */
#include "varlo/main/client_commands.hpp"

#include <string>
#include <string_view>

#include "common/command_buffer.hpp"

namespace varlo {
namespace {

// Holds views, not copies, so a row needs text with static storage, as the literals below have.
struct CommandRow {
    std::string_view name;
    std::string_view help;
};

// Row order is registration order, and the blocks of cvars hang on row names, so moving or
// renaming a row can move or lose a block. Pairs written out here, such as +noclip and -noclip,
// have a bare toggle form or a release help of their own, which the table of held actions cannot
// give. Keys and ranges named in the help are plain text: nothing here checks them, and a changed
// default bind leaves them as they were.
constexpr CommandRow plain_commands[] = {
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
};

// Each action gives "+action" (the key went down) and "-action" (it went up).
constexpr CommandRow held_actions[] = {
    {"forward", "hold: run forward (W)"},
    {"back", "hold: run back (S)"},
    {"moveleft", "hold: strafe left (A)"},
    {"moveright", "hold: strafe right (D)"},
    {"moveup", "hold: jump (space)"},
    {"movedown", "hold: crouch (C or ctrl)"},
    {"attack", "hold: fire / knife slash (mouse1)"},
    {"attack2", "hold: knife stab (mouse2)"},
};

// One text serves the minus half of every held action, since the plus half's help already tells
// what the action does.
constexpr std::string_view held_release_help = "let go of the key (see the + version)";

// The cvar blocks that follow a plain command.
struct CvarBlockPlace {
    // Must equal a name in the plain commands letter for letter; a name that matches no row leaves
    // its block out without any message.
    std::string_view after_command;
    ClientCvarBlock block;
};

constexpr CvarBlockPlace cvar_block_places[] = {
    {"weapprev", ClientCvarBlock::after_weapprev},
    {"savefight", ClientCvarBlock::after_savefight},
    {"specview", ClientCvarBlock::after_specview},
};

}  // namespace

// Starts from a fresh set of handles, passes it to each block call and returns it, so the set is
// complete only after the last block. Call it before the configs run, so that their lines find the
// commands and cvars they name.
ClientCvars register_client_vocabulary(Console& console) {
    ClientCvars cvars;
    for (const CommandRow& command : plain_commands) {
        register_command(console, command.name, command.help);
        // Each row is compared with all the places, so a block lands straight after its command:
        // "weapprev" is registered, then its block, then "map".
        for (const CvarBlockPlace& place : cvar_block_places) {
            // There is no early exit: two places naming the same command would both be registered,
            // in the table's order.
            if (place.after_command == command.name) register_client_cvar_block(console, cvars, place.block);
        }
    }
    for (const CommandRow& action : held_actions) {
        // The row "forward" becomes "+forward" with its own help and "-forward" with the shared
        // one; bare "forward" is not registered. Eight rows thus give sixteen commands.
        register_command(console, "+" + std::string(action.name), action.help);
        register_command(console, "-" + std::string(action.name), held_release_help);
    }
    // Stands outside the place table because it follows the held actions, not a plain command.
    register_client_cvar_block(console, cvars, ClientCvarBlock::after_held_actions);
    return cvars;
}

}  // namespace varlo
