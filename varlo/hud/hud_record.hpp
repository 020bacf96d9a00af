#pragma once

// The parts of the frame's HudState the UI step adds to what the HUD step
// gathered: the corner line, the input display, the hits-denied strength,
// the health bar switch, the chat feed, the talkers, the microphone, the
// chat line copy. Pure functions over the
// client's records, then the one step that fills the record.
// Entry points: chat_feed, talkers, hits_denied_strength,
// complete_hud_record.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/game_texts.hpp"
#include "platform/instant.hpp"
#include "varlo/online/records/online_records.hpp"
#include "varlo/hud/records/hud_state.hpp"

namespace varlo {

struct ClientApp;

// Closed chat line: the messages younger than `chat_seconds` (negative or
// not a number counts as 0), fading over their last half second. Open: every
// kept message at full strength.
std::vector<ChatFeedEntry> chat_feed(const std::deque<ChatEntry>& messages, Instant now, float chat_seconds,
                                     bool chat_line_open);

// The names of the players whose voice arrived within the last 250 ms (an
// arrival with no time, or one later than now, counts as recent), by
// ascending client number; numbers without a score row are left out.
std::vector<std::string> talkers(const std::map<std::uint8_t, std::optional<Instant>>& voice_arrivals,
                                 std::span<const ScoreRow> rows, Instant now);

// 1 at a denied hit, falling to 0 over 0.3 s; 0 without one or while
// cg_hitdenied is 0.
float hits_denied_strength(std::optional<Instant> last_denied_hit, Instant now, float cg_hitdenied);

// Fills the UI step's fields of app.hud for this frame.
void complete_hud_record(ClientApp& app);

}  // namespace varlo
