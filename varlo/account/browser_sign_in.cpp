/*
 * Signs the player in through a web page: the backend opens an attempt, its address and code are
 * checked, the page opens, and the code is polled until a session comes back or time runs out.
 * Errors travel up as text in std::expected, so nothing is printed or saved about the outcome
 * until browser_sign_in ends the attempt in one place. The checks must come before the opener and
 * the first poll, since both use the backend's strings as they are.
 */
#include "varlo/account/browser_sign_in.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/instant.hpp"
#include "server/backend/backend_requests.hpp"
#include "server/backend/http_agent.hpp"
#include "varlo/account/backend_calls.hpp"

namespace varlo {
namespace {

using Reply = AccountReplyKinds;

// The cast makes a byte such as 0xC3 compare as 195, past the upper bound, whether or not char is
// signed. An empty text passes.
bool is_printable_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
}

// True for an empty text as well, so host_of accepts "localhost:" with nothing after the colon.
bool is_digits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The host of an authority without a user part: "[::1]" of "[::1]:8080",
// "127.0.0.1" of "127.0.0.1:443"; none when what follows the host is not a
// port.
std::optional<std::string_view> host_of(std::string_view authority) {
    std::size_t host_end = authority.starts_with('[') ? authority.find(']') : authority.find(':');
    // A bracketed host holds colons of its own, so it ends at ']' and not at the first ':'.
    if (authority.starts_with('[')) {
        if (host_end == std::string_view::npos) return std::nullopt;
        ++host_end;
    }
    if (host_end == std::string_view::npos) return authority;
    const std::string_view port = authority.substr(host_end);
    // "[::1]x" leaves "x", which has no colon, and "localhost:80a" leaves ":80a", which is not all
    // digits; both give none.
    if (!port.empty() && (!port.starts_with(':') || !is_digits(port.substr(1)))) return std::nullopt;
    return authority.substr(0, host_end);
}

// Steps 1 to 5: the SignedIn of a finished attempt, or the failure text.
std::expected<SignedIn, std::string> sign_in_through_browser(AccountWorker& worker, std::string_view base) {
    BackendResult<BrowserStart> start = post_browser_start(worker.agent, base);
    if (!start) return std::unexpected(describe_backend_error(start.error()));
    if (!is_usable_sign_in_address(start->url)) return std::unexpected("the backend sent an unusable sign-in address");
    if (!is_usable_sign_in_code(start->code)) return std::unexpected("the backend sent an unusable sign-in code");
    if (Status opened = worker.seams.open_page(start->url); !opened)
        return std::unexpected(fmt::format("couldn't open the browser: {}", opened.error()));
    worker.reply(Reply::Print{"sign in through steam in your browser..."});

    const Instant started = worker.seams.now();
    for (;;) {
        // The cast drops fractions: 599.9 s counts as 599, so one more poll is still made.
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(time_since(worker.seams.now(), started));
        if (waited >= browser_wait_limit) return std::unexpected("took too long. type login to try again");
        worker.seams.sleep(browser_poll_pause);
        BackendResult<std::optional<SignedIn>> polled = get_browser_sign_in(worker.agent, base, start->code);
        // One failed poll ends the whole attempt; only a success without a session goes round
        // again.
        if (!polled) return std::unexpected(describe_backend_error(polled.error()));
        if (*polled) return std::move(**polled);
    }
}

}  // namespace

bool is_usable_sign_in_address(std::string_view address) {
    if (!is_printable_ascii(address)) return false;
    bool plain = false;
    std::string_view rest;
    if (address.starts_with("https://")) {
        rest = address.substr(8);
    } else if (address.starts_with("http://")) {
        rest = address.substr(7);
        plain = true;
    } else {
        return false;
    }
    // Without a path, query or fragment the search gives npos, and substr then takes all of the
    // rest.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // host_of relies on this check, as it expects an authority without a user part.
    if (authority.empty() || authority.find_first_of("@\\") != std::string_view::npos) return false;
    const std::optional<std::string_view> host = host_of(authority);
    if (!host || host->empty()) return false;
    // In clear only to this machine, where the tests' backend serves it.
    return !plain || is_loopback_host(*host);
}

bool is_usable_sign_in_code(std::string_view code) {
    if (code.empty() || code.size() > longest_sign_in_code) return false;
    return std::ranges::all_of(code, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

void browser_sign_in(AccountWorker& worker, std::string_view base) {
    std::expected<SignedIn, std::string> signed_in = sign_in_through_browser(worker, base);
    if (signed_in) {
        save_session(worker, std::move(*signed_in));
        return;
    }
    worker.reply(Reply::Print{fmt::format("sign-in didn't work: {}", log_safe_reply(signed_in.error()))});
}

}  // namespace varlo
