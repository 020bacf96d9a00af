#pragma once

// Where each frame's keys, typed text, buttons, wheel and mouse motion go.
// Two halves around the menu frame: before it, the console key, Escape's
// chain, the vote keys, the menu keys and the console's input line take
// what they own and the rest becomes the UI's input; after it, the game
// decides whether it has the input, feeds the chat line, runs the binds,
// turns the mouse into view angles, lets go of every held action when it
// loses the input and captures or frees the cursor.
// Entry points: mouse_look_factor, apply_mouse_look, key_capture,
// escape_menu_may_open, settle_vote_and_escape, ui_key_routing,
// text_and_pointer_input, OpenBeforeRouting, game_input.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/command_buffer.hpp"
#include "platform/sdl/window_state.hpp"
#include "ui/input_events.hpp"

namespace varlo {

struct ClientApp;

inline constexpr std::uint16_t vk_backspace = 8;
inline constexpr std::uint16_t vk_tab = 9;
inline constexpr std::uint16_t vk_enter = 13;
inline constexpr std::uint16_t vk_escape = 27;
inline constexpr std::uint16_t vk_space = 32;
inline constexpr std::uint16_t vk_up = 38;
inline constexpr std::uint16_t vk_down = 40;
inline constexpr std::uint16_t vk_f1 = 112;
inline constexpr std::uint16_t vk_f2 = 113;
inline constexpr std::uint16_t vk_console = 192;

inline constexpr std::size_t chat_line_limit = 150;

// Degrees of turn per mouse count: a full turn over `cm360` centimetres of
// travel at `dpi` counts per inch. Below 0.1 cm and 1 dpi (and not a
// number) the floors hold.
float mouse_look_factor(float cm360, float dpi);

// Each delta in order: the yaw falls as the mouse moves right and stays in
// [0, 360); the pitch rises as it moves towards the player, within ±89.
void apply_mouse_look(float& yaw, float& pitch, std::span<const RawMouseDelta> deltas, float k);

// The name of the frame's first key, button or wheel movement that has one
// (repeats left out): what a press-a-key dialog takes.
std::optional<std::string> key_capture(const WindowState& frame);

// The game is in play, no connection attempt runs and no chat line is open.
bool escape_menu_may_open(const ClientApp& app);

// Closes the escape menu in a frame where it may not be open. Returns
// whether the vote keys are live this frame.
bool settle_vote_and_escape(ClientApp& app);

// The key half before the menu frame: the scoreboard pointer's release,
// then every key event; what the UI gets goes to `ui_input`, the texts run
// here to `frame_commands`. `hud_has_scoreboard`: the frame's HUD exists
// and shows the scoreboard.
void ui_key_routing(ClientApp& app, bool vote_keys, bool hud_has_scoreboard, std::vector<ui::InputEvent>& ui_input,
                    std::vector<GameCommand>& frame_commands);

// The frame's text, pointer and wheel for the UI when a window or menu is
// up; returns the menu frame's console-window flag.
bool text_and_pointer_input(const ClientApp& app, std::vector<ui::InputEvent>& ui_input, float pixels_per_point);

// Which windows were open before this frame's key routing began.
struct OpenBeforeRouting {
    bool console = false;
    bool escape_menu = false;
    bool browser = false;
    bool replay_viewer = false;
    bool any() const { return console || escape_menu || browser || replay_viewer; }
};

// The game half after the menu frame; its texts go to the command queue.
void game_input(ClientApp& app, const OpenBeforeRouting& before);

}  // namespace varlo
