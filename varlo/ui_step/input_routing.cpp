/*
 * Shares out one frame's keys, typed text, buttons, wheel and mouse movement between the console,
 * the windows and the game. settle_vote_and_escape returns the vote flag that ui_key_routing
 * takes; ui_key_routing may then open or close windows, and text_and_pointer_input passes on the
 * typed text that an Enter in the console has not used up. game_input belongs after these, because
 * it decides from the windows as they now stand whether the game has the input. Resulting commands
 * go into frame_commands or app.commands.
 */
#include "varlo/ui_step/input_routing.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/text.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/console_ui/console_keys.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

// The text runs on the console at once; the game commands that come back are only appended to the
// caller's list. run_into_queue does the same with the client's own queue.
void run_into(ClientApp& app, std::string_view text, std::vector<GameCommand>& out) {
    for (GameCommand& command : execute_text(app.console, text, app.frame_start)) out.push_back(std::move(command));
}

void run_into_queue(ClientApp& app, std::string_view text) {
    for (GameCommand& command : execute_text(app.console, text, app.frame_start)) {
        app.commands.push_back(std::move(command));
    }
}

// A connection being started holds the keyboard too, even with the console closed.
bool console_owns_keyboard(const ClientApp& app) { return app.console_keys.open || app.connect_started.has_value(); }

// A window or menu that takes the keys the console does not own.
bool a_window_is_up(const ClientApp& app) {
    // The game menu does not count in replays mode, so there it does not turn keys into UI input
    // by itself.
    return app.browser.window_open || app.replay_viewer.open || app.escape_menu_open ||
           (app.game_menu_shown && !app.replays_mode) || app.pending_config.has_value();
}

// What the console's line takes of typed text: no console key characters
// and no control characters.
bool console_line_character(char32_t c) { return c != U'`' && c != U'~' && c >= 32 && c != 127; }

// Keys and typed text reach the client as two lists with no order between
// them, and the line field takes its text only in the menu frame, after the
// keys. Enter therefore first puts the frame's typed text at the end of the
// line, then takes the line: what was typed before Enter in a slow frame is
// in the command, and the field is not given the same text again.
void typed_text_into_console_line(ClientApp& app) {
    // A reference, so the clear at the end empties the frame's own text and text_and_pointer_input
    // finds nothing left to send.
    std::string& typed = app.frame_input.text;
    for (std::size_t at = 0; at < typed.size();) {
        const DecodedChar c = decode_utf8_at(typed, at);
        at += c.length;
        if (console_line_character(c.code_point)) append_utf8(app.console_keys.input, c.code_point);
    }
    typed.clear();
}

// The keys the console's line and the windows handle themselves; the rest
// become UI events.
void special_key(ClientApp& app, const KeyEvent& event, std::vector<ui::InputEvent>& ui_input,
                 std::vector<GameCommand>& frame_commands) {
    // Worked out before the key is handled, since console_key is given the console's state and may
    // change it.
    const bool console_has_keys = console_owns_keyboard(app);
    if (console_has_keys && event.down && event.key == vk_enter) typed_text_into_console_line(app);
    if (console_has_keys && console_key(app.console_keys, event.key, event.down, event.repeat,
                                                  app.connect_started.has_value(), app.console, frame_commands,
                                                  app.frame_start)) {
        return;
    }
    // route_key has already used up a first Escape press with the console closed and no connection
    // starting. What gets here is a repeat, or an Escape the console did not take. One event
    // closes one window, the browser before the replay viewer.
    if (event.down && event.key == vk_escape) {
        if (app.browser.window_open) {
            app.browser.window_open = false;
        } else if (app.replay_viewer.open) {
            app.replay_viewer.open = false;
        }
    } else if (std::optional<ui::InputEvent> ui_event = ui::clipboard_key_event(event)) {
        ui_input.push_back(std::move(*ui_event));
    }
}

