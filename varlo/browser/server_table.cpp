/*
 * Finds entries through the hash index, whose values point at rows held in the deque. A new
 * address gets its index slot and its row in the same call, which keeps the two containers in
 * step. Both forms of at go through find and treat a miss as fatal.
 */
#include "varlo/browser/server_table.hpp"

#include <fmt/format.h>

#include "platform/fatal.hpp"

namespace varlo {

ServerEntry& ServerTable::operator[](const SocketAddress& address) {
    // One look-up whether the entry is there or not.
    const auto [slot, made] = index_.try_emplace(address, nullptr);
    if (!made) return *slot->second;
    // The slot holds a null pointer until this row exists. Building address and entry in place
    // gives the row its final location, so the pointer stored next stays good.
    Row& row = rows_.emplace_back(std::piecewise_construct, std::forward_as_tuple(address), std::forward_as_tuple());
    slot->second = &row.second;
    return row.second;
}

ServerEntry* ServerTable::find(const SocketAddress& address) {
    const auto found = index_.find(address);
    return found == index_.end() ? nullptr : found->second;
}

const ServerEntry* ServerTable::find(const SocketAddress& address) const {
    const auto found = index_.find(address);
    return found == index_.end() ? nullptr : found->second;
}

ServerEntry& ServerTable::at(const SocketAddress& address) {
    ServerEntry* found = find(address);
    if (found == nullptr) fatal(fmt::format("the server table has no entry for {}", socket_address_text(address)));
    return *found;
}

const ServerEntry& ServerTable::at(const SocketAddress& address) const {
    const ServerEntry* found = find(address);
    if (found == nullptr) fatal(fmt::format("the server table has no entry for {}", socket_address_text(address)));
    return *found;
}

}  // namespace varlo
