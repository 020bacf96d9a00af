/*
 * Builds the query and answer datagrams of a server query, reads an answer back into its number
 * and info string, and collects an info string's pairs in a map.
 */
#include "net/server_query.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "net/handshake.hpp"

namespace varlo {

std::vector<uint8_t> getinfo_packet(uint32_t query_number) {
    std::vector<uint8_t> datagram = connectionless_packet(fmt::format("getinfo {}", query_number));
    // Only short text is padded: the longest, "getinfo 4294967295", is 18 characters, far below
    // getinfo_size, so resize never cuts the number.
    if (datagram.size() < getinfo_size) datagram.resize(getinfo_size, ' ');
    return datagram;
}

std::vector<uint8_t> info_packet(uint32_t query_number, std::string_view info_string) {
    return connectionless_packet(fmt::format("info {} {}", query_number, info_string));
}

std::optional<InfoReply> read_info_reply(std::span<const uint8_t> datagram) {
    if (packet_kind_of(datagram) != PacketKind::Connectionless) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(datagram.data()) + 1, datagram.size() - 1);
    if (!is_valid_utf8(text)) return std::nullopt;
    constexpr std::string_view prefix = "info ";
    if (!text.starts_with(prefix)) return std::nullopt;
    text.remove_prefix(prefix.size());
    const std::size_t space = text.find(' ');
    // With no space, substr up to npos takes all the rest: "info 7" gives 7 and an empty info
    // string.
    std::optional<uint32_t> number = read_u32_word(text.substr(0, space));
    if (!number) return std::nullopt;
    if (space == std::string_view::npos) return InfoReply{*number, std::string()};
    return InfoReply{*number, std::string(text.substr(space + 1))};
}

std::unordered_map<std::string, std::string> parse_info_string(std::string_view text) {
    std::unordered_map<std::string, std::string> map;
    for_each_info_pair(text, [&map](std::string_view key, std::string_view value) {
        // A plain insert would keep the first value; this makes "a\1\a\2" read as a = 2.
        map.insert_or_assign(std::string(key), std::string(value));
    });
    return map;
}

}  // namespace varlo
