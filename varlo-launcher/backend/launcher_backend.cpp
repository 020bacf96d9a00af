/*
 * Settles which backend address the launcher uses and supplies the pieces its workers share:
 * bounded GET requests and detached threads. The environment variable can replace the built-in
 * address only with one on this machine. The choice is kept apart from reading the environment, so
 * it can be tested with plain values.
 */
#include "varlo-launcher/backend/launcher_backend.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/log_text.hpp"
#include "server/backend/backend_address.hpp"
#include "server/backend/backend_requests.hpp"

namespace varlo {

BackendChoice choose_launcher_backend(std::optional<std::string_view> variable) {
    BackendChoice choice{std::string(default_master_address), {}};
    // Unset and empty mean the same: the built-in address, with no refusal to print.
    if (!variable || variable->empty()) return choice;
    std::string base = trim_base_url(*variable);
    if (is_loopback_url(base)) {
        choice.base = std::move(base);
        return choice;
    }
    // `choice.base` still holds the built-in address here, so a refusal never leaves the launcher
    // without one.
    choice.refusal = fmt::format("{} is not an address on this machine ({}): the launcher uses {}",
                                 launcher_backend_variable, log_safe_text(*variable), default_master_address);
    return choice;
}

std::string launcher_backend_address() {
    const char* value = std::getenv(launcher_backend_variable);
    BackendChoice choice = choose_launcher_backend(value != nullptr ? std::optional<std::string_view>(value)
                                                                    : std::nullopt);
    if (!choice.refusal.empty()) std::fprintf(stderr, "%s\n", choice.refusal.c_str());
    // A member isn't moved on return by itself, so the move is spelled out.
    return std::move(choice.base);
}

HttpRequest short_call(std::string url, const CallLimits& limits, std::optional<std::string> bearer) {
    HttpRequest request;
    request.url = std::move(url);
    request.bearer = std::move(bearer);
    request.time_limit = limits.time_limit;
    request.body_limit = limits.body_limit;
    request.body_form = HttpRequest::BodyForm::bytes;
    return request;
}

Status start_worker_thread(std::function<void()> body) {
    try {
        // Only a failed start is caught here. An exception that escapes `body` on the new thread
        // would end the whole process.
        std::thread(std::move(body)).detach();
        return {};
    } catch (const std::system_error& error) {
        return failure(error.code().message());
    }
}

}  // namespace varlo
