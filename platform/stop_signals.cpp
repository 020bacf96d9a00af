#include "platform/stop_signals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/system_error_text.hpp"

namespace varlo {
namespace {

// 0 until the first stop signal, then its number. Lock-free, so the handler
// may touch it.
std::atomic<int> first_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int number) {
    int none = 0;
    if (first_stop_signal.compare_exchange_strong(none, number)) return;
    // The second request: the default action of this signal ends the process.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

}  // namespace

Status catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits go on by themselves where the system allows it.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT}) {
        if (sigaction(number, &action, nullptr) != 0) return failure(system_error_text(errno));
    }
    return {};
}

std::optional<std::string_view> stop_signal_received() {
    switch (first_stop_signal.load()) {
    case 0:
        return std::nullopt;
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "a stop signal";
    }
}

}  // namespace varlo
