// The SDL-event-to-WindowState step fed synthesised events, for what a
// display server does not produce on demand: half wheel notches, control
// characters, minimising, a flipped wheel.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/sdl/key_codes.hpp"
#include "platform/sdl/window_events.hpp"

namespace varlo {
namespace {

// Handed to record_window_event as the source of the window's size. The events built below carry
// no size of their own, so 640x480 in a result can only come from here.
std::pair<std::uint32_t, std::uint32_t> drawable() { return {640, 480}; }

// Not 0, the id a zeroed event has, so an event must name this window to count as its own.
constexpr std::uint32_t our_window = 3;

// Feeds the events in order into one fresh state, as if they had all arrived in a single frame.
WindowState recorded(const std::vector<SDL_Event>& events) {
    WindowState state;
    for (const SDL_Event& event : events) record_window_event(state, event, our_window, drawable);
    return state;
}

SDL_Event wheel(float notches, bool flipped = false) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = notches;
    // The whole-number field cuts fractions off, so half a notch is 0 here and shows only in
    // preciseY.
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

SDL_Event text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copying one byte less than the array holds leaves its last byte at zero, which ends the
    // text.
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

// The scancode is the place of the key, while typed is what the layout puts there. Leaving typed
// out stands for a key without a letter.
SDL_Event key(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false,
              SDL_Keycode typed = SDLK_UNKNOWN) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = typed;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// Belongs to the window under test unless another id is given.
SDL_Event window_event(SDL_WindowEventID id, std::uint32_t window = our_window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    event.window.windowID = window;
    return event;
}

SDL_Event button(Uint8 sdl_button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = sdl_button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event motion(int x, int y, int dx, int dy, Uint32 mouse = 3) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.which = mouse;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    return event;
}

TEST(WindowEvents, WheelSumsNotchesAndHalfNotches) {
    // 0.5 + 0.5 + 1 = 2, where the whole-number fields would add up to just 1.
    EXPECT_EQ(recorded({wheel(0.5f), wheel(0.5f), wheel(1.0f)}).wheel, 2.0f);
    EXPECT_EQ(recorded({wheel(0.5f), wheel(-0.5f)}).wheel, 0.0f);
    // A flipped wheel reports the opposite sign, so the notch is counted negated.
    EXPECT_EQ(recorded({wheel(1.0f, true)}).wheel, -1.0f);
}

// Literals are split after a hex escape because the escape would otherwise take in a following
// letter such as b or c as another digit.
TEST(WindowEvents, TypedTextDropsControlCharacters) {
    // Ctrl+letter control codes, DEL and the C1 range go; U+00A0 stays.
    EXPECT_EQ(recorded({text("a\x01" "b"), text("\x7f"), text("\xc2\x80\xc2\x9f"), text("\xc2\xa0" "c")}).text,
              "ab\xc2\xa0" "c");
    // A character of four bytes passes through whole, though its last three bytes lie between 0x80
    // and 0xBF.
    EXPECT_EQ(recorded({text("\xf0\x9f\x98\x80")}).text, "\xf0\x9f\x98\x80");
    // The byte 0xFF cannot occur in UTF-8 and becomes U+FFFD, the replacement character, while the
    // x before it is kept.
    EXPECT_EQ(recorded({text("x\xff")}).text, "x\xef\xbf\xbd");
}

TEST(WindowEvents, KeysCarryCodesModifiersAndRepeat) {
    // Seven events go in and six come out: the last key has no virtual key code and is left out.
    const WindowState state = recorded({key(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL, false, SDLK_LCTRL),
                                        key(SDL_SCANCODE_C, true, KMOD_LCTRL, false, SDLK_c),
                                        key(SDL_SCANCODE_C, true, KMOD_LCTRL, true, SDLK_c),
                                        key(SDL_SCANCODE_C, false, KMOD_LCTRL | KMOD_RSHIFT | KMOD_RALT, true, SDLK_c),
                                        key(SDL_SCANCODE_LCTRL, false, KMOD_NONE, false, SDLK_LCTRL),
                                        key(SDL_SCANCODE_F13, true, KMOD_NONE, false, SDLK_F13),
                                        key(SDL_SCANCODE_AUDIOPLAY, true)});
    // The fields run code, down, repeat, shift, ctrl, alt, letter. The release of C was sent with
    // its repeat flag set and must come out without it. Left and right modifiers count alike, so
    // KMOD_RSHIFT and KMOD_RALT set shift and alt. Ctrl and F13 type no letter and carry 0.
    EXPECT_EQ(state.keys, (std::vector<KeyEvent>{{17, true, false, false, true, false, 0},
                                                 {67, true, false, false, true, false, 'C'},
                                                 {67, true, true, false, true, false, 'C'},
                                                 {67, false, false, true, true, true, 'C'},
                                                 {17, false, false, false, false, false, 0},
                                                 {124, true, false, false, false, false, 0}}));
}

// The key keeps its US place; the layout's letter rides along (AZERTY: the
// Q place types a, the M place a comma, the place of ; types m).
TEST(WindowEvents, KeysCarryTheLayoutsLetter) {
    const WindowState state = recorded({key(SDL_SCANCODE_Q, true, KMOD_NONE, false, SDLK_a),
                                        key(SDL_SCANCODE_M, true, KMOD_NONE, false, SDLK_COMMA),
                                        key(SDL_SCANCODE_SEMICOLON, true, KMOD_NONE, false, SDLK_m)});
    // Codes follow the place: 81 is Q although the layout types a there. Letters come out in upper
    // case, and the comma, being no letter, gives 0.
    EXPECT_EQ(state.keys, (std::vector<KeyEvent>{{81, true, false, false, false, false, 'A'},
                                                 {77, true, false, false, false, false, 0},
                                                 {186, true, false, false, false, false, 'M'}}));
}

TEST(WindowEvents, ButtonsMotionAndCursor) {
    const WindowState state = recorded({button(SDL_BUTTON_X1, true, 5, 6), button(SDL_BUTTON_X2, false, 7, 8),
                                        button(SDL_BUTTON_RIGHT, true, 1, 1), button(SDL_BUTTON_MIDDLE, false, 1, 1),
                                        motion(40, 50, 3, -4)});
    // The numbers are 1 for right, 2 for middle, and 3 and 4 for the side buttons, whatever order
    // SDL counts them in.
    EXPECT_EQ(state.buttons, (std::vector<MouseButtonEvent>{{3, true}, {4, false}, {1, true}, {2, false}}));
    // The relative step is kept with its device number, apart from the position, which goes to the
    // cursor.
    EXPECT_EQ(state.raw_mouse, (std::vector<RawMouseDelta>{{3, 3, -4}}));
    EXPECT_EQ(state.cursor, (std::pair<std::int32_t, std::int32_t>{40, 50}));
}

TEST(WindowEvents, SizeFocusAndQuit) {
    EXPECT_EQ(recorded({window_event(SDL_WINDOWEVENT_SIZE_CHANGED)}).resized,
              (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
    // Minimising counts as a size of 0 by 0 and replaces the earlier size, as the later event
    // wins.
    EXPECT_EQ(recorded({window_event(SDL_WINDOWEVENT_SIZE_CHANGED), window_event(SDL_WINDOWEVENT_MINIMIZED)}).resized,
              (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    // Gaining and then losing the focus within one batch leaves the last state.
    EXPECT_EQ(recorded({window_event(SDL_WINDOWEVENT_FOCUS_GAINED), window_event(SDL_WINDOWEVENT_FOCUS_LOST)}).focus,
              false);
    EXPECT_TRUE(recorded({window_event(SDL_WINDOWEVENT_CLOSE)}).quit);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(recorded({quit}).quit);
    // An event of no interest leaves the state as it began: resized holds no value, which is
    // distinct from a size of 0 by 0.
    const WindowState quiet = recorded({window_event(SDL_WINDOWEVENT_EXPOSED)});
    EXPECT_FALSE(quiet.quit);
    EXPECT_FALSE(quiet.resized);
    EXPECT_FALSE(quiet.focus);
}

TEST(WindowEvents, AnotherWindowsSizeFocusAndCloseChangeNothing) {
    // A second window of the same program, whose events arrive in the same queue.
    constexpr std::uint32_t helper_window = our_window + 1;
    const WindowState state = recorded({window_event(SDL_WINDOWEVENT_FOCUS_LOST, helper_window),
                                        window_event(SDL_WINDOWEVENT_SIZE_CHANGED, helper_window),
                                        window_event(SDL_WINDOWEVENT_MINIMIZED, helper_window),
                                        window_event(SDL_WINDOWEVENT_CLOSE, helper_window)});
    EXPECT_FALSE(state.quit);
    EXPECT_FALSE(state.resized);
    EXPECT_FALSE(state.focus);
    // Starting from a focus that is held shows that the other window's loss does not overwrite it.
    EXPECT_EQ(
        recorded({window_event(SDL_WINDOWEVENT_FOCUS_GAINED), window_event(SDL_WINDOWEVENT_FOCUS_LOST, helper_window)})
            .focus,
        true);
}

TEST(KeyCodes, UsPositionsToVirtualKeys) {
    // Letters and digits have their ASCII codes, the F keys run on from 112, so F24 is 112 + 23 =
    // 135, and the keypad digits run on from 96. Zero needs its own case because SDL places it
    // after 9, not before 1. The left and right keys of a modifier share one code.
    const std::vector<std::pair<SDL_Scancode, std::uint16_t>> cases{
        {SDL_SCANCODE_A, 65},       {SDL_SCANCODE_Z, 90},       {SDL_SCANCODE_1, 49},      {SDL_SCANCODE_9, 57},
        {SDL_SCANCODE_0, 48},       {SDL_SCANCODE_GRAVE, 192},  {SDL_SCANCODE_LSHIFT, 16}, {SDL_SCANCODE_RSHIFT, 16},
        {SDL_SCANCODE_LCTRL, 17},   {SDL_SCANCODE_RCTRL, 17},   {SDL_SCANCODE_LALT, 18},   {SDL_SCANCODE_RALT, 18},
        {SDL_SCANCODE_F1, 112},     {SDL_SCANCODE_F12, 123},    {SDL_SCANCODE_F24, 135},   {SDL_SCANCODE_KP_0, 96},
        {SDL_SCANCODE_KP_9, 105},   {SDL_SCANCODE_RETURN, 13},  {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_SPACE, 32},
        {SDL_SCANCODE_LEFT, 37},    {SDL_SCANCODE_UP, 38},      {SDL_SCANCODE_RIGHT, 39},  {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_DELETE, 46},  {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},    {SDL_SCANCODE_MINUS, 189},
        {SDL_SCANCODE_SLASH, 191},  {SDL_SCANCODE_PAGEUP, 33},  {SDL_SCANCODE_INSERT, 45},
    };
    for (const auto& [scancode, code] : cases) {
        EXPECT_EQ(virtual_key_of_scancode(scancode), code) << SDL_GetScancodeName(scancode);
    }
    // Keys without a code give none rather than 0, so a caller can leave them out.
    EXPECT_EQ(virtual_key_of_scancode(SDL_SCANCODE_UNKNOWN), std::nullopt);
    EXPECT_EQ(virtual_key_of_scancode(SDL_SCANCODE_MUTE), std::nullopt);
}

}  // namespace
}  // namespace varlo
