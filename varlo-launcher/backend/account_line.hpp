#pragma once

// The worker behind the launcher window's account line: whether the backend
// can be reached and, when the game has signed the player in, under which
// name and with which ranked place and rating. It reuses the token the game
// keeps in the data folder's `session` file; it never signs in, never writes
// or deletes that file, and never shows or logs the token. Entry points:
// AccountState, find_account_state, account_status, spawn_account_thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/channel.hpp"
#include "common/tagged_variant.hpp"
#include "server/backend/http_agent.hpp"
#include "varlo-launcher/backend/launcher_backend.hpp"

namespace varlo {

struct AccountStateKinds {
    // The window's value until the worker's message arrives; never sent.
    struct Connecting {
        friend bool operator==(const Connecting&, const Connecting&) = default;
    };
    // Not reachable, a refusal other than of the sign-in, or an unreadable "/me".
    struct Offline {
        friend bool operator==(const Offline&, const Offline&) = default;
    };
    // Reachable, and no stored token or the backend refused it (401).
    struct NotSignedIn {
        friend bool operator==(const NotSignedIn&, const NotSignedIn&) = default;
    };
    struct Online {
        std::optional<std::int64_t> position;  // the ranked place, when there is one
        std::string name;
        std::string rating_text;  // empty without a usable ranked place
        friend bool operator==(const Online&, const Online&) = default;
    };
    using Value = std::variant<Connecting, Offline, NotSignedIn, Online>;
};
using AccountState = TaggedVariant<AccountStateKinds>;

// The ranked mode whose place the line shows.
inline constexpr std::string_view account_line_mode = "lgduel";

// Works the state out: without a token, GET "{base}/health" (below 400:
// NotSignedIn, else Offline); with one, GET "{base}/me" with
// "Authorization: Bearer {token}" (401: NotSignedIn; any other failure or an
// unreadable Me: Offline), then "{base}/ranked/lgduel/leaderboard?limit=1"
// with the same header for the own place (any failure of it: Online without
// place or rating).
AccountState find_account_state(HttpAgent& agent, std::string_view base, const std::filesystem::path& data_folder,
                                const CallLimits& limits);

// The worker's body: the state for the data folder, over backend_agent and
// the short-call limits, sent once; a send into a closed channel is ignored.
void account_status(std::string_view base, const Channel<AccountState>& sender);

// Starts the worker and hands back the receiving end at once. The failure
// is the system's text when no thread could be started.
Result<Receiver<AccountState>> spawn_account_thread(std::string base);

}  // namespace varlo
