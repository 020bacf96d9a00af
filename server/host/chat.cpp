#include "server/host/chat.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"

namespace varlo {
namespace {

constexpr auto rate_window = std::chrono::seconds(5);
constexpr auto repeat_window = std::chrono::seconds(10);
// A mute longer than this (about 31 years) is cut to it, so that the end of
// the mute is always a representable time.
constexpr float longest_mute_seconds = 1e9f;

// A cvar's number with a lower bound, then without its fraction.
std::size_t count_at_least_one(float number) {
    if (!(number >= 1)) return 1;
    return saturating_cast<std::size_t>(number);
}

float mute_seconds(float number) {
    if (!(number >= 0)) return 0;
    return std::min(number, longest_mute_seconds);
}

std::string trim_end(std::string_view text) {
    std::size_t end = text.size();
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return {};
    end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
    return std::string(text.substr(0, end));
}

}  // namespace

std::string take_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t taken = 0; i < text.size() && taken < n; ++taken) i += decode_utf8_at(text, i).length;
    return std::string(text.substr(0, i));
}

std::string clean_chat_text(std::string_view text, std::size_t max_chars) {
    std::string spaced;
    for (std::size_t i = 0; i < text.size();) {
        DecodedChar decoded = decode_utf8_at(text, i);
        append_utf8(spaced, is_control_char(decoded.code_point) ? U' ' : decoded.code_point);
        i += decoded.length;
    }
    return trim_end(take_chars(trim_white_space(spaced), max_chars));
}

ChatCheck check_chat_rate(ChatLimits& limits, std::string_view text, const Console& console, const HostCvars& cvars,
                          Instant now) {
    std::string clean = clean_chat_text(text, count_at_least_one(console[cvars.chat_maxlength].number));
    if (clean.empty()) return ChatEmpty{};

    if (limits.muted_until) {
        if (now < *limits.muted_until) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*limits.muted_until - now);
            auto seconds = (left.count() + 999'999'999) / 1'000'000'000;
            return ChatRefused{fmt::format("you can chat again in {} s", seconds)};
        }
        limits.muted_until.reset();
    }

    if (limits.last_text && *limits.last_text == clean) {
        bool long_ago = limits.last_time <= now && now - limits.last_time >= repeat_window;
        if (!long_ago) return ChatRefused{"you just sent that"};
    }

    while (!limits.recent.empty() && limits.recent.front() <= now && now - limits.recent.front() >= rate_window) {
        limits.recent.pop_front();
    }
    if (limits.recent.size() < count_at_least_one(console[cvars.chat_rate].number)) {
        limits.recent.push_back(now);
        limits.last_text = clean;
        limits.last_time = now;
        return ChatAccepted{std::move(clean)};
    }
    float mute = mute_seconds(console[cvars.chat_mutetime].number);
    limits.muted_until = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(mute));
    limits.recent.clear();
    // Fixed-point formatting without decimals rounds a tie to the even side.
    return ChatRefused{fmt::format("too many messages: muted for {:.0f} s", mute)};
}

void handle_say(Host& host, const Console& console, Instant now, std::size_t client, std::string_view text,
                std::vector<std::string>& log) {
    if (client >= host.slot_count() || !host.clients[client].name) return;
    ChatCheck check = check_chat_rate(host.clients[client].chat, text, console, host.cvars, now);
    auto send = [&](std::size_t slot, std::string_view message) {
        send_host_message(host, slot, message, now, log);
    };
    if (const auto* refused = std::get_if<ChatRefused>(&check)) {
        send(client, print_message(refused->reason));
        return;
    }
    const auto* accepted = std::get_if<ChatAccepted>(&check);
    if (!accepted) return;
    std::string message = format_chat_message(*host.clients[client].name, accepted->clean);
    if (host.clients[client].spectator.mode != SpectatorMode::none) {
        std::string spec = specchat_message(message);
        for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
            if (host.clients[slot].spectator.mode != SpectatorMode::none) send(slot, spec);
        }
        return;
    }
    for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
        if (host.clients[slot].name) send(slot, message);
    }
}

}  // namespace varlo
