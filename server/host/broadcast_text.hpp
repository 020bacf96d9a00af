#pragma once

// Cleaning of an operator's broadcast announcement before it goes to every
// client. Entry point: clean_broadcast_text. Pure text work: no globals,
// clock or network.

#include <cstddef>
#include <string>
#include <string_view>

namespace varlo {

inline constexpr std::size_t max_broadcast_chars = 300;

// A broadcast from the backend's administrators as players and the console
// get it: clean_chat_text with max_broadcast_chars, then, when its
// "broadcast {}" message would not fit one reliable message (300 characters
// of four bytes do not), cut further at a character boundary until it does.
// Control characters have become blanks, so the text cannot end or forge a
// console line.
std::string clean_broadcast_text(std::string_view text);

}  // namespace varlo
