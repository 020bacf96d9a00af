#pragma once

// The frame's UI step: the server browser's answers, the header status
// lines, the key capture, the UI font, the key routing before the menu frame, the one menu frame (game
// menu, escape menu, console window and the rest), what the UI asked for
// (its command texts, the copied text, the menu sounds, a server to join,
// its meshes), the replay viewer kept open in replays mode, the game's
// input after the frame, the console's per-frame work and the account
// thread's replies.
// Entry points: frame_has_hud, header_status_lines, update_ui_font, ui_step.

#include <string>
#include <vector>

namespace varlo {

struct ClientApp;

// The HUD is drawn while no connection attempt runs and the player is in
// the game: connected to a server, watching a demo, or in the local game.
// A connection that failed (kept without --menu) shows none: a health of 0
// over the idle picture would read as a death.
bool frame_has_hud(const ClientApp& app);

// The menu header's lines for the server, demo or offline game followed.
std::vector<std::string> header_status_lines(ClientApp& app);

// Installs the font cg_font names when its trimmed text changed since the
// last install (and always the first time); problems are printed once.
void update_ui_font(ClientApp& app);

// The whole UI step; its meshes and sounds are left in app.ui_paint.
void ui_step(ClientApp& app);

}  // namespace varlo
