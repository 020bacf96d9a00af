#include "varlo/browser/browser_filters.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/text.hpp"

namespace varlo {

namespace {

// A server without a ping counts as this far away for the max-ping filter.
constexpr std::uint64_t no_ping_milliseconds = 4294967295u;

std::uint64_t ping_microseconds(std::chrono::nanoseconds ping) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(ping).count());
}

const ServerEntry* entry_of(const ServerBrowser& browser, const SocketAddress& address) {
    const auto found = browser.entries.find(address);
    return found == browser.entries.end() ? nullptr : &found->second;
}

bool shows_without_info(ServerSource source) {
    return source == ServerSource::favourites || source == ServerSource::history;
}

}  // namespace

std::vector<SocketAddress> source_servers(const ServerBrowser& browser) {
    switch (browser.source) {
    case ServerSource::favourites:
        return browser.favourites;
    case ServerSource::history:
        return browser.history;
    case ServerSource::official:
    case ServerSource::community:
        break;
    }
    const bool official = browser.source == ServerSource::official;
    std::vector<SocketAddress> addresses;
    for (const auto& [address, entry] : browser.entries) {
        if (entry.listed && entry.official == official) addresses.push_back(address);
    }
    return addresses;
}

std::uint64_t ping_milliseconds(std::chrono::nanoseconds ping) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(ping).count());
}

namespace {

bool entry_passes_filters(const ServerBrowser& browser, bool without_info, const ServerEntry* entry) {
    if (entry == nullptr) return false;
    if (!entry->info) return without_info;
    const ServerEntryInfo& info = *entry->info;
    const BrowserFilters& filters = browser.filters;
    if (!filters.mode.empty() && filters.mode != info.mode) return false;
    // Both sides lowered: a map typed as the list shows it ("Duel7") must
    // find that very server.
    if (!filters.map_text.empty() && ascii_lower(info.map).find(ascii_lower(filters.map_text)) == std::string::npos) {
        return false;
    }
    if (filters.max_ping != 0) {
        const std::uint64_t ping = entry->ping ? ping_milliseconds(*entry->ping) : no_ping_milliseconds;
        if (ping > filters.max_ping) return false;
    }
    if (filters.not_full && info.players >= info.max_players) return false;
    if (filters.not_empty && info.players == 0) return false;
    if (filters.ranked_only && !info.ranked) return false;
    if (filters.tick != 0 && filters.tick != info.tick) return false;
    if (!filters.netmode.empty() && filters.netmode != info.netmode) return false;
    if (filters.no_password && info.password) return false;
    return true;
}

// A sort key in a form that compares without copies: the variant's index,
// a number, or a view of a text that outlives the sort.
struct CompactKey {
    std::size_t kind = 0;
    std::uint64_t number = 0;
    std::string_view text;
    friend bool operator<(const CompactKey& a, const CompactKey& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.number != b.number) return a.number < b.number;
        return a.text < b.text;
    }
};

CompactKey compact_key(BrowserColumn column, const ServerEntry* entry, std::vector<std::string>& lowered_names) {
    constexpr std::size_t none = 0, number = 1, text = 2, missing = 3;
    if (entry == nullptr) return {none, 0, {}};
    if (!entry->info) return {missing, 0, {}};
    const ServerEntryInfo& info = *entry->info;
    switch (column) {
    case BrowserColumn::pw:
        return {number, info.password ? 1u : 0u, {}};
    case BrowserColumn::name:
        lowered_names.push_back(unicode_lower(info.name));
        return {text, 0, lowered_names.back()};
    case BrowserColumn::map:
        return {text, 0, info.map};
    case BrowserColumn::mode:
        return {text, 0, info.mode};
    case BrowserColumn::players:
        return {number, info.players, {}};
    case BrowserColumn::ping:
        if (!entry->ping) return {missing, 0, {}};
        return {number, ping_microseconds(*entry->ping), {}};
    case BrowserColumn::tick:
        return {number, info.tick, {}};
    case BrowserColumn::netmode:
        return {text, 0, info.netmode};
    case BrowserColumn::ranked:
        return {number, info.ranked ? 1u : 0u, {}};
    }
    return {missing, 0, {}};
}

}  // namespace

