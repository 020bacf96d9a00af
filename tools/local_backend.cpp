/*
 * Runs an HTTP or HTTPS server on a loopback port chosen by the system and answers from replies a
 * test has set, or from computed defaults. Each route passes its Endpoint to handle(), which
 * updates the heartbeat ports, picks the reply, calls the observer, records the request, waits out
 * any delay and then writes the body. One mutex guards the replies, recorded requests, releases,
 * heartbeat ports and observer, because test code and the server's worker threads share them. The
 * condition variable signals both a new request and the stop. The constructor returns once serving
 * has begun or ended, and the destructor stops the server before the members go.
 */
#include "tools/local_backend.hpp"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/sha256_digest.hpp"
#include "net/crypto.hpp"
#include "platform/fatal.hpp"

namespace varlo::test {
namespace {

// Changes ASCII letters only, whatever the locale. Header names pass through here both when stored
// and when looked up, which is what makes the look-up ignore case.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Deliberately left without its closing brace: the rating reply adds "}" alone, while the fight
// reply first appends a "change" field to each side.
constexpr std::string_view rating_1500 = R"({"rating":1500,"provisional":true,"peak":1500)";

// The connection key a join-ticket request names, if it names one.
std::optional<Key32> requested_key(std::string_view body) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object,
    // so bad JSON and a missing key both end as nullopt.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    auto key = value.find("key");
    if (key == value.end() || !key->is_string()) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = decode_hex(key->get<std::string>());
    // The length has to match exactly before the copy below, since a longer key would write past
    // the end of the fixed-size array.
    if (!bytes || bytes->size() != Key32{}.size()) return std::nullopt;
    Key32 parsed{};
    std::copy(bytes->begin(), bytes->end(), parsed.begin());
    return parsed;
}

std::string signed_in_body() {
    return fmt::format(R"({{"token":"{}","name":"{}"}})", test_session_token, test_account_name);
}

// The "port" of a heartbeat's or a leave's body, if it names one.
std::optional<std::uint16_t> announced_port(std::string_view body) {
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    auto port = value.find("port");
    // Negative numbers, fractions and strings are turned away. The range is checked on the 64-bit
    // value, so 65536 is rejected instead of wrapping to port 0 in the cast.
    if (port == value.end() || !port->is_number_unsigned() || port->get<std::uint64_t>() > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port->get<std::uint64_t>());
}

}  // namespace

TestCertificate make_test_certificate(const std::filesystem::path& folder) {
    TestCertificate made{folder / "backend-cert.pem", folder / "backend-key.pem"};
    // Both paths go into a shell command inside single quotes, so a quote in either would end the
    // quoting early and change the command.
    for (const std::filesystem::path& path : {made.certificate, made.key}) {
        if (path.string().find('\'') != std::string::npos) {
            fatal("a test certificate path holds a quote: " + path.string());
        }
    }
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
                          " -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1"
                          " -keyout '" + made.key.string() + "' -out '" + made.certificate.string() +
                          "' >/dev/null 2>&1";
    // The command's output is discarded, so the exit status and the presence of the certificate
    // file are the only signs of success.
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(made.certificate)) {
        fatal("openssl could not make a test certificate in " + folder.string());
    }
    return made;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    auto found = headers.find(lower(std::string(name)));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

