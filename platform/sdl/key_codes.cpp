/*
 * Translates an SDL scancode by trying three sources in turn: a table of single keys, the paired
 * modifiers, then runs where the code follows from an offset. No scancode appears in more than one
 * source, so the order of the lookups does not affect the result. All data is constant and nothing
 * is kept between calls.
 */
#include "platform/sdl/key_codes.hpp"

#include <SDL.h>

#include <array>
#include <utility>

namespace varlo {

namespace {

// The array size must match the number of entries. Spare elements would be zero-filled pairs, and
// scancode 0 (SDL_SCANCODE_UNKNOWN) would then yield key 0 instead of none.
constexpr std::array<std::pair<SDL_Scancode, std::uint16_t>, 43> named_keys{{
    {SDL_SCANCODE_RETURN, 13},       {SDL_SCANCODE_ESCAPE, 27},     {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},           {SDL_SCANCODE_SPACE, 32},      {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, 187},      {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_BACKSLASH, 220},   {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_GRAVE, 192},       {SDL_SCANCODE_COMMA, 188},     {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},       {SDL_SCANCODE_CAPSLOCK, 20},   {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_SCROLLLOCK, 145},  {SDL_SCANCODE_PAUSE, 19},      {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_HOME, 36},         {SDL_SCANCODE_PAGEUP, 33},     {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_END, 35},          {SDL_SCANCODE_PAGEDOWN, 34},   {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_LEFT, 37},         {SDL_SCANCODE_DOWN, 40},       {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_MINUS, 109},    {SDL_SCANCODE_KP_PLUS, 107},   {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_KP_0, 96},         {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_APPLICATION, 93},  {SDL_SCANCODE_LGUI, 91},       {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_0, 48},
}};

// Runs of consecutive scancodes that map to consecutive codes.
struct KeyRun {
    SDL_Scancode first;
    SDL_Scancode last;
    std::uint16_t first_key;
};

// A run needs both sides to rise in step. SDL puts 0 after 9, while its code 48 comes before 49,
// so extending the digit run would give 58; keypad 0 is kept out for the same reason. F1-F24 have
// unbroken key codes, but SDL's scancodes jump between F12 and F13, hence two runs.
constexpr std::array<KeyRun, 5> key_runs{{
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 65},       // letters
    {SDL_SCANCODE_1, SDL_SCANCODE_9, 49},       // digits 1-9; 0 is in the table
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, 112},   // F1-F12
    {SDL_SCANCODE_F13, SDL_SCANCODE_F24, 124},  // F13-F24
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, 97}, // keypad 1-9
}};

}  // namespace

std::optional<std::uint16_t> virtual_key_of_scancode(int scancode) {
    for (const auto& [code, key] : named_keys) {
        if (code == scancode) return key;
    }
    // Left and right modifiers share one code each.
    if (scancode == SDL_SCANCODE_LCTRL || scancode == SDL_SCANCODE_RCTRL) return std::uint16_t{17};
    if (scancode == SDL_SCANCODE_LSHIFT || scancode == SDL_SCANCODE_RSHIFT) return std::uint16_t{16};
    if (scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT) return std::uint16_t{18};
    for (const KeyRun& run : key_runs) {
        if (scancode >= run.first && scancode <= run.last) {
            // For example SDL_SCANCODE_C is 6 and the run starts at SDL_SCANCODE_A, 4, so the
            // result is 65 + 2 = 67.
            return static_cast<std::uint16_t>(run.first_key + (scancode - run.first));
        }
    }
    return std::nullopt;
}

}  // namespace varlo
