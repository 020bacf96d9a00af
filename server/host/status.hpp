#pragma once

// The operator's status lines, one per connected client. Entry points:
// status_client_line, status_client_lines. Reads, never changes, the host.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

// The line of one slot in the "status" answer; none when the slot has no
// name. The launcher picks player lines by their leading "  client ", so
// the layout is fixed. `now_us` is the game clock in microseconds.
std::optional<std::string> status_client_line(const Host& host, const GameState& game, std::size_t slot,
                                              std::uint64_t now_us);

// The status lines of every named slot in slot order, each built only when
// the caller takes it.
class StatusClientLines {
public:
    StatusClientLines(const Host& host, const GameState& game, std::uint64_t now_us)
        : host_(host), game_(game), now_us_(now_us) {}

    std::optional<std::string> next();

private:
    const Host& host_;
    const GameState& game_;
    std::uint64_t now_us_;
    std::size_t slot_ = 0;
};

inline StatusClientLines status_client_lines(const Host& host, const GameState& game, std::uint64_t now_us) {
    return StatusClientLines(host, game, now_us);
}

}  // namespace varlo
