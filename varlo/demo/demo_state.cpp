#include "varlo/demo/demo_state.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "common/text.hpp"

namespace varlo {

namespace {

constexpr std::array<std::string_view, 9> state_words = {
    "map", "pmove", "scores", "follow", "netmode", "spectator", "rankedhere", "spectators", "serverdemo"};

// Rows of a scoreboard too long for one message, continuing the "scores"
// text before them.
constexpr std::string_view scores_continuation = "scores+";

constexpr std::int8_t full_move = 127;

std::int8_t axis(bool plus, bool minus) {
    return static_cast<std::int8_t>((static_cast<int>(plus) - static_cast<int>(minus)) * full_move);
}

// A scoreboard has a row per slot at most, and each continuation carries
// at least one: more continuations than slots are a server that never sends
// a whole "scores", and would otherwise grow every demo's start texts (and
// every replay segment's copy of them) without end.
constexpr std::size_t max_scores_continuations = 256;

void drop_oldest_continuations(std::vector<std::string>& texts) {
    const auto is_continuation = [](const std::string& kept) { return first_word(kept) == scores_continuation; };
    auto count = static_cast<std::size_t>(std::ranges::count_if(texts, is_continuation));
    while (count > max_scores_continuations) {
        texts.erase(std::ranges::find_if(texts, is_continuation));
        --count;
    }
}

}  // namespace

std::uint64_t microseconds_since(Instant now, Instant start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(time_since(now, start)).count());
}

DemoState new_demo_state(Instant now) {
    DemoState state;
    state.demos_folder = data_folder() / "demos";
    state.replay_origin = now;
    return state;
}

void reset_demo_state(DemoState& state, Instant now) {
    DemoState fresh;
    fresh.demos_folder = std::move(state.demos_folder);
    fresh.keep_length_us = state.keep_length_us;
    fresh.replay_origin = now;
    state = std::move(fresh);
}

bool is_state_word(std::string_view word) { return std::ranges::find(state_words, word) != state_words.end(); }

void keep_state_text(DemoState& state, std::string_view text) {
    std::vector<std::string>& texts = state.state_texts;
    const std::string_view word = first_word(text);
    if (word == scores_continuation) {
        // Right after the scoreboard it continues, so a demo reads the rows
        // in the order the server sent them.
        const auto last_scores = std::find_if(texts.rbegin(), texts.rend(), [](const std::string& kept) {
            const std::string_view kept_word = first_word(kept);
            return kept_word == "scores" || kept_word == scores_continuation;
        });
        texts.emplace(last_scores == texts.rend() ? texts.end() : last_scores.base(), text);
        drop_oldest_continuations(texts);
        return;
    }
    if (!is_state_word(word)) return;
    const auto same_word = [word](const std::string& kept) {
        const std::string_view kept_word = first_word(kept);
        return kept_word == word || (word == "scores" && kept_word == scores_continuation);
    };
    const auto kept = std::ranges::find_if(texts, same_word);
    if (kept == texts.end()) {
        texts.emplace_back(text);
        return;
    }
    // In the place of the one it replaces, so the start texts keep the order
    // in which the words first came.
    *kept = std::string(text);
    texts.erase(std::remove_if(std::next(kept), texts.end(), same_word), texts.end());
}

std::vector<std::string> demo_start_texts(const DemoState& state) {
    std::vector<std::string> texts = state.state_texts;
    if (state.client_number) texts.push_back(fmt::format("client {}", *state.client_number));
    return texts;
}

UserCmd recorded_input(const HeldInput& held) {
    UserCmd cmd;
    cmd.duration_us = 0;
    cmd.yaw = held.yaw;
    cmd.pitch = held.pitch;
    cmd.forward = axis(held.forward, held.back);
    cmd.side = axis(held.right, held.left);
    cmd.jump = held.jump;
    cmd.crouch = held.crouch;
    cmd.attack = held.attack;
    cmd.attack2 = held.attack2;
    cmd.jump_press = held.jump_press;
    cmd.weapon = held.weapon;
    return cmd;
}

}  // namespace varlo
