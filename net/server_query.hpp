#pragma once

// Server queries: the padded "getinfo" a browser sends, the "info" answer and
// its strict reading, and the info string's key and value pieces.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varlo {

// "getinfo {}" padded with spaces to exactly this many bytes, byte 0 included;
// a server answers no shorter query, so a reply is never larger than its query.
inline constexpr std::size_t getinfo_size = 600;
std::vector<uint8_t> getinfo_packet(uint32_t query_number);

// The server's answer: "info {} {}" with the query's number and its info string.
std::vector<uint8_t> info_packet(uint32_t query_number, std::string_view info_string);

struct InfoReply {
    uint32_t query_number = 0;
    std::string info_string;
};

// The asker's strict reading of an answer: a connectionless datagram whose
// text is valid UTF-8 and starts with "info ", a number that reads as a u32
// up to the next space, and the info string after that space (empty when no
// space follows the number).
std::optional<InfoReply> read_info_reply(std::span<const uint8_t> datagram);

// Key and value pieces, all separated by single backslashes, key first. Any
// text parses: a key without a value is dropped and a repeated key keeps the
// later value; nothing is trimmed or case-folded.
std::unordered_map<std::string, std::string> parse_info_string(std::string_view text);

}  // namespace varlo
