#pragma once

// The server browser's table of known servers: one ServerEntry per exact
// socket address, with what the server's last answer said of it
// (ServerEntryInfo), found through a hash of the address and walked in the
// order the servers became known. Entries are made, never removed, and
// never move, so a reference to one lasts as long as the table. The walk
// goes through storage laid out in that order rather than through the
// hash's chains, so the list of thousands of servers rebuilt every frame
// does not wait on one memory read after another.
// Entry points: ServerEntryInfo, ServerEntry, ServerTable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "net/udp_socket.hpp"
#include "platform/instant.hpp"

namespace varlo {

// What a server's last "info" answer said of it.
struct ServerEntryInfo {
    std::string name;  // at most 48 characters
    std::string map;
    std::string mode;
    std::string netmode;
    std::string version;
    std::uint32_t players = 0;
    std::uint32_t max_players = 0;
    std::uint32_t tick = 0;
    bool ranked = false;
    bool password = false;
    friend bool operator==(const ServerEntryInfo&, const ServerEntryInfo&) = default;
};

// One server the browser knows; entries are made, never removed.
struct ServerEntry {
    std::optional<ServerEntryInfo> info;           // the last answer; never cleared
    std::optional<std::chrono::nanoseconds> ping;  // from the answered send to its answer
    std::optional<Instant> sent_at;                // of the latest send of the query in flight
    std::uint32_t query_number = 0;                // of the last query sent
    std::uint32_t sends = 0;                       // datagrams of the current query: 1, then 2
    bool listed = false;                           // in the latest master list
    bool official = false;                         // the master list marks it official
};

class ServerTable {
public:
    using Row = std::pair<const SocketAddress, ServerEntry>;

    ServerTable() = default;
    ServerTable(ServerTable&&) noexcept = default;
    ServerTable& operator=(ServerTable&&) noexcept = default;
    // A copy's index would point into the original's rows.
    ServerTable(const ServerTable&) = delete;
    ServerTable& operator=(const ServerTable&) = delete;

    // The address's entry, made with nothing known when absent.
    ServerEntry& operator[](const SocketAddress& address);
    // None when the address has no entry.
    ServerEntry* find(const SocketAddress& address);
    const ServerEntry* find(const SocketAddress& address) const;
    // The entry of an address that must have one; a broken invariant
    // otherwise.
    ServerEntry& at(const SocketAddress& address);
    const ServerEntry& at(const SocketAddress& address) const;
    bool contains(const SocketAddress& address) const { return index_.contains(address); }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Oldest first, as (address, entry) pairs.
    auto begin() { return rows_.begin(); }
    auto end() { return rows_.end(); }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }

private:
    // A deque keeps its elements in place as it grows, and a move hands
    // over the same elements.
    std::deque<Row> rows_;
    std::unordered_map<SocketAddress, ServerEntry*, SocketAddressHash> index_;
};

}  // namespace varlo
