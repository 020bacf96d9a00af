#pragma once

// A backend on this machine for tests: it serves every endpoint the
// dedicated server calls over HTTPS with a certificate of its own, answers as
// each test sets it (status, body, delays, chunked or broken bodies,
// redirects), keeps every request it received, and signs join tickets with
// the key its /auth/pubkey hands out.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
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
};

// How one endpoint answers.
struct EndpointReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // waited after the request is recorded, before answering
    bool chunked = false;                // the body in chunks, with no declared length
    bool broken = false;                 // a declared length, then only half the body and a closed connection
    std::optional<std::string> location;  // a Location header (for redirects)
};

struct RecordedRequest {
    std::string method;
    std::string path;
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
    // ratings of 1500 for fights and look-ups.
    void set_reply(Endpoint endpoint, EndpointReply reply);
    void reset_reply(Endpoint endpoint);
    EndpointReply reply_of(Endpoint endpoint) const;

    std::vector<RecordedRequest> requests() const;
    // The requests to one path, in arrival order.
    std::vector<RecordedRequest> requests_to(std::string_view path) const;
    void clear_requests();
    // Waits until at least `count` requests were received; false when the
    // limit passed first.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

    // The key behind /auth/pubkey, which signs the tickets.
    const TicketMinter& minter() const { return minter_; }

    // Stops serving; connections are refused afterwards. Delayed answers are
    // cut short.
    void stop();

private:
    void handle(Endpoint endpoint, const httplib::Request& request, httplib::Response& response);
    EndpointReply default_reply(Endpoint endpoint) const;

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
    std::vector<RecordedRequest> requests_;
};

}  // namespace varlo::test
