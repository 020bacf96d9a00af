#include "varlo/browser/browser_filters.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <unordered_set>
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
    return browser.entries.find(address);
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

// One server's place in the sort: the number of a numeric column, or a
// text's first eight bytes read big-endian (the whole text settling a tie
// of those), and its place in the source order. Small, so the sort moves
// little.
struct SortItem {
    std::uint64_t head = 0;
    std::uint32_t rank = 0;
};

// Orders the items by head, keeping the order of equal heads: a byte of the
// head a pass, from the lowest, each pass skipped when all heads share that
// byte. Thousands of servers sort in a few passes over them, where a
// comparison sort would take a dozen mispredicted comparisons each.
void sort_by_head(std::vector<SortItem>& items) {
    constexpr std::size_t bytes = sizeof(std::uint64_t);
    std::vector<std::array<std::uint32_t, 256>> counts(bytes);
    for (const SortItem& item : items) {
        for (std::size_t b = 0; b < bytes; ++b) ++counts[b][(item.head >> (8 * b)) & 0xff];
    }
    std::vector<SortItem> sorted(items.size());
    for (std::size_t b = 0; b < bytes; ++b) {
        std::array<std::uint32_t, 256>& count = counts[b];
        if (items.empty() || count[(items.front().head >> (8 * b)) & 0xff] == items.size()) continue;
        std::uint32_t next = 0;
        for (std::uint32_t& each : count) next += std::exchange(each, next);
        for (const SortItem& item : items) sorted[count[(item.head >> (8 * b)) & 0xff]++] = item;
        items.swap(sorted);
    }
}

unsigned char ascii_lowered(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Without a branch: 0x20 added to the 26 capitals alone.
    return static_cast<unsigned char>(byte | (static_cast<unsigned>(byte - 'A') < 26u ? 0x20u : 0u));
}

// A text's first eight bytes, big-endian, zeros after its end; with its
// ASCII letters lowered for the name column.
std::uint64_t text_head(std::string_view text, bool lowered) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char c =
            i < text.size() ? (lowered ? ascii_lowered(text[i]) : static_cast<unsigned char>(text[i])) : 0u;
        head = head << 8 | c;
    }
    return head;
}

