#pragma once

// The server settings form: the map, the mode and the server's own rows,
// then every other listed setting in collapsible sections by category. It
// keeps nothing between frames: each frame draws from the model and writes
// what the user did straight back into it. Labels, headings and help texts
// go through the window's reveal; values, combo entries, the reset button
// and tooltips are plain. A secret setting's field is masked, and no text
// or tooltip of the form shows its value.
// Widgets are recorded under texts that tests find them by: a label cell
// under its label ("port *"), a value field under "{name} field", a reset
// button under "{name} reset", the map and mode combos under "map choice"
// and "mode choice", the public box under "public box", a section header
// under its heading ("rules (2 changed)"), a help text under itself.
// Entry points: server_settings_form, server_setting_row, is_secret_setting,
// own_row_settings.

#include <array>
#include <string_view>

#include "ui/reveal.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/server_app/server_info.hpp"
#include "varlo-launcher/server_app/server_settings.hpp"

namespace varlo {

// Settings whose value is never shown: a ranked key lets anyone who reads
// it report fights as an official server.
inline constexpr std::array<std::string_view, 1> secret_settings{"sv_rankedkey"};
bool is_secret_setting(std::string_view name);

// The settings with rows of their own, which no section lists.
inline constexpr std::array<std::string_view, 8> own_row_settings{
    "g_mode", "sv_hostname", "net_port", "sv_maxclients", "sv_maxspectators", "sv_tickrate", "sv_netmode", "sv_public"};

// The label cell is at least this wide, value fields and combos this wide;
// the space before "all settings". Toolkit points.
inline constexpr float setting_label_width = 260.0f;
inline constexpr float setting_field_width = 220.0f;
inline constexpr float all_settings_space = 6.0f;

// Draws the whole form into the current window, top to bottom.
void server_settings_form(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings,
                          const ServerInfo& info);

// One listed setting's row: label cell (" *" when changed), value field,
// "reset" when changed, and the help in grey ("{name} · {help}" when the
// label is not the name).
void server_setting_row(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings,
                        const ServerInfo& info, std::string_view label, const CvarInfo& setting);

}  // namespace varlo