LocalBackend::LocalBackend(std::optional<TestCertificate> certificate) : tls_(certificate.has_value()) {
    if (certificate) {
        server_ = std::make_unique<httplib::SSLServer>(certificate->certificate.c_str(), certificate->key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) fatal("the local backend could not load its certificate");
    // The handlers keep a pointer to this object, so it must stay at one address while the server
    // lives; the deleted copy operations ensure that.
    auto route = [this](Endpoint endpoint) {
        return [this, endpoint](const httplib::Request& request, httplib::Response& response) {
            handle(endpoint, request, response);
        };
    };
    server_->Get("/auth/pubkey", route(Endpoint::pubkey));
    server_->Post("/servers/heartbeat", route(Endpoint::heartbeat));
    server_->Post("/servers/leave", route(Endpoint::leave));
    server_->Post("/ranked/fight", route(Endpoint::fight));
    server_->Get("/servers", route(Endpoint::servers));
    server_->Get("/me", route(Endpoint::me));
    server_->Post("/auth/logout", route(Endpoint::logout));
    server_->Post("/auth/ticket", route(Endpoint::join_ticket));
    server_->Post("/auth/steam", route(Endpoint::steam_sign_in));
    server_->Post("/auth/browser", route(Endpoint::browser_start));
    server_->Get(R"(/auth/browser/([^/]+))", route(Endpoint::browser_poll));
    // Before the rating look-up, whose pattern it also fits.
    server_->Get(R"(/ranked/([^/]+)/leaderboard)", route(Endpoint::leaderboard));
    server_->Get(R"(/ranked/([^/]+)/([^/]+))", route(Endpoint::rating));
    server_->Get("/news", route(Endpoint::news));
    server_->Get("/releases", route(Endpoint::releases));
    server_->Get(R"(/releases/([^/]+))", route(Endpoint::release));
    server_->Get("/health", route(Endpoint::health));
    // Every other request is recorded too, and may be given a reply by path.
    server_->Get(".*", route(Endpoint::other));
    // The catch-all patterns fit any path and the first matching route wins, so they must stay
    // after the specific ones.
    server_->Post(".*", route(Endpoint::other));
    server_->Put(".*", route(Endpoint::other));
    server_->Delete(".*", route(Endpoint::other));
    // Binding happens here, before the thread starts, so that port_ is fixed by the time base() or
    // port() can be called.
    int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) fatal("the local backend could not bind a port");
    port_ = static_cast<std::uint16_t>(port);
    // The flag is set once listening returns, so the constructor's wait below also ends when the
    // accept loop fails at once and is_running() never turns true.
    serving_ = std::thread([this] {
        server_->listen_after_bind();
        serving_ended_ = true;
    });
    // A stop before the accept loop runs would be missed and the loop would
    // never end.
    while (!server_->is_running() && !serving_ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalBackend::~LocalBackend() { stop(); }

// May be called more than once: the destructor calls it again after an explicit stop, and the
// joinable() check skips the second join.
void LocalBackend::stop() {
    {
        // The flag changes under the mutex so that a handler about to sleep on its delay cannot
        // miss the wake-up. Waking those handlers comes before the join, which would otherwise
        // last as long as their delays.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (serving_.joinable()) serving_.join();
}

std::string LocalBackend::base() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

// Reads heartbeat_ports_ and published_ without locking, so the caller must hold mutex_, as
// reply_for() does. Nothing called from here may lock it again, since the mutex is not recursive.
EndpointReply LocalBackend::default_reply(Endpoint endpoint, const RecordedRequest& request) const {
    EndpointReply reply;
    switch (endpoint) {
    case Endpoint::pubkey:
        reply.body = hex_encode(minter_.public_key);
        reply.content_type = "text/plain";
        break;
    case Endpoint::heartbeat:
        reply.body = "{}";
        break;
    case Endpoint::leave:
        break;
    case Endpoint::fight:
        // The pieces join to
        // {"a":{"rating":1500,"provisional":true,"peak":1500,"change":0},"b":{...,"change":0}};
        // the last brace closes the outer object.
        reply.body = std::string(R"({"a":)") + std::string(rating_1500) + R"(,"change":0},"b":)" +
                     std::string(rating_1500) + R"(,"change":0}})";
        break;
    case Endpoint::rating:
        reply.body = std::string(rating_1500) + "}";
        break;
    case Endpoint::servers: {
        // Starting from an explicit array makes an empty list print as "[]"; a default-constructed
        // value would print "null".
        nlohmann::json listed = nlohmann::json::array();
        for (const std::uint16_t port : heartbeat_ports_) {
            listed.push_back({{"addr", fmt::format("127.0.0.1:{}", port)}, {"official", false}});
        }
        reply.body = listed.dump();
        break;
    }
    case Endpoint::me:
        reply.body = fmt::format(R"({{"name":"{}"}})", test_account_name);
        break;
    case Endpoint::logout:
        break;
    case Endpoint::join_ticket:
        if (std::optional<Key32> key = requested_key(request.body)) {
            // Seconds since the Unix epoch, one hour ahead, worked out afresh for each ticket.
            const std::uint64_t expiry = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count() + 3600);
            reply.body = fmt::format(R"({{"ticket":"{}"}})",
                                     minter_.ticket(*key, test_account_steam_id, test_account_name, expiry));
        } else {
            reply.status = 400;
            reply.body = R"({"error":"no key"})";
        }
        break;
    case Endpoint::leaderboard:
        reply.body = R"({"players":[],"me":null})";
        break;
    case Endpoint::steam_sign_in:
    case Endpoint::browser_poll:
        reply.body = signed_in_body();
        break;
    case Endpoint::browser_start:
        reply.body = fmt::format(R"({{"code":"test-code","url":"{}/sign-in/test-code"}})", base());
        break;
    case Endpoint::news:
        reply.content_type = "text/plain";
        break;
    case Endpoint::releases: {
        // The ordered type keeps the fields as written: version, bytes, sha256. The plain json
        // type would sort them by name.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Published& release : published_)
            list.push_back({{"version", release.version},
                            {"bytes", static_cast<std::uint64_t>(release.archive->size())},
                            {"sha256", release.sha256}});
        reply.body = list.dump();
        break;
    }
    case Endpoint::release: {
        constexpr std::string_view prefix = "/releases/";
        // "/releases/1.2" loses its ten-character prefix and leaves "1.2". The min() matters for
        // reply_of(), whose request has an empty path: substr would throw for a start beyond the
        // end.
        const std::string version = request.path.substr(std::min(request.path.size(), prefix.size()));
        auto found = std::find_if(published_.begin(), published_.end(),
                                  [&](const Published& release) { return release.version == version; });
        if (found == published_.end()) {
            reply.status = 404;
            reply.body = R"({"error":"no such release"})";
        } else {
            reply.content_type = "application/zip";
            // Sharing ownership keeps the archive alive for a download in progress even if
            // publish_release() replaces that version meanwhile.
            reply.shared_body = found->archive;
        }
        break;
    }
    case Endpoint::health:
        reply.content_type = "text/plain";
        reply.body = "ok";
        break;
    case Endpoint::other:
        reply.status = 404;
        reply.body = R"({"error":"not found"})";
        break;
    }
    return reply;
}

std::string LocalBackend::publish_release(std::string version, std::string archive) {
    Published release{std::move(version), std::make_shared<const std::string>(std::move(archive)), {}};
    // Hashing is done before the lock is taken, so a large archive does not hold up requests being
    // answered.
    release.sha256 = sha256_hex(sha256_of(*release.archive));
    std::string digest = release.sha256;
    std::lock_guard lock(mutex_);
    auto same = std::find_if(published_.begin(), published_.end(),
                             [&](const Published& earlier) { return earlier.version == release.version; });
    // A replaced version moves to the end of the list: after publishing A, B and A again, the
    // order is B, A.
    if (same != published_.end()) published_.erase(same);
    published_.push_back(std::move(release));
    return digest;
}

// Takes effect from the next look-up. A request already waiting out its delay holds its own copy
// of the earlier reply.
void LocalBackend::set_reply(Endpoint endpoint, EndpointReply reply) {
    std::lock_guard lock(mutex_);
    replies_[endpoint] = std::move(reply);
}

void LocalBackend::reset_reply(Endpoint endpoint) {
    std::lock_guard lock(mutex_);
    replies_.erase(endpoint);
}

// Asks with an empty request, so defaults that depend on the request show their failing form: a
// join ticket gives 400 for want of a key. A reply set for a particular path does not show here.
EndpointReply LocalBackend::reply_of(Endpoint endpoint) const {
    return reply_for(endpoint, RecordedRequest{});
}

// Looks for a reply by method and path, then by endpoint, then falls back to the default. It
// returns a copy, so the caller can use it after the lock is released.
EndpointReply LocalBackend::reply_for(Endpoint endpoint, const RecordedRequest& request) const {
    std::lock_guard lock(mutex_);
    if (auto by_path = path_replies_.find({request.method, request.path}); by_path != path_replies_.end())
        return by_path->second;
    auto found = replies_.find(endpoint);
    return found != replies_.end() ? found->second : default_reply(endpoint, request);
}

void LocalBackend::set_path_reply(std::string method, std::string path, EndpointReply reply) {
    std::lock_guard lock(mutex_);
    path_replies_[{std::move(method), std::move(path)}] = std::move(reply);
}

void LocalBackend::on_request(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Hands out a copy, so the caller can walk it while further requests arrive.
std::vector<RecordedRequest> LocalBackend::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> LocalBackend::requests_to(std::string_view path) const {
    std::vector<RecordedRequest> matching;
    // The loop runs over the private copy from requests(), which makes moving elements out
    // harmless to the stored record, and the lock is no longer held.
    for (RecordedRequest& request : requests())
        if (request.path == path) matching.push_back(std::move(request));
    return matching;
}

void LocalBackend::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Counts what is recorded now, so clear_requests() starts the count again. If enough requests are
// already there it returns true without waiting.
bool LocalBackend::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

// Runs on a server worker thread, possibly several at once, so shared members are touched only
// under the lock, which is released between steps because reply_for() takes it itself.
void LocalBackend::handle(Endpoint endpoint, const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded{request.method, request.path, request.target, request.body, {},
                             std::chrono::steady_clock::now()};
    for (const auto& [name, value] : request.headers) {
        // The library adds these for its own bookkeeping; they were not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        // A multimap keeps every value of a header that was sent more than once.
        recorded.headers.emplace(lower(name), value);
    }
    // The port list changes whatever reply the test has set, even an error status. It changes
    // before the request is recorded, so a test that has waited for a heartbeat will then find its
    // port in the default /servers list.
    if (endpoint == Endpoint::heartbeat || endpoint == Endpoint::leave) {
        if (const std::optional<std::uint16_t> port = announced_port(request.body)) {
            std::lock_guard lock(mutex_);
            const bool listed = std::ranges::find(heartbeat_ports_, *port) != heartbeat_ports_.end();
            // A server keeps its place in the list across its heartbeats.
            if (endpoint == Endpoint::heartbeat && !listed) heartbeat_ports_.push_back(*port);
            if (endpoint == Endpoint::leave) std::erase(heartbeat_ports_, *port);
        }
    }
    // The reply is fixed before the observer runs, so a set_reply() made by the observer applies
    // from the next request on.
    EndpointReply reply = reply_for(endpoint, recorded);
    std::function<void(const RecordedRequest&)> observer;
    {
        std::lock_guard lock(mutex_);
        // The observer is copied out and called without the lock, so it may itself call methods of
        // this class that lock. At that moment requests() does not yet hold the request it is
        // given.
        observer = observer_;
    }
    if (observer) observer(recorded);
    {
        std::unique_lock lock(mutex_);
        requests_.push_back(std::move(recorded));
        changed_.notify_all();
        // The wait releases the mutex, so other requests proceed during the delay. Their
        // notifications wake this one too, but the predicate sends it back to wait for the
        // remaining time unless stop() has been called.
        if (reply.delay.count() > 0) changed_.wait_for(lock, reply.delay, [&] { return stopping_; });
    }
    response.status = reply.status;
    if (reply.location) response.set_header("Location", *reply.location);
    // The providers below run after this function has returned and the reply is gone, so each
    // captures this shared pointer by value to keep the bytes alive.
    auto body = reply.shared_body ? reply.shared_body : std::make_shared<const std::string>(std::move(reply.body));
    if (reply.chunked) {
        response.set_chunked_content_provider(reply.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
            constexpr std::size_t piece = 64 * 1024;
            // A body of 150000 bytes goes out as 65536, 65536 and 18928; the next call finds the
            // offset at the end and closes the chunked stream. An empty body ends on the first
            // call.
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            std::size_t length = std::min(piece, body->size() - offset);
            return sink.write(body->data() + offset, length);
        });
    } else if (reply.broken) {
        response.set_content_provider(
            body->size(), reply.content_type,
            [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Half is rounded down: for 101 bytes the header declares 101, 50 are sent, and
                // the next call, at offset 50, fails. If chunked is set as well, that branch wins
                // and the body arrives whole.
                std::size_t half = body->size() / 2;
                if (offset >= half) return false;  // drops the connection
                return sink.write(body->data() + offset, half - offset);
            });
    } else if (reply.shared_body) {
        // Writes straight from the shared archive at the offset the library asks for, where
        // set_content() would first copy the whole body into the response.
        response.set_content_provider(body->size(), reply.content_type,
                                      [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return sink.write(body->data() + offset, length);
                                      });
    } else {
        response.set_content(*body, reply.content_type);
    }
}

}  // namespace varlo::test
