#include "varlo/browser/server_table.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/fatal.hpp"

namespace varlo {

NameSortKey NameSortKey::of(std::string_view name) {
    NameSortKey key;
    key.lowered = unicode_lower(name);
    for (std::size_t i = 0; i < inline_words * 8; ++i) {
        const unsigned char byte = i < key.lowered.size() ? static_cast<unsigned char>(key.lowered[i]) : 0u;
        std::uint64_t& word = key.words[i / 8];
        word = word << 8 | byte;
    }
    return key;
}

AnsweredInfo& AnsweredInfo::operator=(ServerEntryInfo info) {
    name_key_ = NameSortKey::of(info.name);
    info_ = std::move(info);
    return *this;
}

ServerEntry& ServerTable::operator[](const SocketAddress& address) {
    // One look-up whether the entry is there or not.
    const auto [slot, made] = index_.try_emplace(address, nullptr);
    if (!made) return *slot->second;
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