// One key event of the first half; false when it was used up before the
// console's line and the UI.
void route_key(ClientApp& app, const KeyEvent& event, bool vote_keys, std::vector<ui::InputEvent>& ui_input,
               std::vector<GameCommand>& frame_commands) {
    // The scoreboard pointer comes first, so the Escape that ends it does not also close a window
    // or open the escape menu.
    const bool fresh_press = event.down && !event.repeat;
    if (app.scoreboard_pointer.active && fresh_press && (event.key == vk_escape || event.key == vk_tab)) {
        app.scoreboard_pointer = {};
        return;
    }
    if (event.down) {
        // Only the first press votes, F1 for yes and F2 for no. With the console open these keys
        // go on to it instead.
        if (vote_keys && !event.repeat && !app.console_keys.open && (event.key == vk_f1 || event.key == vk_f2)) {
            run_into(app, event.key == vk_f1 ? "vote yes" : "vote no", frame_commands);
            return;
        }
        // The load-config window sits above every other window: Escape
        // closes it first, even over the console.
        if (event.key == vk_escape && app.pending_config) {
            app.pending_config.reset();
            return;
        }
        // The console key is handled whatever window is up, so the console can be opened over it.
        // Its release and repeats take the ordinary path below.
        if (event.key == vk_console && !event.repeat) {
            console_key(app.console_keys, event.key, event.down, event.repeat, app.connect_started.has_value(),
                        app.console, frame_commands, app.frame_start);
            return;
        }
    }
    if (!event.repeat) {
        if (!app.console_keys.open) {
            // A key bound to a menu command is used up on release as well, though only the press
            // runs it. keys skips the same keys, so the command does not run a second time.
            if (std::optional<std::string> text = menu_key_command(app.binds, event.key)) {
                if (event.down) run_into(app, *text, frame_commands);
                return;
            }
        }
        // Each press does one thing: it closes the browser, else the replay viewer, else toggles
        // the escape menu. It is used up even when none of these applies.
        if (event.down && event.key == vk_escape && !app.connect_started && !app.console_keys.open) {
            if (app.browser.window_open) {
                app.browser.window_open = false;
            } else if (app.replay_viewer.open) {
                app.replay_viewer.open = false;
            } else if (escape_menu_may_open(app)) {
                app.escape_menu_open = !app.escape_menu_open;
            }
            return;
        }
    }
    // With nothing open the key is left alone here; it stays in the frame's list, where keys looks
    // it up in the binds.
    if (!console_owns_keyboard(app) && !a_window_is_up(app)) return;
    special_key(app, event, ui_input, frame_commands);
}

// Stricter than console_line_character: the control characters 128 to 159 are refused as well as
// 127.
bool chat_character_allowed(char32_t c) { return c != U'`' && c != U'~' && c >= 32 && !(c >= 127 && c <= 159); }

// Counts characters rather than bytes, so an accented letter of two bytes uses up one place of the
// chat limit.
std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_utf8_at(text, at).length) ++count;
    return count;
}

// Steps back over UTF-8 continuation bytes to the lead byte. In "a" followed by a three-byte
// character, at goes from 3 to 1 and the erase leaves "a". Empty text stays as it is.
void drop_last_code_point(std::string& text) {
    if (text.empty()) return;
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text.erase(at);
}

// The open chat line's typing and keys; Escape and Enter close it.
void chat_line_step(ClientApp& app) {
    // The chat line must be open. Typed text is added before the keys are read, so an Enter in the
    // same frame sends it and a Backspace removes from its end.
    std::string& line = *app.chat_line;
    std::size_t length = code_points(line);
    const std::string_view typed = app.frame_input.text;
    for (std::size_t at = 0; at < typed.size();) {
        const DecodedChar c = decode_utf8_at(typed, at);
        at += c.length;
        // Characters beyond the limit are dropped and the line stays open.
        if (chat_character_allowed(c.code_point) && length < chat_line_limit) {
            append_utf8(line, c.code_point);
            ++length;
        }
    }
    // Repeats are not skipped, so a held Backspace goes on deleting. Keys after an Escape or Enter
    // are not read here.
    for (const KeyEvent& event : app.frame_input.keys) {
        if (!event.down) continue;
        if (event.key == vk_backspace) {
            drop_last_code_point(*app.chat_line);
        } else if (event.key == vk_escape) {
            app.chat_line.reset();
            return;
        } else if (event.key == vk_enter) {
            // The text is moved out before the reset destroys it, and taken must outlive said,
            // which only views it.
            const std::string taken = std::move(*app.chat_line);
            app.chat_line.reset();
            const std::string_view said = trim_white_space(taken);
            if (said.empty()) return;
            // A leading slash makes the rest console text: "/kill" runs "kill". Anything else is
            // sent as chat.
            if (said.front() == '/') {
                run_into_queue(app, said.substr(1));
            } else {
                app.commands.push_back(GameCommand{"say", {std::string(said)}});
            }
            return;
        }
    }
}

