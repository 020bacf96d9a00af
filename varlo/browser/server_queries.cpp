#include "varlo/browser/server_queries.hpp"

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/decimal.hpp"
#include "common/text.hpp"
#include "net/server_query.hpp"
#include "platform/fatal.hpp"

namespace varlo {

namespace {

std::uint32_t count_value(std::string_view text) { return parse_unsigned<std::uint32_t>(text).value_or(0); }

}  // namespace

ServerEntryInfo server_entry_info_from(std::string_view info_string) {
    // Views into the answer, each key's last value as the info string's
    // reading keeps it; the texts are copied once, at the end.
    std::string_view name, map, mode, netmode, version, players, max_players, tick, ranked, password;
    for_each_info_pair(info_string, [&](std::string_view key, std::string_view value) {
        if (key == "name") {
            name = value;
        } else if (key == "map") {
            map = value;
        } else if (key == "mode") {
            mode = value;
        } else if (key == "netmode") {
            netmode = value;
        } else if (key == "version") {
            version = value;
        } else if (key == "players") {
            players = value;
        } else if (key == "max") {
            max_players = value;
        } else if (key == "tick") {
            tick = value;
        } else if (key == "ranked") {
            ranked = value;
        } else if (key == "password") {
            password = value;
        }
    });
    return ServerEntryInfo{.name = first_characters(name, server_name_characters),
                           .map = std::string(map),
                           .mode = std::string(mode),
                           .netmode = std::string(netmode),
                           .version = std::string(version),
                           .players = count_value(players),
                           .max_players = count_value(max_players),
                           .tick = count_value(tick),
                           .ranked = ranked == "1",
                           .password = password == "1"};
}

namespace {

// Sends the next number to the address and marks its entry as asking since
// `sent_at`, sent once.
ServerEntry& send_query(ServerBrowser& browser, const SocketAddress& address, Instant sent_at) {
    // Unsigned arithmetic wraps at 2^32, as the counter must.
    const std::uint32_t number = ++browser.query_counter;
    (void)browser.socket->send_to(address, getinfo_packet(number));
    ServerEntry& entry = add_entry(browser, address);
    entry.sent_at = sent_at;
    entry.query_number = number;
    entry.sends = 1;
    return entry;
}

LoopClock& query_clock(const ServerBrowser& browser) {
    if (browser.clock == nullptr) fatal("the server browser has a socket but no clock");
    return *browser.clock;
}

}  // namespace

void query_server_info(ServerBrowser& browser, const SocketAddress& address) {
    if (!browser.socket) return;
    send_query(browser, address, query_clock(browser).now());
}

void query_servers_info(ServerBrowser& browser, std::span<const SocketAddress> addresses) {
    if (!browser.socket || addresses.empty()) return;
    LoopClock& clock = query_clock(browser);
    std::vector<ServerEntry*> asked;
    asked.reserve(addresses.size());
    {
        const HeldSends together{*browser.socket};
        for (const SocketAddress& address : addresses) asked.push_back(&send_query(browser, address, clock.now()));
    }
    // Every datagram has left now; a ping counts from here, not from when
    // its datagram was queued behind thousands of others. Entries never
    // move, so the pointers still hold.
    const Instant sent = clock.now();
    for (ServerEntry* entry : asked) entry->sent_at = sent;
}

void take_info_answer(ServerBrowser& browser, std::span<const std::uint8_t> datagram, const SocketAddress& from,
                      Instant now) {
    const std::optional<InfoReply> reply = read_info_reply(datagram);
    if (!reply) return;
    ServerEntry* const found = browser.entries.find(from);
    if (found == nullptr) return;
    ServerEntry& entry = *found;
    if (!entry.sent_at || entry.query_number != reply->query_number) return;
    entry.ping = time_since(now, *entry.sent_at);
    entry.info = server_entry_info_from(reply->info_string);
    // A second copy of the answer finds nothing in flight and is ignored.
    entry.sent_at.reset();
}

void take_info_answers(ServerBrowser& browser, const DatagramReceive& receive, Instant now) {
    std::array<std::uint8_t, info_answer_buffer_size> buffer{};
    // Reports of refused queries count as reads too, so nothing keeps the
    // frame here.
    for (std::size_t read = 0; read < max_answers_per_frame; ++read) {
        const Received received = receive(buffer);
        if (!received) {
            // The system's report that an earlier query met a closed port.
            if (received.error().kind == ReceiveFailure::Kind::ConnectionReset) continue;
            return;
        }
        take_info_answer(browser, std::span(buffer.data(), received->size), received->from, now);
    }
}

void ask_again(ServerBrowser& browser, Instant now) {
    std::vector<std::tuple<SocketAddress, std::uint32_t, std::uint32_t>> again;
    for (auto& [address, entry] : browser.entries) {
        if (!entry.sent_at || time_since(now, *entry.sent_at) <= answer_wait) continue;
        if (entry.sends >= sends_per_query) {
            entry.sent_at.reset();
            continue;
        }
        again.emplace_back(address, entry.query_number, entry.sends + 1);
    }
    // A list of thousands asked in one frame comes due in one frame too.
    std::optional<HeldSends> together;
    if (browser.socket && !again.empty()) together.emplace(*browser.socket);
    for (const auto& [address, number, sends] : again) {
        if (browser.socket) (void)browser.socket->send_to(address, getinfo_packet(number));
        ServerEntry& entry = browser.entries.at(address);
        entry.sent_at = now;
        entry.sends = sends;
    }
}

void poll_server_queries(ServerBrowser& browser, Instant now) {
    if (!browser.socket) return;
    const UdpSocket& socket = *browser.socket;
    take_info_answers(
        browser, [&socket](std::span<std::uint8_t> buffer) { return socket.receive_from(buffer); }, now);
    ask_again(browser, now);
}

}  // namespace varlo
