/*
 * Builds the server's status line as backslash-separated keys and values and stores it in the
 * socket state. The values are read afresh from cvars, world and slots at each rebuild, so the
 * stored text is as current as the last update_info_string call. Keys and values are cleaned
 * before being joined, which leaves the added backslashes as the sole separators.
 */
#include "server/host/info_string.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/text.hpp"
#include "common/version_tag.hpp"
#include "game/game_texts.hpp"
#include "server/host/chat.hpp"

namespace varlo {
namespace {

bool dropped_from_info(char32_t c) { return c < 32 || c == U'\\' || (c >= 127 && c <= 159); }

std::string tick_text(float number) {
    // Tested before the clamp, which would let NaN through and turn infinity into 1000. Finite
    // rates are clamped, then rounded: 0.3 gives 1, 127.6 gives 128, 5000 gives 1000.
    if (!std::isfinite(number)) return "250";
    return format_f32(std::round(std::clamp(number, 1.0f, 1000.0f)));
}

}  // namespace

std::string strip_info_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        DecodedChar decoded = decode_utf8_at(text, i);
        // The original bytes are copied rather than encoded anew, and the index moves on by the
        // decoded length whether or not the character is kept.
        if (!dropped_from_info(decoded.code_point)) out.append(text.substr(i, decoded.length));
        i += decoded.length;
    }
    return out;
}

std::string build_info_string(const Host& host, const GameState& game, const Console& console) {
    std::optional<NetMode> netmode = parse_netmode(console[game.cvars.netmode].value);
    // An unreadable netmode compares unequal to source and is therefore reported as q3.
    bool source = netmode == NetMode::source;
    // Both the cvar and the mode must allow ranked play.
    bool ranked = console[game.cvars.ranked].number != 0 && game.preset.ranked;
    const std::array<std::pair<std::string_view, std::string>, 12> pairs{{
        {"name", take_chars(console[host.cvars.hostname].value, max_info_name_chars)},
        {"map", game.world.name},
        {"mode", std::string(game.preset.name)},
        {"players", std::to_string(occupied_player_slots(game).size())},
        {"max", std::to_string(host.max_players)},
        {"spectators", std::to_string(spectating_count(host))},
        {"maxspectators", std::to_string(host.max_spectators)},
        {"tick", tick_text(console[game.cvars.tickrate].number)},
        {"netmode", source ? "source" : "q3"},
        {"password", "0"},
        {"ranked", ranked ? "1" : "0"},
        {"version", std::string(version_tag)},
    }};
    std::string info;
    for (const auto& [key, value] : pairs) {
        if (!info.empty()) info += '\\';
        info += strip_info_text(key);
        info += '\\';
        info += strip_info_text(value);
    }
    // The cut takes from the end, so an overlong string loses the version first and keeps the
    // name.
    return cut_on_char_boundary(std::move(info), max_info_string_bytes);
}

void update_info_string(Host& host, const GameState& game, const Console& console) {
    host.net.info = build_info_string(host, game, console);
}

}  // namespace varlo