// The first matching use wins: the right button activates the pointer while the scoreboard is up,
// the first two buttons change the followed player while spectating, and the rest goes to the
// binds. The first two uses take the release too, without acting on it.
void mouse_buttons(ClientApp& app) {
    for (const MouseButtonEvent& event : app.frame_input.buttons) {
        if (event.button == 1 && app.scoreboard) {
            if (event.down) app.scoreboard_pointer.active = true;
        } else if (event.button <= 1 && app.server_view.spectating) {
            if (event.down) app.commands.push_back(GameCommand{"follow", {event.button == 0 ? "next" : "prev"}});
        } else if (std::optional<std::string> text =
                       key_event_commands(app.binds, KeyCode::mouse_button(event.button), event.down)) {
            run_into_queue(app, *text);
        }
    }
}

// Repeats are skipped, so a held key triggers its bind once. While a player is followed as a
// spectator, space switches the view instead of running its bind.
void keys(ClientApp& app) {
    for (const KeyEvent& event : app.frame_input.keys) {
        if (event.repeat || menu_key_command(app.binds, event.key)) continue;
        if (event.key == vk_space && app.server_view.spectating && app.server_view.camera.follows_player) {
            if (event.down) app.commands.push_back(GameCommand{"specview", {}});
        } else if (std::optional<std::string> text =
                       key_event_commands(app.binds, KeyCode::keyboard(event.key), event.down)) {
            run_into_queue(app, *text);
        }
    }
}

void wheel(ClientApp& app, bool chat_frame) {
    // A chat frame or a NaN counts as no movement, so neither can jump or run a wheel bind.
    const float notches = chat_frame || std::isnan(app.frame_input.wheel) ? 0.0f : app.frame_input.wheel;
    const std::string& cl_wheel = app.console[app.cvars.cl_wheel].value;
    if (wheel_is_jump(cl_wheel)) {
        // Either direction jumps, and half a notch is enough: 0.5 rounds to 1, 0.4 to 0.
        if (std::round(std::fabs(notches)) >= 1.0f) app.wheel_jump = true;
        return;
    }
    for (const std::string& text : wheel_commands(app.binds, notches, cl_wheel)) run_into_queue(app, text);
}

// Acts only in the frame in which the game loses the input. The binds see no key releases from
// then on, so held actions are released here; otherwise they would stay on.
void release_on_input_loss(ClientApp& app) {
    if (!app.input_active_before || app.input_active) return;
    if (std::optional<std::string> released = release_held_actions(app.binds)) run_into_queue(app, *released);
    app.held = {};
    app.push_to_talk = false;
    app.wheel_jump = false;
    app.scoreboard = false;
}

}  // namespace

// Degrees turned per mouse count. With 25.4 cm for a full turn and 400 dpi, a turn is 10 inches or
// 4000 counts, which gives 0.09. The two floors keep the divisor above zero.
float mouse_look_factor(float cm360, float dpi) {
    // fmax returns the other operand for a NaN, so a NaN takes the floor.
    const float cm = std::fmax(cm360, 0.1f);
    const float counts_per_inch = std::fmax(dpi, 1.0f);
    return 360.0f / (cm / 2.54f * counts_per_inch);
}

void apply_mouse_look(float& yaw, float& pitch, std::span<const RawMouseDelta> deltas, float k) {
    for (const RawMouseDelta& delta : deltas) {
        // Moving right lowers the yaw, which stays from 0 up to but not including 360. From yaw
        // 10, 200 counts at 0.09 give -8, which becomes 352; fmod keeps the sign, hence the added
        // turn.
        float turned = std::fmod(yaw - static_cast<float>(delta.dx) * k, 360.0f);
        if (turned < 0) turned += 360.0f;
        // A tiny negative remainder plus 360 rounds to 360 itself.
        if (turned >= 360.0f || !std::isfinite(turned)) turned = 0.0f;
        yaw = turned;
        // The order of the operands matters: with a NaN, max returns its first argument, so the
        // pitch becomes -89 instead of staying NaN.
        pitch = std::min(89.0f, std::max(-89.0f, pitch + static_cast<float>(delta.dy) * k));
    }
}

