#pragma once

// Cvars of a console: register (with default and help), find, set, toggle,
// mark secret, show and list them, and read a value as a duration. Works on
// the Console it is given only (no files or clock); the one thing shared is
// the counter that hands out cvar stamps, so that a stamp never names two
// different sets of values, in any two consoles.

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "common/console.hpp"

namespace varlo {

// Registers a cvar, creating it when new. An existing cvar (one a config file
// set before the program registered it) keeps its value and takes the new
// default and help.
CvarHandle register_cvar(Console& console, std::string_view name, std::string_view default_value,
                         std::string_view help);
CvarHandle register_cvar_f32(Console& console, std::string_view name, float default_value,
                             std::string_view help);

// Appends a new cvar; the caller makes sure that no cvar of that name exists.
CvarHandle create_cvar(Console& console, std::string_view name, std::string_view text,
                       std::string_view help, bool registered);

std::optional<CvarHandle> find_cvar(const Console& console, std::string_view name);

// Every value change of a cvar goes through here (or create_cvar), which
// gives the console a new cvar_stamp.
void set_cvar(Console& console, CvarHandle handle, std::string_view text);

// A stamp not handed out before in this program.
uint64_t new_cvar_stamp();

// Sets the cvar of that name, or creates it unregistered without help text.
void set_or_create_cvar(Console& console, std::string_view name, std::string_view text);

// Marks a cvar whose texts must never reach the screen or a log.
void mark_cvar_secret(Console& console, CvarHandle handle);

inline constexpr std::string_view hidden_text = "(hidden)";

// A value or default of the cvar as the console shows it: hidden_text for a
// secret one that is not empty, else the text itself.
std::string_view shown_text(const Cvar& cvar, std::string_view text);

// "1" when the number is 0 (or the value is not a number), else "0".
void toggle_cvar(Console& console, CvarHandle handle);

// Every cvar, by name compared byte by byte.
std::vector<const Cvar*> sorted_cvars(const Console& console);

// The value read as a number, NaN when the text is no number at all ("",
// "abc", "0,5"). `Cvar::number` reads such a text as 0; the readers that
// give a word a meaning of its own (the usual speed, the usual tick rate)
// read through here, so a word never turns into the smallest setting.
float cvar_number_or_nan(const Console& console, CvarHandle handle);

// The number read as milliseconds; not above 0 (NaN included) gives zero,
// and a length too long to hold gives the longest duration.
std::chrono::nanoseconds cvar_ms_duration(const Console& console, CvarHandle handle);

}  // namespace varlo
