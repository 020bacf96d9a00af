/*
 * Turns raw console text into values the account thread can use: a backend address without slashes
 * at its end, copied so the caller's text need not outlive the call, and a leaderboard length held
 * between 1 and 100.
 */
#include "varlo/account/account_messages.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace varlo {
namespace {

constexpr std::uint32_t default_leaderboard_limit = 20;
constexpr std::uint32_t longest_leaderboard = 100;

}  // namespace

void send_account_request(const Channel<AccountTask>& requests, AccountRequest request, std::string_view backend) {
    while (backend.ends_with('/')) backend.remove_suffix(1);
    (void)requests.send(AccountTask{std::move(request), std::string(backend)});
}

std::uint32_t leaderboard_limit(std::optional<std::string_view> argument) {
    std::uint32_t limit = default_leaderboard_limit;
    if (argument) {
        std::string_view digits = *argument;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        std::uint32_t value = 0;
        const char* end = digits.data() + digits.size();
        // from_chars takes no sign and stops at the first other character,
        // which then shows as a short read.
        auto [stop, error] = std::from_chars(digits.data(), end, value);
        // An overflow sets error, so "4294967296" keeps the default 20, as do "12x", "-5" and a
        // lone "+"; "250" is accepted here and then clamped to 100.
        if (!digits.empty() && error == std::errc() && stop == end) limit = value;
    }
    return std::clamp<std::uint32_t>(limit, 1, longest_leaderboard);
}

}  // namespace varlo
