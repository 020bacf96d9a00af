/*
 * Keeps the server browser's entries up to date from two sources: a finished list fetch and
 * datagrams from the servers themselves. Entries are keyed by address, and each may hold one open
 * query with a number, a send time and a send count. The list step asks the servers, an answer
 * closes the query it matches, and the last step repeats or drops those left waiting. All steps
 * measure time against the frame's one instant.
 */
#include "varlo/main/browser_replies.hpp"

#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/decimal.hpp"
#include "common/text.hpp"
#include "net/server_address.hpp"
#include "net/server_query.hpp"

namespace varlo {

namespace {

constexpr std::chrono::seconds answer_wait{1};
// Counts the first send too: at count 1 an overdue query goes again and becomes 2, at 2 it is
// dropped.
constexpr std::uint32_t sends_per_query = 2;

using InfoValues = std::unordered_map<std::string, std::string>;

std::string text_value(const InfoValues& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

std::uint32_t count_value(const InfoValues& values, const std::string& key) {
    return parse_unsigned<std::uint32_t>(text_value(values, key)).value_or(0);
}

bool flag_value(const InfoValues& values, const std::string& key) { return text_value(values, key) == "1"; }

}  // namespace

ServerInfo server_info_from(std::string_view info_string) {
    const InfoValues values = parse_info_string(info_string);
    return ServerInfo{.name = first_characters(text_value(values, "name"), server_name_characters),
                      .map = text_value(values, "map"),
                      .mode = text_value(values, "mode"),
                      .netmode = text_value(values, "netmode"),
                      .version = text_value(values, "version"),
                      .players = count_value(values, "players"),
                      .max = count_value(values, "max"),
                      .tick = count_value(values, "tick"),
                      .ranked = flag_value(values, "ranked"),
                      .password = flag_value(values, "password")};
}

void take_server_list(ServerBrowser& browser, Instant now) {
    if (!browser.list_fetch) return;
    // Two layers: the outer optional is empty while the fetch runs, the inner result holds a list
    // or an error text.
    std::optional<ServerListResult> result = browser.list_fetch->try_receive();
    if (!result) return;
    browser.list_fetch.reset();
    if (!*result) {
        // The entries are left alone, so a failed fetch keeps the servers of the last list.
        browser.status = std::move(result->error());
        return;
    }
    for (auto& [address, entry] : browser.entries) entry.listed = false;
    for (const Listed& listed : **result) {
        const std::optional<SocketAddress> address = parse_socket_address(listed.addr);
        if (!address) continue;
        // Creates the entry for a new address; a known one is reused with what it already holds.
        ServerEntry& entry = browser.entries[*address];
        entry.listed = true;
        entry.official = listed.official;
        query_server_info(browser, *address, now);
    }
    browser.status = fmt::format("{} servers listed", (*result)->size());
}

void take_info_answer(ServerBrowser& browser, std::span<const std::uint8_t> datagram, const SocketAddress& from,
                      Instant now) {
    const std::optional<InfoReply> reply = read_info_reply(datagram);
    if (!reply) return;
    const auto found = browser.entries.find(from);
    if (found == browser.entries.end()) return;
    ServerEntry& entry = found->second;
    // The number ties the answer to the open query, so a late reply to an earlier one is dropped.
    if (!entry.query || entry.query->number != reply->query_number) return;
    entry.ping = time_since(now, entry.query->sent_at);
    entry.server_info = server_info_from(reply->info_string);
    // A second copy of the answer finds no query and is ignored.
    entry.query.reset();
}

void read_info_answers(ServerBrowser& browser, const DatagramReceive& receive, Instant now) {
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
        // Only the bytes just received are passed on, since the buffer may still hold the tail of
        // a longer earlier datagram.
        take_info_answer(browser, std::span(buffer.data(), received->size), received->from, now);
    }
}

void read_info_answers(ServerBrowser& browser, Instant now) {
    if (!browser.query_socket) return;
    const UdpSocket& socket = *browser.query_socket;
    read_info_answers(browser, [&socket](std::span<std::uint8_t> buffer) { return socket.receive_from(buffer); }, now);
}

void ask_again(ServerBrowser& browser, Instant now) {
    for (auto& [address, entry] : browser.entries) {
        if (!entry.query || time_since(now, entry.query->sent_at) <= answer_wait) continue;
        if (entry.query->count >= sends_per_query) {
            entry.query.reset();
            continue;
        }
        // A failed send, or no socket, still counts below, so the query runs out instead of
        // staying open.
        if (browser.query_socket) (void)browser.query_socket->send_to(address, getinfo_packet(entry.query->number));
        entry.query->sent_at = now;
        ++entry.query->count;
    }
}

void server_browser_replies(ServerBrowser& browser, Instant now) {
    take_server_list(browser, now);
    // An answer read this frame closes its query before the next step could resend or drop it.
    read_info_answers(browser, now);
    ask_again(browser, now);
}

}  // namespace varlo
