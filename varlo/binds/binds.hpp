#pragma once

// The client's key binds: which console text each key, mouse button and
// wheel notch runs, and how the "+" actions in those texts behave (held while
// a key is down, flipped on each press, or run once). The main loop owns one
// Binds for the whole run, feeds it the frame's input and runs the texts it
// returns through the console; the bind commands (bind_commands.hpp) and the
// config writer (bind_config.hpp) work on the same record.
//
// Entry points: default_binds, bind_key, unbind_key, unbind_all,
// bind_of_key_name, bind_mode_of, set_bind_mode; per frame
// key_event_commands, wheel_commands, menu_key_command,
// take_pending_commands and release_held_actions.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "varlo/binds/key_names.hpp"

namespace varlo {

enum class BindMode : std::uint8_t {
    hold = 0,    // on while any key holding it is down
    toggle = 1,  // each press flips it; releases do nothing
    press = 2,   // runs as written on each press
};

// "hold", "toggle" or "press".
std::string_view bind_mode_word(BindMode mode);

struct Binds {
    // Minus forms owed because an action's mode changed while it was on; the
    // main loop runs them once (take_pending_commands).
    std::vector<std::string> pending;
    // Bound text of each key under its canonical name, stored as written.
    std::map<std::string, std::string> keys;
    // Actions that are on. Hold: the canonical names of the keys holding the
    // action down. Toggle: one empty text as the "on" mark. An action is on
    // while its set is non-empty; empty sets may stay in the map.
    std::map<std::string, std::set<std::string>> held;
    // Modes chosen with bindmode, under the lower-case action name without
    // leading "+" and "-"; only hold and toggle are stored.
    std::map<std::string, BindMode> modes;
};

struct DefaultBind {
    std::string_view key;
    std::string_view text;
};

// The binds a new player starts with, in the order the binds page lists them.
inline constexpr std::array<DefaultBind, 22> default_bind_table{{
    {"w", "+forward"},       {"s", "+back"},           {"a", "+moveleft"},         {"d", "+moveright"},
    {"space", "+moveup"},    {"c", "+movedown"},       {"ctrl", "+movedown"},      {"tab", "+scores"},
    {"mouse1", "+attack"},   {"mouse2", "+attack2"},   {"mouse4", "+voicerecord"}, {"1", "weapon 1"},
    {"6", "weapon 6"},       {"mwheelup", "weapnext"}, {"mwheeldown", "weapprev"}, {"t", "messagemode"},
    {"f1", "serverbrowser"}, {"f2", "replays"},        {"f9", "savereplay"},       {"f10", "savefight"},
    {"f", "savepos"},        {"r", "loadpos"},
}};

// Replaces every bind with the defaults; pending, held actions and modes
// stay as they are (so bindreset keeps the player's modes).
void default_binds(Binds& binds);

// Removes every bind; nothing else changes.
void unbind_all(Binds& binds);

// Binds the key to a copy of the text, replacing its previous bind.
// Fails with "no key called {}" (the key text as written) for a text that
// names no key.
Status bind_key(Binds& binds, std::string_view key_text, std::string_view command);

// Removes the key's bind; an unbound key is no error. Fails as bind_key.
Status unbind_key(Binds& binds, std::string_view key_text);

// The key's bound text; none when the text names no key or the key is unbound.
std::optional<std::string> bind_of_key_name(const Binds& binds, std::string_view key_text);

// The action text without its leading "+" and "-" characters, as written.
std::string_view strip_sign_prefix(std::string_view action);

// The mode of a piece: its stored mode under the piece without leading "+"
// and "-" (compared exactly), else hold for a piece written with "+" and
// press for any other.
BindMode bind_mode_of(const Binds& binds, std::string_view piece, bool starts_with_plus);

// Stores a mode for an action (press removes the stored one) under its name
// without leading signs, lower-cased. An action that is on is dropped from
// the held actions and its minus form queued in `pending`, so that nothing
// stays down under a mode that would never release it.
void set_bind_mode(Binds& binds, std::string_view action, BindMode mode);

// The console text one press or release of the input runs, or none: the
// bound text cut at ';', each trimmed piece run as its mode says, the
// commands joined with "; ".
std::optional<std::string> key_event_commands(Binds& binds, KeyCode code, bool pressed);

// Whether the cl_wheel value asks for the wheel to jump instead of running
// binds ("jump" in any ASCII letter case).
bool wheel_is_jump(std::string_view cl_wheel);

// The texts the frame's wheel movement runs, in order, each to be run on its
// own: the movement in notches (sign removed, rounded to the nearest whole
// number) gives that many press-and-release pairs of wheel up (movement above
// zero) or wheel down. Nothing when cl_wheel makes the wheel jump.
std::vector<std::string> wheel_commands(Binds& binds, float wheel_notches, std::string_view cl_wheel);

// The keyboard key's bound text, trimmed, when it is "replays" or
// "serverbrowser" (ASCII case-insensitive): keys that open and close those
// windows keep working while a menu or window has the keyboard.
std::optional<std::string> menu_key_command(const Binds& binds, std::uint16_t virtual_key);

// The whole pending list joined with "; ", leaving it empty; none when empty.
std::optional<std::string> take_pending_commands(Binds& binds);

// Empties the held actions and returns the minus form of every action that
// was on, joined with "; " (none when none was on): run when the game loses
// the input, so nothing stays held behind a menu, window or the console.
std::optional<std::string> release_held_actions(Binds& binds);

}  // namespace varlo