// Names the input pressed this frame: keys win over buttons, and buttons over the wheel. Releases,
// key repeats and inputs without a name are passed over, so a key still held from earlier is not
// captured.
std::optional<std::string> key_capture(const WindowState& frame) {
    for (const KeyEvent& event : frame.keys) {
        if (!event.down || event.repeat) continue;
        if (std::optional<std::string> name = key_name(KeyCode::keyboard(event.key))) return name;
    }
    for (const MouseButtonEvent& event : frame.buttons) {
        if (!event.down) continue;
        if (std::optional<std::string> name = key_name(KeyCode::mouse_button(event.button))) return name;
    }
    if (frame.wheel > 0) return "mwheelup";
    if (frame.wheel < 0) return "mwheeldown";
    return std::nullopt;
}

bool escape_menu_may_open(const ClientApp& app) {
    return !app.game_menu_shown && !app.connect_started && !app.chat_line;
}

// Closes the escape menu once something else rules it out, before any key is routed. While it is
// closed, its remembered tab is cleared each time.
bool settle_vote_and_escape(ClientApp& app) {
    if (!escape_menu_may_open(app)) app.escape_menu_open = false;
    if (!app.escape_menu_open && app.escape_menu) app.escape_menu->previous_tab = no_previous_tab;
    return vote_keys_live(app.server_view.vote, following_server(app.server_view), app.frame_start);
}

void ui_key_routing(ClientApp& app, bool vote_keys, bool hud_has_scoreboard, std::vector<ui::InputEvent>& ui_input,
                    std::vector<GameCommand>& frame_commands) {
    const bool right_press = std::ranges::any_of(
        app.frame_input.buttons, [](const MouseButtonEvent& event) { return event.button == 1 && event.down; });
    // Done before the keys, so an Escape in the same frame is not spent on a pointer that is
    // ending anyway. The right press that activates the pointer in mouse_buttons must come after
    // this check, or it would be cancelled at once.
    if (app.scoreboard_pointer.active &&
        (!hud_has_scoreboard || app.console_keys.open || app.escape_menu_open || right_press)) {
        app.scoreboard_pointer = {};
    }
    for (const KeyEvent& event : app.frame_input.keys) route_key(app, event, vote_keys, ui_input, frame_commands);
    if (!app.scoreboard_pointer.active) app.scoreboard_pointer.selection = 0;
}

// A window or the scoreboard pointer receives the events as well, but the result is true only when
// the console or a starting connection holds the keyboard.
bool text_and_pointer_input(const ClientApp& app, std::vector<ui::InputEvent>& ui_input, float pixels_per_point) {
    if (!console_owns_keyboard(app) && !a_window_is_up(app) && !app.scoreboard_pointer.active) return false;
    ui::typed_text_events(ui_input, app.frame_input, pixels_per_point);
    return console_owns_keyboard(app);
}

void game_input(ClientApp& app, const OpenBeforeRouting& before) {
    app.input_active = app.window_focused && !app.console_keys.open && !app.game_menu_shown && !a_window_is_up(app) &&
                       !app.scoreboard_pointer.active;
    bool chat_frame = false;
    // Losing the input discards an unfinished chat line without sending it.
    if (!app.input_active) {
        app.chat_line.reset();
    } else if (app.chat_line) {
        chat_line_step(app);
        // Stays true even if the line was closed just now, so the Enter or Escape that closed it
        // does not also reach the binds.
        chat_frame = true;
    }
    // Routing leaves the events in the frame's lists. The check of before keeps a key that has
    // just closed something from running its bind in the same frame.
    if (app.input_active && !before.any()) {
        if (!chat_frame) mouse_buttons(app);
        // Pending bind commands and mouse look go on during a chat frame; buttons, keys and wheel
        // movement do not.
        if (std::optional<std::string> pending = take_pending_commands(app.binds)) run_into_queue(app, *pending);
        if (!chat_frame) keys(app);
        wheel(app, chat_frame);
        apply_mouse_look(app.view_yaw, app.view_pitch, app.frame_input.raw_mouse,
                         mouse_look_factor(app.console[app.cvars.m_cm360].number, app.console[app.cvars.m_dpi].number));
    }
    // Runs after the binds have had this frame's events, so the queued releases follow the
    // commands they end.
    release_on_input_loss(app);
    // A focus event or a resize applies the capture again even when the wanted state has not
    // changed.
    if (app.frame_input.focus || app.frame_input.resized || app.input_active != app.cursor_captured) {
        app.window->set_cursor_captured(app.input_active);
        app.cursor_captured = app.input_active;
    }
}

}  // namespace varlo
