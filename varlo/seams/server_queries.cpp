#include "net/server_query.hpp"
#include "varlo/seams/browser.hpp"

namespace varlo {

void query_server_info(ServerBrowser& browser, const SocketAddress& address, Instant now) {
    if (!browser.query_socket) return;
    // Unsigned arithmetic wraps at 2^32, as the counter must.
    const std::uint32_t number = ++browser.query_counter;
    (void)browser.query_socket->send_to(address, getinfo_packet(number));
    browser.entries[address].query = QueryInFlight{.sent_at = now, .number = number, .count = 1};
}

}  // namespace varlo
