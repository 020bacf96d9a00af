#include "varlo/browser/browser_filters.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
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

// Orders the items by head, keeping the order of equal heads: eleven bits
// of the head a pass, from the lowest, each pass skipped when all heads
// share those bits. Thousands of servers sort in a few passes over them,
// where a comparison sort would take a dozen mispredicted comparisons each.
// `sorted` is where each pass writes; its old contents do not matter.
void sort_by_head(std::vector<SortItem>& items, std::vector<SortItem>& sorted) {
    constexpr unsigned digit_bits = 11;
    constexpr std::size_t digits = (64 + digit_bits - 1) / digit_bits;
    constexpr std::uint64_t digit_mask = (std::uint64_t{1} << digit_bits) - 1;
    using Counts = std::array<std::uint32_t, std::size_t{1} << digit_bits>;
    std::array<Counts, digits> counts{};
    for (const SortItem& item : items) {
        for (std::size_t d = 0; d < digits; ++d) ++counts[d][(item.head >> (digit_bits * d)) & digit_mask];
    }
    sorted.resize(items.size());
    for (std::size_t d = 0; d < digits; ++d) {
        Counts& count = counts[d];
        const auto digit_of = [&](const SortItem& item) { return (item.head >> (digit_bits * d)) & digit_mask; };
        if (items.empty() || count[digit_of(items.front())] == items.size()) continue;
        std::uint32_t next = 0;
        for (std::uint32_t& each : count) next += std::exchange(each, next);
        for (const SortItem& item : items) sorted[count[digit_of(item)]++] = item;
        items.swap(sorted);
    }
}

// A text's first eight bytes, big-endian, zeros after its end.
std::uint64_t text_head(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
        head = head << 8 | c;
    }
    return head;
}

// Byte order of two texts equal in their first `known` bytes (or up to the
// shorter one's end), compared from there on.
int compare_after(std::string_view a, std::string_view b, std::size_t known) {
    const std::size_t from = std::min({a.size(), b.size(), known});
    return a.substr(from).compare(b.substr(from));
}

// Two names' order when their keys' first words are equal: by the other
// inline words, then by the whole lowered names from where those end.
int compare_name_tails(const NameSortKey& a, const NameSortKey& b) {
    for (std::size_t i = 1; i < NameSortKey::inline_words; ++i) {
        if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
    }
    return compare_after(a.lowered, b.lowered, NameSortKey::inline_words * 8);
}

// Within each run of equal heads, by `order` and then by rank. Runs are
// short: an insertion sort each.
template <typename Order>
void settle_ties(std::vector<SortItem>& items, Order order) {
    const auto less = [&](const SortItem& a, const SortItem& b) {
        const int by_key = order(a.rank, b.rank);
        return by_key != 0 ? by_key < 0 : a.rank < b.rank;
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
        return entry->info.name_key().lowered;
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

namespace {

// What one list takes to work out, kept from call to call on each thread:
// the browser asks for its list every frame, and buffers made afresh each
// time cost more in page faults than the sort itself.
struct VisibleServersScratch {
    // The servers that pass, in source order, each one's entry found once.
    std::vector<const SocketAddress*> shown;
    // The sort keys, each worked out once: servers with a key in the
    // column, and those without (no info, or no ping), which sort after
    // them; and what settles ties of heads, by rank.
    std::vector<SortItem> keyed;
    std::vector<SortItem> sort_buffer;
    std::vector<std::uint32_t> missing;
    std::vector<std::string_view> texts;
    // A name's key is read again only for a tie of heads, rare in a real
    // list, so it is pointed to rather than copied.
    std::vector<const NameSortKey*> name_keys;

    void clear() {
        shown.clear();
        keyed.clear();
        missing.clear();
        texts.clear();
        name_keys.clear();
    }
};

}  // namespace

std::vector<SocketAddress> visible_servers(const ServerBrowser& browser) {
    const bool without_info = shows_without_info(browser.source);
    const BrowserColumn column = browser.sort_column;
    const bool name_column = column == BrowserColumn::name;
    const bool text_column = is_text_column(column);
    thread_local VisibleServersScratch scratch;
    scratch.clear();
    auto& [shown, keyed, sort_buffer, missing, texts, name_keys] = scratch;
    const auto offer = [&](const SocketAddress& address, const ServerEntry* entry) {
        if (!entry_passes_filters(browser, without_info, entry)) return;
        const auto rank = static_cast<std::uint32_t>(shown.size());
        shown.push_back(&address);
        if (name_column) {
            name_keys.emplace_back();
        } else if (text_column) {
            texts.emplace_back();
        }
        if (!entry->info) {
            missing.push_back(rank);
        } else if (name_column) {
            const NameSortKey& key = entry->info.name_key();
            name_keys.back() = &key;
            keyed.push_back({key.words[0], rank});
        } else if (text_column) {
            texts.back() = text_key(column, *entry->info);
            keyed.push_back({text_head(texts.back()), rank});
        } else if (const std::optional<std::uint64_t> number = number_key(column, *entry)) {
            keyed.push_back({*number, rank});
        } else {
            missing.push_back(rank);
        }
    };
    // The addresses pointed to stay put for the call: the table's rows and
    // the favourites and history lists are not changed while it runs.
    if (browser.source == ServerSource::official || browser.source == ServerSource::community) {
        const bool official = browser.source == ServerSource::official;
        for (const auto& [address, entry] : browser.entries) {
            if (entry.listed && entry.official == official) offer(address, &entry);
        }
    } else {
        const std::vector<SocketAddress>& source =
            browser.source == ServerSource::favourites ? browser.favourites : browser.history;
        for (const SocketAddress& address : source) offer(address, entry_of(browser, address));
    }
    std::vector<SocketAddress> sorted;
    sorted.reserve(shown.size());
    if (browser.source == ServerSource::history && column == BrowserColumn::ping && !browser.sort_descending) {
        for (const SocketAddress* address : shown) sorted.push_back(*address);
        return sorted;
    }
    // Items were made in source order, and both sorts keep the order of
    // equal keys.
    sort_by_head(keyed, sort_buffer);
    if (name_column) {
        settle_ties(keyed,
                    [&](std::uint32_t a, std::uint32_t b) { return compare_name_tails(*name_keys[a], *name_keys[b]); });
    } else if (text_column) {
        settle_ties(keyed, [&](std::uint32_t a, std::uint32_t b) { return compare_after(texts[a], texts[b], 8); });
    }
    for (const SortItem& item : keyed) sorted.push_back(*shown[item.rank]);
    for (const std::uint32_t rank : missing) sorted.push_back(*shown[rank]);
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
