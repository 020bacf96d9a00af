/*
 * Puts browsers on real UDP sockets and plays the servers' side of the query exchange over
 * loopback. A Responder remembers the sender of the last query it took, and its answers go there,
 * so a query has to be taken before one can be answered. in_flight and asking build the same
 * tuple, one from an entry and one from expected values, so a test can compare a whole query at
 * once.
 */
#include "tests/varlo/browser/browser_fixture.hpp"

#include <string>
#include <thread>

#include "common/text.hpp"
#include "net/handshake.hpp"
#include "net/query_socket.hpp"
#include "net/server_query.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/net/loopback.hpp"
#include "varlo/browser/server_queries.hpp"

namespace varlo::test {

ServerBrowser browser_with_socket(LoopClock& clock, bool ipv4_only, std::uint32_t process_id) {
    std::optional<UdpSocket> socket;
    if (ipv4_only) {
        Result<UdpSocket> bound = UdpSocket::bind(SocketAddress::any(SocketAddress::Family::IPv4));
        // A failed bind and a failed switch to non-blocking both leave the socket empty, for the
        // check below.
        if (bound && bound->set_non_blocking()) socket = std::move(*bound);
    } else {
        socket = open_query_socket();
    }
    if (!socket) {
        ADD_FAILURE() << "no query socket";
        // ADD_FAILURE only records the failure, and there is no browser to return without a
        // socket.
        std::abort();
    }
    return create_server_browser({}, {}, std::move(socket), process_id, clock);
}

Responder::Responder() : Responder(bound_loopback_socket()) {}

// The address is read from the member, because the parameter has been moved from; socket must stay
// declared before address.
Responder::Responder(UdpSocket bound) : socket(std::move(bound)), address(*socket.local_address()) {}

std::optional<std::uint32_t> Responder::take_query() {
    std::array<std::uint8_t, 2048> buffer{};
    Received received = receive_waiting(socket, buffer);
    if (!received) return std::nullopt;
    asker = received->from;
    EXPECT_EQ(received->size, getinfo_size);
    // The packet's first byte is skipped, so the number is the word after the eight characters of
    // "getinfo ".
    const std::string text(buffer.begin() + 1, buffer.begin() + static_cast<std::ptrdiff_t>(received->size));
    return read_u32_word(first_word(std::string_view(text).substr(std::string_view("getinfo ").size())));
}

void Responder::answer(std::uint32_t number, std::string_view info) const {
    ASSERT_TRUE(socket.send_to(asker, info_packet(number, info)).has_value());
}

InFlight in_flight(const ServerEntry& entry) {
    if (!entry.sent_at) return std::nullopt;
    return std::tuple(*entry.sent_at, entry.query_number, entry.sends);
}

InFlight asking(Instant sent_at, std::uint32_t number, std::uint32_t sends) {
    return std::tuple(sent_at, number, sends);
}

const ServerEntry& poll_until_answered(ServerBrowser& browser, const SocketAddress& address, Instant now) {
    (void)wait_until([&] {
        poll_server_queries(browser, now);
        return browser.entries.at(address).info.has_value();
    });
    // A timeout is not reported here: the entry comes back without info, and the caller's own
    // check fails.
    return browser.entries.at(address);
}

}  // namespace varlo::test
