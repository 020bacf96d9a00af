#pragma once

// Share codes: a config text packed into one line of plain ASCII that
// players pass around: "varlo1-", then the text compressed as one raw
// DEFLATE stream at the strongest level, in unpadded URL-safe base64. Also
// the cutting of a code into the chat-sized pieces a config is sent to
// another player in. Pure functions.
//
// Entry points: pack_share_code, decode_share_code, share_code_parts.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

inline constexpr std::string_view share_code_prefix = "varlo1-";
inline constexpr std::size_t share_code_text_limit = 65536;  // bytes of the unpacked text
inline constexpr std::size_t share_code_run_length = 800;    // characters of a code per chat piece
inline constexpr std::size_t share_code_piece_limit = 16;

inline constexpr std::string_view not_a_share_code = "that isn't a varlo share code";

std::string pack_share_code(std::string_view config_text);

// The config text of a code with white space around it; every failure gives
// not_a_share_code. Memory stays within the code's own size plus the text
// limit, whatever the code holds.
Result<std::string> decode_share_code(std::string_view code);

// The pieces "{i}/{n} {run}" of the text's code, or "that config is too big
// to send (over 12 kb packed)" when it needs more than the piece limit.
Result<std::vector<std::string>> share_code_parts(std::string_view config_text);

}  // namespace varlo