// Byte order of two texts, with their ASCII letters lowered when asked.
// Names are compared this way: a plain ASCII name stands for its own lower
// case without being copied, and a name lowered in full has no upper-case
// ASCII letter left for this to change.
int compare_texts(std::string_view a, std::string_view b, bool lowered) {
    if (!lowered) return a.compare(b);
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = ascii_lowered(a[i]);
        const unsigned char y = ascii_lowered(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Within each run of equal heads, by the whole text and then by rank. Equal
// heads mean equal first bytes up to the shorter text or the eighth byte,
// so the texts are compared from there on. Runs are short: an insertion
// sort each.
void settle_text_ties(std::vector<SortItem>& items, const std::vector<std::string_view>& texts, bool lowered) {
    const auto less = [&](const SortItem& a, const SortItem& b) {
        const std::string_view x = texts[a.rank];
        const std::string_view y = texts[b.rank];
        const std::size_t from = std::min({x.size(), y.size(), std::size_t{8}});
        const int order = compare_texts(x.substr(from), y.substr(from), lowered);
        return order != 0 ? order < 0 : a.rank < b.rank;
    };
    for (std::size_t from = 0; from < items.size();) {
        std::size_t to = from + 1;
        while (to < items.size() && items[to].head == items[from].head) ++to;
        for (std::size_t i = from + 1; i < to; ++i) {
            const SortItem moving = items[i];
            std::size_t j = i;
            for (; j > from && less(moving, items[j - 1]); --j) items[j] = items[j - 1];
            items[j] = moving;
        }
        from = to;
    }
}

// The column's number of a server with info, or none for a text column or
// the ping column without a ping.
std::optional<std::uint64_t> number_key(BrowserColumn column, const ServerEntry& entry) {
    const ServerEntryInfo& info = *entry.info;
    switch (column) {
    case BrowserColumn::pw:
        return info.password ? 1u : 0u;
    case BrowserColumn::players:
        return info.players;
    case BrowserColumn::ping:
        if (!entry.ping) return std::nullopt;
        return ping_microseconds(*entry.ping);
    case BrowserColumn::tick:
        return info.tick;
    case BrowserColumn::ranked:
        return info.ranked ? 1u : 0u;
    case BrowserColumn::name:
    case BrowserColumn::map:
    case BrowserColumn::mode:
    case BrowserColumn::netmode:
        break;
    }
    return std::nullopt;
}

bool is_text_column(BrowserColumn column) {
    return column == BrowserColumn::name || column == BrowserColumn::map || column == BrowserColumn::mode ||
           column == BrowserColumn::netmode;
}

std::string_view text_key(BrowserColumn column, const ServerEntryInfo& info) {
    switch (column) {
    case BrowserColumn::map:
        return info.map;
    case BrowserColumn::mode:
        return info.mode;
    case BrowserColumn::netmode:
        return info.netmode;
    default:
        return {};
    }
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
    const BrowserColumn column = browser.sort_column;
    const bool text_column = is_text_column(column);
    // The servers that pass, in source order, each one's entry found once;
    // copied, so the sorted list is gathered from here and not from all
    // over the table.
    std::vector<SocketAddress> shown;
    // The sort keys, each worked out once: servers with a key in the
    // column, and those without (no info, or no ping), which sort after
    // them. A text column's texts by rank: a name as sent when it is
    // plain ASCII, else its lower case, gathered in one buffer whose views
    // are made once it stops growing ((item, rank, offset) until then).
    std::vector<SortItem> keyed;
    std::vector<std::uint32_t> missing;
    std::vector<std::string_view> texts;
    std::string lowered;
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> lowered_at;
    const auto offer = [&](const SocketAddress& address, const ServerEntry* entry) {
        if (!entry_passes_filters(browser, without_info, entry)) return;
        const auto rank = static_cast<std::uint32_t>(shown.size());
        shown.push_back(address);
        if (text_column) texts.emplace_back();
        if (!entry->info) {
            missing.push_back(rank);
        } else if (column == BrowserColumn::name && !is_ascii(entry->info->name)) {
            lowered_at.emplace_back(keyed.size(), rank, lowered.size());
            append_unicode_lower(lowered, entry->info->name);
            keyed.push_back({0, rank});
        } else if (text_column) {
            texts.back() = column == BrowserColumn::name ? std::string_view(entry->info->name)
                                                         : text_key(column, *entry->info);
            keyed.push_back({text_head(texts.back(), column == BrowserColumn::name), rank});
        } else if (const std::optional<std::uint64_t> number = number_key(column, *entry)) {
            keyed.push_back({*number, rank});
        } else {
            missing.push_back(rank);
        }
    };
    if (browser.source == ServerSource::official || browser.source == ServerSource::community) {
        const bool official = browser.source == ServerSource::official;
        shown.reserve(browser.entries.size());
        keyed.reserve(browser.entries.size());
        for (const auto& [address, entry] : browser.entries) {
            if (entry.listed && entry.official == official) offer(address, &entry);
        }
    } else {
        const std::vector<SocketAddress>& source =
            browser.source == ServerSource::favourites ? browser.favourites : browser.history;
        for (const SocketAddress& address : source) offer(address, entry_of(browser, address));
    }
    if (browser.source == ServerSource::history && column == BrowserColumn::ping && !browser.sort_descending) {
        return shown;
    }
    for (std::size_t i = 0; i < lowered_at.size(); ++i) {
        const auto [item, rank, from] = lowered_at[i];
        const std::size_t to = i + 1 < lowered_at.size() ? std::get<2>(lowered_at[i + 1]) : lowered.size();
        texts[rank] = std::string_view(lowered).substr(from, to - from);
        keyed[item].head = text_head(texts[rank], true);
    }
    // Items were made in source order, and both sorts keep the order of
    // equal keys.
    sort_by_head(keyed);
    if (text_column) settle_text_ties(keyed, texts, column == BrowserColumn::name);
    std::vector<SocketAddress> sorted(shown.size());
    std::size_t at = 0;
    for (const SortItem& item : keyed) sorted[at++] = shown[item.rank];
    for (const std::uint32_t rank : missing) sorted[at++] = shown[rank];
    if (browser.sort_descending) std::ranges::reverse(sorted);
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

namespace {

// The distinct values of every entry with info, sorted. Thousands of
// servers share a handful of modes and tick rates: each value is looked for
// among those found so far, through a hash set once they are many.
template <typename Value, typename ValueOf>
std::vector<Value> distinct_sorted(const ServerTable& entries, ValueOf value_of) {
    constexpr std::size_t few = 16;
    std::vector<Value> found;
    std::unordered_set<Value> many;
    for (const auto& [address, entry] : entries) {
        if (!entry.info) continue;
        const Value value = value_of(*entry.info);
        if (many.empty()) {
            if (std::ranges::find(found, value) != found.end()) continue;
            found.push_back(value);
            if (found.size() > few) many.insert(found.begin(), found.end());
        } else if (many.insert(value).second) {
            found.push_back(value);
        }
    }
    std::ranges::sort(found);
    return found;
}

}  // namespace

std::vector<std::string> mode_choices(const ServerBrowser& browser) {
    const std::vector<std::string_view> modes = distinct_sorted<std::string_view>(
        browser.entries, [](const ServerEntryInfo& info) { return std::string_view(info.mode); });
    return std::vector<std::string>(modes.begin(), modes.end());
}

std::vector<std::uint32_t> tick_choices(const ServerBrowser& browser) {
    return distinct_sorted<std::uint32_t>(browser.entries, [](const ServerEntryInfo& info) { return info.tick; });
}

}  // namespace varlo
