/*
 * Sends one HTTP request at a time through a libcurl handle that the agent owns for its whole
 * life, and turns the outcome into a reply or a failure text. A request passes the address and
 * header checks first; then the handle is reset, given its options anew and run. While it runs,
 * libcurl calls back into take_body with pieces of the body and into ask_give_up for the stop
 * check. Flags left in the BodySink tell send why a body was refused. The handle is used without a
 * lock, so calls on one agent must not overlap.
 */
#include "server/backend/http_agent.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/fatal.hpp"

namespace varlo {
namespace {

// The library's global start-up must not race with itself, and agents may be made on several
// threads. The once_flag lets one thread run it while the others wait for it to finish.
void start_library() {
    static std::once_flag started;
    std::call_once(started, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("start the http client");
    });
}

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlParts = std::unique_ptr<CURLU, UrlCleanup>;

// A missing part and a failed read both give an empty string. That matches neither scheme and no
// loopback host, so the callers turn the address down.
std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string copy(text);
    // The library allocated the text, so it goes back through curl_free, once the copy is taken.
    curl_free(text);
    return copy;
}

// The library's sentences start with a capital; ours are lower-case.
std::string lower_first(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

bool is_loopback_ipv4(std::string_view host) {
    // Four decimal parts of 0 to 255, the first 127.
    int parts = 0;
    std::size_t i = 0;
    int first = -1;
    while (parts < 4) {
        std::size_t start = i;
        int value = 0;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3) value = value * 10 + (host[i++] - '0');
        // Reading at most three digits keeps the value at 999 or less, so it cannot overflow
        // before this test.
        if (i == start || value > 255) return false;
        if (parts == 0) first = value;
        ++parts;
        if (parts < 4) {
            if (i >= host.size() || host[i] != '.') return false;
            ++i;
        }
    }
    return i == host.size() && first == 127;
}

// The parsed URL, or why the agent will not ask for it.
Result<UrlParts> parse_url(std::string_view url) {
    // c_str() below would end at the nul, and the library would then check a shorter address than
    // the one given.
    if (url.find('\0') != std::string_view::npos) return failure("bad uri: a nul character in the address");
    UrlParts parts(curl_url());
    if (!parts) return failure("bad uri: out of memory");
    std::string text(url);
    // Flags of 0 ask for no scheme guessing, so an address without a scheme is an error here.
    CURLUcode code = curl_url_set(parts.get(), CURLUPART_URL, text.c_str(), 0);
    if (code != CURLUE_OK) return failure("bad uri: " + lower_first(curl_url_strerror(code)));
    std::string scheme = url_part(parts.get(), CURLUPART_SCHEME);
    if (scheme == "https") return parts;
    if (scheme != "http") return failure(fmt::format("bad uri: the scheme {} is neither https nor http", scheme));
    // In clear, anyone on the path could read the ranked key or hand out the
    // key that signs join tickets; only a backend on this machine may do it.
    if (!is_loopback_host(url_part(parts.get(), CURLUPART_HOST)))
        return failure("not https: plain http is only allowed to loopback addresses");
    return parts;
}

// What take_body needs during one transfer and what it leaves behind. With on_piece null the text
// simply grows as pieces come; otherwise it is reserved once. The last two flags record the reason
// for a refusal, which the library's own code does not tell.
struct BodySink {
    std::string text;
    std::size_t limit = backend_body_limit;
    const std::function<void(std::string_view)>* on_piece = nullptr;
    CURL* curl = nullptr;
    bool reserved = false;
    bool over_limit = false;
    bool past_declared = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    std::size_t bytes = size * count;
    // The declared length cannot be trusted (a chunked body has none), so the
    // cap is applied to what actually arrives.
    if (bytes > sink->limit - sink->text.size()) {
        // The text never grows past the limit, so the subtraction above cannot wrap. With a limit
        // of 10 and 8 bytes held, a piece of 2 is taken and a piece of 3 ends up here.
        sink->over_limit = true;
        // Taking fewer bytes than were offered makes the library end the transfer with a write
        // error.
        return 0;
    }
    if (sink->on_piece != nullptr) {
        if (!sink->reserved) {
            sink->reserved = true;
            // The length stays negative when the reply declared none. With a limit of 100, a
            // declared 40 reserves 40, and no declared length reserves 100.
            curl_off_t declared = -1;
            curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
            const std::size_t room = declared >= 0 && static_cast<std::uint64_t>(declared) < sink->limit
                                         ? static_cast<std::size_t>(declared)
                                         : sink->limit;
            sink->text.reserve(room);
        }
        // The buffer is never regrown: more than was declared is refused.
        if (bytes > sink->text.capacity() - sink->text.size()) {
            sink->past_declared = true;
            return 0;
        }
        (*sink->on_piece)(std::string_view(data, bytes));
    }
    sink->text.append(data, bytes);
    return bytes;
}

