#pragma once

// The replay viewer, the client's window for demos. With no demo playing
// (or when its list is asked for) it lists the player's demos and the
// server demos, newest first, each with a "watch" button; while a demo
// plays it is a control window over the bottom of the screen: pause, speed,
// a time slider, the demo's players to follow and the camera. Like every
// menu screen it changes nothing itself: every action is a console command
// text handed back to the menu frame. Also what the viewer is told of the
// playing demo, made from the demo's playback each frame.
// Entry points: PlayingDemo, DemoPlayer, toggle_replay_viewer,
// reload_demo_listing, replay_viewer_window, playing_demo_from,
// demo_size_text, demo_age_text, command_with_word, replay_speeds.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_texts.hpp"
#include "ui/toolkit.hpp"
#include "varlo/menu/menu_records.hpp"

namespace varlo {

struct Playback;

struct DemoPlayer {
    std::uint8_t slot = 0;
    std::string name;
    friend bool operator==(const DemoPlayer&, const DemoPlayer&) = default;
};

// The playing demo as the viewer shows it.
struct PlayingDemo {
    std::string name;
    float current_seconds = 0;
    float length_seconds = 0;
    float speed = 1;
    bool paused = false;
    bool server_demo = false;  // the demo has a "serverdemo" state text
    bool demo_hud = true;      // cg_demohud is on
    std::uint8_t view_mode = 0;  // recorded 0, first person 1, third person 2, free 3
    std::vector<DemoPlayer> players;  // from the demo's scoreboard
    std::optional<std::uint8_t> followed;
    friend bool operator==(const PlayingDemo&, const PlayingDemo&) = default;
};

inline constexpr std::array<float, 6> replay_speeds{0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

inline constexpr std::string_view no_demos_hint = "no demos yet: record one on a server (record, f9, f10, cl_autorecord 1)";
inline constexpr std::string_view other_version_hover =
    "recorded with another version: it opens in that version, if installed";
inline constexpr std::string_view replay_help_line =
    "f2 closes this (recorded + hidden text = as the player saw it) · mouse1 / mouse2 next / previous player · space "
    "switches the view";

// The list read again from both demo folders.
void reload_demo_listing(ReplayViewer& viewer);

// Opens or closes the viewer; opening reads the list again. The list is
// no longer asked for either way.
void toggle_replay_viewer(ReplayViewer& viewer);

// One frame of the viewer: the list (in the current area while the viewer
// is inside the menu, else as the window "replays") with no demo playing or
// when the list is asked for, else the window "replay viewer". Returns the
// command texts its buttons queued.
std::vector<std::string> replay_viewer_window(ui::UiContext& context, ReplayViewer& viewer,
                                              const PlayingDemo* playing);

// What the viewer shows of the demo playing: its name, time, length, speed
// and pause from the playback, the rest from what the main loop knows.
PlayingDemo playing_demo_from(const Playback& playback, bool server_demo, bool demo_hud, std::uint8_t view_mode,
                              std::span<const ScoreRow> score_rows, std::optional<std::uint8_t> followed);

// "{:.1} mb" of the size in millions of bytes.
std::string demo_size_text(std::uint64_t size);

// "just now" under a minute (and for a time ahead of now), then whole
// minutes, hours or days ago; both times in 100 ns since 1601.
std::string demo_age_text(std::uint64_t modified, std::uint64_t now);

// "{command} {word}" with the word in the console's quoting, so a name
// holding ';' or spaces stays one word; none for a word that cannot be
// quoted (a '"' or a line break in it).
std::optional<std::string> command_with_word(std::string_view command, std::string_view word);

}  // namespace varlo
