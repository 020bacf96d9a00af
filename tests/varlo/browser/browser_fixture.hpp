#pragma once

// What the browser suites share: a browser on a socket of its own whose
// clock the test moves, servers written in the test that take queries and
// answer them on 127.0.0.1, and a short way to compare a query in flight.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include "net/udp_socket.hpp"
#include "tests/varlo/harness/fake_client_parts.hpp"
#include "varlo/browser/server_browser.hpp"

namespace varlo::test {

using namespace std::chrono_literals;

// The browser's clock starts here (the fake clock's own start).
inline const Instant browser_start = Instant{} + 1h;

// A browser whose socket is the client's dual-stack query socket, or the
// IPv4-only one when asked; the clock is the test's.
ServerBrowser browser_with_socket(LoopClock& clock, bool ipv4_only = false, std::uint32_t process_id = 1000);

// A server written in the test: it takes queries and may answer them.
struct Responder {
    UdpSocket socket;
    SocketAddress address{};
    SocketAddress asker{};

    Responder();
    explicit Responder(UdpSocket bound);

    // The number of the next query that arrives (checked to be a full-size
    // "getinfo"), none when none came within a few seconds.
    std::optional<std::uint32_t> take_query();
    void answer(std::uint32_t number, std::string_view info) const;
};

// (sent_at, query_number, sends) of a query in flight; none when nothing is.
using InFlight = std::optional<std::tuple<Instant, std::uint32_t, std::uint32_t>>;
InFlight in_flight(const ServerEntry& entry);
InFlight asking(Instant sent_at, std::uint32_t number, std::uint32_t sends);

// Polls at `now` until the entry of `address` has info, for at most a few
// seconds of real time: loopback delivery is normally immediate.
const ServerEntry& poll_until_answered(ServerBrowser& browser, const SocketAddress& address, Instant now);

}  // namespace varlo::test
