#include "server/server_demo_recorder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "common/text.hpp"

namespace varlo {
namespace {

constexpr std::array<std::string_view, 5> kept_words = {"map", "pmove", "scores", "netmode", "spectators"};

// The text up to the first Unicode White_Space character.
std::string_view first_word(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        DecodedChar decoded = decode_utf8_at(text, offset);
        if (is_white_space(decoded.code_point)) break;
        offset += decoded.length;
    }
    return text.substr(0, offset);
}

// Game time since the start, 0 when the clock is behind it.
std::uint64_t time_since(const GameTime& start, const GameTime& clock) {
    if (clock <= start) return 0;
    return game_time_us(clock) - game_time_us(start);
}

}  // namespace

std::optional<std::string> record_host_message(ServerDemoRecorder& recorder, const GameTime& clock,
                                               std::string_view text) {
    std::string_view word = first_word(text);
    if (std::ranges::find(kept_words, word) != kept_words.end()) {
        std::erase_if(recorder.kept_texts, [word](const std::string& kept) { return first_word(kept) == word; });
        recorder.kept_texts.emplace_back(text);
    }
    if (!recorder.open) return std::nullopt;
    std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    Status written = write_demo_record(recorder.open->writer, DemoRecordKind::text,
                                       time_since(recorder.open->start, clock), payload);
    if (!written) return fmt::format("server demo: can't write: {}", written.error());
    return std::nullopt;
}

}  // namespace varlo