bool server_passes_filters(const ServerBrowser& browser, bool without_info, const SocketAddress& address) {
    return entry_passes_filters(browser, without_info, entry_of(browser, address));
}

ServerSortKey server_sort_key(const ServerBrowser& browser, const SocketAddress& address) {
    const ServerEntry* entry = entry_of(browser, address);
    if (entry == nullptr) return SortKeyNone{};
    if (!entry->info) return SortKeyMissing{};
    const ServerEntryInfo& info = *entry->info;
    switch (browser.sort_column) {
    case BrowserColumn::pw:
        return std::uint64_t{info.password ? 1u : 0u};
    case BrowserColumn::name:
        return unicode_lower(info.name);
    case BrowserColumn::map:
        return info.map;
    case BrowserColumn::mode:
        return info.mode;
    case BrowserColumn::players:
        return std::uint64_t{info.players};
    case BrowserColumn::ping:
        if (!entry->ping) return SortKeyMissing{};
        return ping_microseconds(*entry->ping);
    case BrowserColumn::tick:
        return std::uint64_t{info.tick};
    case BrowserColumn::netmode:
        return info.netmode;
    case BrowserColumn::ranked:
        return std::uint64_t{info.ranked ? 1u : 0u};
    }
    return SortKeyMissing{};
}

bool server_sort_less(const ServerBrowser& browser, const SocketAddress& first, const SocketAddress& second) {
    return server_sort_key(browser, first) < server_sort_key(browser, second);
}

std::vector<SocketAddress> visible_servers(const ServerBrowser& browser) {
    const bool without_info = shows_without_info(browser.source);
    // Each server's entry is found once; the official and community tabs
    // walk the table itself.
    std::vector<std::pair<SocketAddress, const ServerEntry*>> shown;
    const auto offer = [&](const SocketAddress& address, const ServerEntry* entry) {
        if (entry_passes_filters(browser, without_info, entry)) shown.emplace_back(address, entry);
    };
    if (browser.source == ServerSource::official || browser.source == ServerSource::community) {
        const bool official = browser.source == ServerSource::official;
        shown.reserve(browser.entries.size());
        for (const auto& [address, entry] : browser.entries) {
            if (entry.listed && entry.official == official) offer(address, &entry);
        }
    } else {
        for (const SocketAddress& address : source_servers(browser)) offer(address, entry_of(browser, address));
    }
    std::vector<SocketAddress> sorted;
    sorted.reserve(shown.size());
    if (browser.source == ServerSource::history && browser.sort_column == BrowserColumn::ping &&
        !browser.sort_descending) {
        for (const auto& [address, entry] : shown) sorted.push_back(address);
        return sorted;
    }
    // Each key once, so the sort compares keys, not entries.
    std::vector<std::string> lowered_names;
    lowered_names.reserve(shown.size());  // the keys view into it
    std::vector<std::pair<CompactKey, std::uint32_t>> keyed;
    keyed.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        keyed.emplace_back(compact_key(browser.sort_column, shown[i].second, lowered_names),
                           static_cast<std::uint32_t>(i));
    }
    std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
    if (browser.sort_descending) std::ranges::reverse(keyed);
    for (const auto& [key, index] : keyed) sorted.push_back(shown[index].first);
    return sorted;
}

void set_sort_column(ServerBrowser& browser, BrowserColumn column) {
    if (browser.sort_column == column) {
        browser.sort_descending = !browser.sort_descending;
        return;
    }
    browser.sort_column = column;
    browser.sort_descending = false;
}

std::vector<std::string> mode_choices(const ServerBrowser& browser) {
    // Views first: thousands of servers share a handful of modes.
    std::vector<std::string_view> modes;
    modes.reserve(browser.entries.size());
    for (const auto& [address, entry] : browser.entries) {
        if (entry.info) modes.emplace_back(entry.info->mode);
    }
    std::ranges::sort(modes);
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return std::vector<std::string>(modes.begin(), modes.end());
}

std::vector<std::uint32_t> tick_choices(const ServerBrowser& browser) {
    std::vector<std::uint32_t> ticks;
    for (const auto& [address, entry] : browser.entries) {
        if (entry.info) ticks.push_back(entry.info->tick);
    }
    std::ranges::sort(ticks);
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

}  // namespace varlo
