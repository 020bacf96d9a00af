/*
 * Turns the server's vote text into a status, refusing the whole text if any part fails. The
 * fields are split first, then the five numbers are read, and last the earlier status is consulted
 * for the voted flag.
 */
#include "varlo/main/vote_status.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace varlo {

namespace {

std::optional<std::uint64_t> decimal(std::string_view field) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character it can't use, so "12x" is caught by the end check; a
    // number too large for 64 bits sets the error.
    if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<VoteStatus> parse_vote_message(std::string_view text, const std::optional<VoteStatus>& current,
                                             Instant now) {
    std::array<std::string_view, 6> fields{};
    std::size_t count = 0;
    std::size_t start = text.find('\t');
    if (start == std::string_view::npos || text.substr(0, start) != "vote") return std::nullopt;
    ++start;
    // Five fields must each end in a TAB and the rest is the name, which may hold TABs itself. The
    // fields 3, 30, 1, 0, 4 and "ann" mean client 3, 30 seconds, 1 yes, 0 no, 4 needed.
    while (count < 5) {
        const std::size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos) return std::nullopt;
        fields[count++] = text.substr(start, tab - start);
        start = tab + 1;
    }
    fields[5] = text.substr(start);
    std::array<std::uint64_t, 5> numbers{};
    for (std::size_t i = 0; i < 5; ++i) {
        const std::optional<std::uint64_t> number = decimal(fields[i]);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    VoteStatus status;
    status.client = numbers[0];
    // The cap keeps a huge count from overflowing the time sum; 100000 becomes 86400.
    const std::uint64_t seconds = std::min<std::uint64_t>(numbers[1], 86400);
    status.ends = now + std::chrono::seconds(seconds);
    status.yes = numbers[2];
    status.no = numbers[3];
    status.needed = numbers[4];
    status.text = std::string(fields[5]);
    if (current && current->client == status.client && current->text == status.text) status.voted = current->voted;
    return status;
}

}  // namespace varlo
