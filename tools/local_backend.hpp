#pragma once

// A backend on this machine for tests: it serves every endpoint the
// dedicated server and the client call over HTTPS with a certificate of its
// own, answers as each test sets it (per endpoint or per method and path:
// status, body, delays, chunked or broken bodies, redirects), keeps every
// request it received (any path), tells an observer of each, and signs join
// tickets with the key its /auth/pubkey hands out. For the launcher it serves
// the news, the release list and the archives published on it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/ticket_minter.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace varlo::test {

struct TestCertificate {
    std::filesystem::path certificate;  // PEM; also the root a client must trust
    std::filesystem::path key;          // PEM private key
};

// A self-signed P-256 certificate for localhost and 127.0.0.1, made with the
// openssl command in the folder. Ends the program when that fails.
TestCertificate make_test_certificate(const std::filesystem::path& folder);

enum class Endpoint {
    pubkey,     // GET /auth/pubkey
    heartbeat,  // POST /servers/heartbeat
    leave,      // POST /servers/leave
    fight,      // POST /ranked/fight
    rating,     // GET /ranked/{mode}/{steam id}
    // The client's calls.
    servers,         // GET /servers
    me,              // GET /me
    logout,          // POST /auth/logout
    join_ticket,     // POST /auth/ticket
    leaderboard,     // GET /ranked/{mode}/leaderboard
    steam_sign_in,   // POST /auth/steam
    browser_start,   // POST /auth/browser
    browser_poll,    // GET /auth/browser/{code}
    // The launcher's calls.
    news,      // GET /news
    releases,  // GET /releases
    release,   // GET /releases/{version}
    health,    // GET /health
    other,           // any other path: 404 unless a reply was set for it
};

// The account the default replies speak for.
inline constexpr std::string_view test_account_name = "ann";
inline constexpr std::uint64_t test_account_steam_id = 76561198000000001u;
inline constexpr std::string_view test_session_token = "test-token";

// How one endpoint answers.
struct EndpointReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // waited after the request is recorded, before answering
    bool chunked = false;                // the body in chunks, with no declared length
    bool broken = false;                 // a declared length, then only half the body and a closed connection
    std::optional<std::string> location;  // a Location header (for redirects)
    // Served in place of `body` when set: a large body shared, not copied.
    std::shared_ptr<const std::string> shared_body;
};

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as the request line gave it, query included
    std::string body;
    std::multimap<std::string, std::string> headers;
    std::chrono::steady_clock::time_point received;

    // The first value of a header, by case-insensitive name.
    std::optional<std::string> header(std::string_view name) const;
};

class LocalBackend {
public:
    // With a certificate the backend speaks HTTPS, without one plain HTTP.
    explicit LocalBackend(std::optional<TestCertificate> certificate);
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // "https://127.0.0.1:{port}" (or http).
    std::string base() const;
    std::uint16_t port() const { return port_; }

    // The answer of an endpoint from now on; reset_reply brings back the
    // default: the key's hex text, "{}" for a heartbeat, an empty leave reply,
    // ratings of 1500 for fights and look-ups; for the client, every server
    // that sent a heartbeat and has not left, as an unofficial
    // "127.0.0.1:{port}" in the order of their first heartbeats, the test
    // account's name for /me, an empty logout reply, a ticket signed for the
    // key the request names (400 when it names none), an empty leaderboard,
    // the test token and name for both sign-ins, and a browser start whose
    // code is "test-code"; for the launcher, an empty text/plain news text,
    // the list of the published releases ("[]" before the first), each
    // published archive (404 for any other version) and 200 for /health.
    void set_reply(Endpoint endpoint, EndpointReply reply);
    void reset_reply(Endpoint endpoint);
    EndpointReply reply_of(Endpoint endpoint) const;

    // The answer to one method and path (no query) from now on, whatever
    // endpoint the path belongs to; it wins over set_reply.
    void set_path_reply(std::string method, std::string path, EndpointReply reply);

    // Called with every request as it is recorded, on the serving thread.
    void on_request(std::function<void(const RecordedRequest&)> observer);

    std::vector<RecordedRequest> requests() const;
    // The requests to one path, in arrival order.
    std::vector<RecordedRequest> requests_to(std::string_view path) const;
    void clear_requests();
    // Waits until at least `count` requests were received; false when the
    // limit passed first.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

    // Serves the archive at /releases/{version} (as application/zip, without
    // a copy per request) and appends its record to the list /releases gives:
    // the version, the archive's size and its SHA-256 in lower-case hex,
    // which is returned. A second archive of one version replaces the first
    // and its record.
    std::string publish_release(std::string version, std::string archive);

    // The key behind /auth/pubkey, which signs the tickets.
    const TicketMinter& minter() const { return minter_; }

    // Stops serving; connections are refused afterwards. Delayed answers are
    // cut short.
    void stop();

private:
    void handle(Endpoint endpoint, const httplib::Request& request, httplib::Response& response);
    EndpointReply default_reply(Endpoint endpoint, const RecordedRequest& request) const;
    EndpointReply reply_for(Endpoint endpoint, const RecordedRequest& request) const;

    TicketMinter minter_;
    bool tls_ = false;
    std::unique_ptr<httplib::Server> server_;
    std::uint16_t port_ = 0;
    std::thread serving_;
    std::atomic<bool> serving_ended_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<Endpoint, EndpointReply> replies_;
    std::map<std::pair<std::string, std::string>, EndpointReply> path_replies_;
    std::function<void(const RecordedRequest&)> observer_;
    std::vector<RecordedRequest> requests_;
    struct Published {
        std::string version;
        std::shared_ptr<const std::string> archive;
        std::string sha256;
    };
    std::vector<Published> published_;
    std::vector<std::uint16_t> heartbeat_ports_;  // of the servers listed, first heartbeat first
};

}  // namespace varlo::test