// The library's progress call: a non-zero answer ends the transfer.
int ask_give_up(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // This points at the agent's give_up_, which send installs only when it is not empty, so the
    // call below has a target.
    const auto* check = static_cast<const std::function<bool()>*>(user);
    return (*check)() ? 1 : 0;
}

// The buffer holds the detailed message if the library wrote one. It must start out empty, or the
// fallback to the general wording would not be chosen.
std::string own_words(CURLcode code, const char* buffer) {
    if (buffer[0] != '\0') return buffer;
    return curl_easy_strerror(code);
}

// is_unreachable_failure compares against "host not found", "connection failed" and the "io: "
// prefix made here, so a change to those texts has to be made in both places.
std::string failure_text(CURLcode code, CURL* curl, const char* buffer, const HttpRequest& request) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "timeout: global";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "host not found";
    case CURLE_COULDNT_CONNECT:
        return "connection failed";
    case CURLE_ABORTED_BY_CALLBACK:
        return "stopped";
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The first address was checked before the request; only a redirect
        // can lead to a scheme the agent does not follow.
        return "redirect refused: only https addresses are followed";
    case CURLE_TOO_MANY_REDIRECTS:
        return fmt::format("too many redirects: more than {}", request.redirects);
    case CURLE_FILESIZE_EXCEEDED:
        return fmt::format("the response body is larger than request limit: {}", request.body_limit);
    case CURLE_URL_MALFORMAT:
        return "bad uri: " + lower_first(own_words(code, buffer));
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: {
        long error = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &error);
        // The system's error number gives the more exact text; it is 0 when the library recorded
        // none, and then the library's words are used.
        if (error != 0) return "io: " + std::generic_category().message(static_cast<int>(error));
        return "io: " + lower_first(own_words(code, buffer));
    }
    default:
        return own_words(code, buffer);
    }
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// count as a control character.
bool has_control_character(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// Owns the header lines. The library copies each line into the list but not the list itself, so
// this object must outlive the transfer.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        if (curl_slist* longer = curl_slist_append(list, line.c_str())) list = longer;
    }
};

}  // namespace

