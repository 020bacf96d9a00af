#pragma once

// Which backend the launcher talks to and how its calls are bounded.
// Entry points: choose_launcher_backend (pure), launcher_backend_address,
// short_call_limits, download_limits, short_call, start_worker_thread.
//
// The built-in address is the backend's own. Tests point the launcher at a
// backend of their own with VARLO_LAUNCHER_BACKEND, which is taken only when
// it names this machine, so a stray variable can never send a player's
// sign-in token or a download request anywhere else; the roots of a test
// backend's certificate come from VARLO_BACKEND_CA_FILE (backend_agent).

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "server/backend/http_agent.hpp"

namespace varlo {

inline constexpr const char* launcher_backend_variable = "VARLO_LAUNCHER_BACKEND";

// The bounds of one request: its time from start to the end of its body,
// and the longest body read.
struct CallLimits {
    std::chrono::milliseconds time_limit;
    std::size_t body_limit;
};

// News, releases and the account line.
inline constexpr CallLimits short_call_limits{std::chrono::seconds(5), 10'485'760};
// A version's archive, held whole in memory.
inline constexpr CallLimits download_limits{std::chrono::seconds(600), 500'000'000};

struct BackendChoice {
    std::string base;     // no trailing '/'
    std::string refusal;  // empty, or the line telling why the variable was not taken
};

// The base address for the variable's value (none: unset).
BackendChoice choose_launcher_backend(std::optional<std::string_view> variable);

// The base address from the environment; a refused variable's line goes to
// standard error.
std::string launcher_backend_address();

// A GET of a short call: the limits, the body handed back as the bytes that
// came (each caller judges them), and "Authorization: Bearer {bearer}" when
// one is given.
HttpRequest short_call(std::string url, const CallLimits& limits, std::optional<std::string> bearer = std::nullopt);

// Starts one unnamed worker that nobody joins: it ends by itself when its
// work is done, or with the process. The failure is the system's text.
Status start_worker_thread(std::function<void()> body);

}  // namespace varlo
