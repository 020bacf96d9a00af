/*
 * Keeps a sliding window of lightning-gun shots and works out the accuracy from it.
 */
#include "server/sim/player.hpp"

#include <algorithm>

namespace varlo {

std::optional<std::uint8_t> lg_accuracy(const Player& player) {
    const std::size_t shots = player.hit_history.size();
    if (shots == 0) return std::nullopt;
    const auto hits = static_cast<std::size_t>(std::ranges::count(player.hit_history, true));
    // 2 hits in 3 shots give 66; hits never exceed shots, so the result fits the byte.
    return static_cast<std::uint8_t>(hits * 100 / shots);
}

void push_hit_history(Player& player, bool hit) {
    player.hit_history.push_back(hit);
    while (player.hit_history.size() > hit_history_limit) player.hit_history.pop_front();
}

}  // namespace varlo