bool is_loopback_host(std::string_view host) {
    return ascii_lower(host) == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

// Stricter than parse_url, which takes https to any host: here https needs a loopback host too.
// Text that does not parse gives false.
bool is_loopback_url(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return false;
    UrlParts parts(curl_url());
    if (!parts) return false;
    const std::string text(url);
    if (curl_url_set(parts.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    const std::string scheme = url_part(parts.get(), CURLUPART_SCHEME);
    if (scheme != "https" && scheme != "http") return false;
    return is_loopback_host(url_part(parts.get(), CURLUPART_HOST));
}

HttpAgent::HttpAgent(std::optional<std::string> ca_file) : ca_file_(std::move(ca_file)) {
    // Must come before curl_easy_init, which would otherwise do the global start-up itself,
    // outside the once_flag.
    start_library();
    curl_ = curl_easy_init();
    if (curl_ == nullptr) fatal("make an http client");
}

HttpAgent::~HttpAgent() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

Result<HttpReply> HttpAgent::get(std::string_view url) {
    HttpRequest request;
    request.url = std::string(url);
    return send(request);
}

Result<HttpReply> HttpAgent::post_json(std::string_view url, std::string_view json,
                                       std::optional<std::string_view> bearer) {
    HttpRequest request;
    request.method = HttpRequest::Method::post;
    request.url = std::string(url);
    if (bearer) request.bearer = std::string(*bearer);
    request.body = HttpRequest::Body{"application/json", std::string(json)};
    return send(request);
}

Result<HttpReply> HttpAgent::send(const HttpRequest& request) {
    Result<UrlParts> parts = parse_url(request.url);
    if (!parts) return failure(parts.error());
    // A line break in the key would start a header of its own.
    if (request.bearer && has_control_character(*request.bearer))
        return failure("bad header: the key holds control characters");
    if (request.body && has_control_character(request.body->content_type))
        return failure("bad header: the content type holds control characters");
    // Asked before the handle is touched, so a thread already told to end opens no connection.
    if (give_up_ && give_up_()) return failure("stopped");

    CURL* curl = static_cast<CURL*>(curl_);
    // Clears the options of the request before, such as its POST body or redirect setting, so
    // whatever this request relies on has to be set again below.
    curl_easy_reset(curl);  // keeps the connection cache
    char error_buffer[CURL_ERROR_SIZE] = {};
    BodySink sink;
    sink.limit = request.body_limit;
    sink.curl = curl;
    if (request.on_body_piece) sink.on_piece = &request.on_body_piece;
    HeaderList headers;
    // curl_easy_setopt is variadic and reads number options as long, so the type has to match
    // exactly; hence the casts and the L suffixes too.
    const long time_limit_ms = static_cast<long>(request.time_limit.count());

    curl_easy_setopt(curl, CURLOPT_CURLU, parts->get());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    // Keeps the library from using signals for its timeouts, which does not work in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Connecting may use up the whole time limit but has no extra time of its own.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, time_limit_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, time_limit_ms);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    // A declared length over the limit ends the request before its body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));
    if (request.redirects > 0) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        // With 3 allowed, the fourth redirect fails as "too many redirects: more than 3".
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.redirects));
        // Plain http is allowed only for a first address on this machine;
        // a backend's redirect never downgrades to it.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
        // A 302 then comes back as an ordinary reply with status 302.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    // The first option checks the certificate's chain up to a trusted root, the second that it was
    // issued for the host asked for. One does not replace the other.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ca_file_) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_->c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (give_up_) {
        // Progress calls are off by default, and without this line the check would not be asked
        // during the transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ask_give_up);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &give_up_);
    }
    if (request.bearer) headers.add(fmt::format("Authorization: Bearer {}", *request.bearer));
    static const std::string no_body;
    if (request.method == HttpRequest::Method::post) {
        // Without a body the library would still announce a form; an empty
        // header line takes its own header out.
        headers.add(request.body ? fmt::format("Content-Type: {}", request.body->content_type) : "Content-Type:");
        // No waiting for a "100 Continue" that a backend may never send.
        headers.add("Expect:");
        // Both choices are existing strings, so the reference binds without copying the body.
        const std::string& post_body = request.body ? request.body->text : no_body;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The library keeps this pointer and does not copy, so the text must stay put until the
        // transfer ends. The explicit size lets the body hold nul bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle must not keep pointers into this call's locals.
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    const char* content_type = nullptr;
    // The text belongs to the handle and is copied into the reply below, before another request
    // can replace it.
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);

    HttpReply reply;
    reply.status = static_cast<int>(status);
    if (content_type != nullptr) reply.content_type = content_type;
    if (code == CURLE_OK) {
        if (request.body_form == HttpRequest::BodyForm::utf8_text && !is_valid_utf8(sink.text)) {
            reply.body = failure("the response body is not utf-8 text");
        } else {
            reply.body = std::move(sink.text);
        }
        return reply;
    }
    // The flags are asked first because both refusals reach this point as the same write error.
    std::string text = sink.over_limit
                           ? fmt::format("the response body is larger than request limit: {}", request.body_limit)
                       : sink.past_declared ? std::string("the response body is longer than its declared length")
                                            : failure_text(code, curl, error_buffer, request);
    // Once the status line has come, what fails is the reading of the body.
    if (status == 0) return failure(std::move(text));
    // A 200 whose body then times out is thus a reply with status 200 and the body failure
    // "timeout: global", not a failed send.
    reply.body = failure(std::move(text));
    return reply;
}

// "timeout: global" and "stopped" give false.
bool is_unreachable_failure(std::string_view failure_text) {
    return failure_text == "host not found" || failure_text == "connection failed" || failure_text.starts_with("io: ");
}

HttpAgent backend_agent() {
    const char* ca_file = std::getenv(backend_ca_file_variable);
    if (ca_file == nullptr || *ca_file == '\0') return HttpAgent(std::nullopt);
    return HttpAgent(std::string(ca_file));
}

}  // namespace varlo
