#pragma once

// The HTTPS client of the backend threads, one per thread: checked
// certificates, no redirects unless a request allows a few to https, one
// time limit per request, a capped body. Entry points: HttpAgent::send
// (HttpAgent::get and HttpAgent::post_json for the common cases),
// is_unreachable_failure, is_loopback_host, is_loopback_url, backend_agent. The HTTP library
// is touched nowhere else.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

// Every backend call, from the start of the request until the reply body
// has been read, gets this long.
inline constexpr auto backend_time_limit = std::chrono::seconds(5);
// The longest reply body read.
inline constexpr std::size_t backend_body_limit = 10 * 1024 * 1024;

// Tests only: a PEM file of certificate roots trusted in place of the
// system's, so a local backend with a certificate of its own can be reached.
inline constexpr const char* backend_ca_file_variable = "VARLO_BACKEND_CA_FILE";

// A reply whose status line arrived. The body is the whole reply text (or
// its bytes, for a request that asked for bytes), or the failure that came
// while reading it: over the limit, not UTF-8, or the connection broke or
// timed out.
struct HttpReply {
    int status = 0;
    Result<std::string> body;
    // The reply's "Content-Type" as sent; empty when it sent none.
    std::string content_type;
};

// One request: the method, the address and what goes with it. It owns its
// texts, so a request built from temporaries stays whole.
struct HttpRequest {
    enum class Method { get, post };
    Method method = Method::get;
    std::string url;
    // "Authorization: Bearer {bearer}".
    std::optional<std::string> bearer;
    // POST only: the body and its "Content-Type". A POST without one sends
    // an empty body and no Content-Type at all.
    struct Body {
        std::string content_type;
        std::string text;
    };
    std::optional<Body> body;

    // From the start of the request until its body has been read.
    std::chrono::milliseconds time_limit = backend_time_limit;
    // The longest body read. A reply that declares a longer length is
    // refused before any of its body is read; one without a declared length
    // is cut off once it passes the limit.
    std::size_t body_limit = backend_body_limit;
    // Whether the body must be UTF-8 text, or is handed back as the bytes
    // that came, for the caller to judge.
    enum class BodyForm { utf8_text, bytes };
    BodyForm body_form = BodyForm::utf8_text;
    // How many redirects are followed, each only to an https address; a
    // further one, or one to any other scheme, fails the request. None by
    // default: a request that carries a key must not travel elsewhere.
    int redirects = 0;
    // Sees every piece of the body as it arrives, in order, before it joins
    // the body. With it the body is kept in one buffer reserved once, at the
    // first piece, for the declared length or else the whole limit, so a
    // large download is never regrown or copied on its way in.
    std::function<void(std::string_view piece)> on_body_piece;
};

// One thread's HTTP client: one connection cache, certificate checking on,
// redirects followed only where a request allows them (the ranked key must
// not travel to another address), plain http refused except to loopback
// addresses. A failure before the status line is the client's error text:
// "timeout: global", "host not found", "connection failed",
// "io: {system's text}", "bad uri: {reason}", "stopped" (see give_up_when),
// or the library's own wording for the rest. A redirect that is not
// followed fails with "too many redirects: more than {}" or "redirect
// refused: only https addresses are followed"; a body longer than allowed
// with "the response body is larger than request limit: {}".
class HttpAgent {
public:
    // ca_file: roots trusted in place of the system's; none for the system's.
    explicit HttpAgent(std::optional<std::string> ca_file);
    ~HttpAgent();
    HttpAgent(const HttpAgent&) = delete;
    HttpAgent& operator=(const HttpAgent&) = delete;

    // Sends the request and reads the reply. A bearer holding control
    // characters is refused ("bad header: …") before anything is sent.
    Result<HttpReply> send(const HttpRequest& request);

    // GET with no body and no headers beyond the client's own.
    Result<HttpReply> get(std::string_view url);

    // POST of a JSON text with "Content-Type: application/json" and, with a
    // bearer, "Authorization: Bearer {bearer}".
    Result<HttpReply> post_json(std::string_view url, std::string_view json,
                                std::optional<std::string_view> bearer = std::nullopt);

    // From now on a request asks `check` before it starts and again while it
    // runs (at least about once a second, waits for a connection and for a
    // reply included) and fails with "stopped" once it gives true. A thread
    // told to end uses it to leave a request under way instead of waiting
    // out its time limit. An empty check (the default) never stops one.
    void give_up_when(std::function<bool()> check) { give_up_ = std::move(check); }

private:

    void* curl_ = nullptr;  // the library's handle
    std::optional<std::string> ca_file_;
    std::function<bool()> give_up_;
};

// Whether an agent's failure text says the backend could not be reached at
// all: its host name not found, no connection made, or the connection
// failing while in use.
bool is_unreachable_failure(std::string_view failure_text);

// Whether a URL's host names this machine: "localhost" (any letter case),
// "[::1]" or a dotted 127.x.y.z; the hosts plain http may go to.
bool is_loopback_host(std::string_view host);

// Whether the text is an http or https address whose host names this
// machine (is_loopback_host).
bool is_loopback_url(std::string_view url);

// The agent of a backend thread: the system's roots, or the test roots named
// by VARLO_BACKEND_CA_FILE when that is set and not empty.
HttpAgent backend_agent();

}  // namespace varlo
