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

// The same pieces without copies: `visit(key, value)` for each pair in the
// order they come, as views into the text, a key without a value left out.
// A reader that keeps the last value it is given of each key reads what
// parse_info_string does.
template <typename Visit>
void for_each_info_pair(std::string_view text, Visit&& visit) {
    for (std::size_t start = 0;;) {
        const std::size_t key_end = text.find('\\', start);
        if (key_end == std::string_view::npos) return;
        const std::size_t value_end = text.find('\\', key_end + 1);
        const std::size_t value_length = value_end == std::string_view::npos ? value_end : value_end - key_end - 1;
        visit(text.substr(start, key_end - start), text.substr(key_end + 1, value_length));
        if (value_end == std::string_view::npos) return;
        start = value_end + 1;
    }
}

}  // namespace varlo
