/*
 * Puts a code that arrives in numbered pieces back together, with a separate set of slots for each
 * sender. A piece's head is checked first, then the sender's entry is found or made, and the run
 * is stored; once no slot is empty, the runs are joined in index order and the entry is removed.
 */
#include "varlo/configs/incoming_configs.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "varlo/configs/share_code.hpp"

namespace varlo {

namespace {

// An unsigned decimal number, a leading '+' allowed.
std::optional<std::uint32_t> piece_number(std::string_view text) {
    // from_chars does not accept a leading '+', so it is taken off first.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses overflow, a minus sign and trailing characters such as "3x".
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> collect_sent_config_part(IncomingConfigs& incoming, std::string_view sender,
                                                    std::string_view head, std::string_view run) {
    const std::size_t slash = head.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> index = piece_number(head.substr(0, slash));
    const std::optional<std::uint32_t> count = piece_number(head.substr(slash + 1));
    // These bounds make the slot access below valid and cap how many slots a sender can make this
    // client allocate.
    if (!index || !count || *index < 1 || *index > *count || *count > share_code_piece_limit) return std::nullopt;

    auto entry = std::ranges::find(incoming.senders, sender, &IncomingConfigs::Sender::name);
    if (entry == incoming.senders.end()) {
        if (incoming.senders.size() >= incoming_sender_limit) incoming.senders.erase(incoming.senders.begin());
        incoming.senders.push_back({std::string(sender), {}});
        entry = incoming.senders.end() - 1;
    }
    // A new entry has no slots, so its count differs from any valid one and the slots are made
    // here. If 2/3 is followed by 2/4, the first run is discarded and four empty slots are set up.
    if (*index == 1 || entry->slots.size() != *count) entry->slots.assign(*count, std::nullopt);
    // A piece sent again replaces the earlier run with the same index.
    entry->slots[*index - 1] = std::string(run);

    if (std::ranges::any_of(entry->slots, [](const auto& slot) { return !slot.has_value(); })) return std::nullopt;
    std::string code;
    for (const std::optional<std::string>& slot : entry->slots) code += *slot;
    incoming.senders.erase(entry);
    return code;
}

}  // namespace varlo
