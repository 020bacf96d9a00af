/*
 * Handles the settings that a client sends about itself, and passes pieces of a config from one
 * player to another. The competitive flag is kept in the player and the sensitivity in the
 * client's slot, while a config piece is not stored but forwarded at once to the client with the
 * wanted name. Replies go back as host messages, and malformed requests are mostly ignored in
 * silence.
 */
#include "server/host/client_settings.hpp"

#include <optional>

#include <fmt/format.h>

#include "common/text.hpp"
#include "game/game_texts.hpp"
#include "server/host/broadcast_budget.hpp"
#include "common/log_text.hpp"
#include "server/host/client_log.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"

namespace varlo {
namespace {

bool has_name(const Host& host, std::uint64_t client) {
    return client < host.clients.size() && host.clients[client].name.has_value();
}

// Folds ASCII letters only: "Bob" matches "BOB", but accented letters must agree byte for byte.
bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace

bool ranked_here(const GameState& game, const Console& console) {
    return console[game.cvars.ranked].number != 0 && game.preset.ranked;
}

void handle_competitive(Host& host, GameState& game, const Console& console, std::uint64_t client, bool on,
                        Instant now, std::vector<std::string>& log) {
    // A client without a player has no flag to set, yet still gets the replies below.
    if (Player* sender = player(game, client)) sender->competitive = on;
    bool ranked = ranked_here(game, console);
    bool signed_in = client < host.clients.size() && host.clients[client].sign_in.has_value();
    // The first reason that applies wins: a client that is not signed in on an unranked server is
    // told about the server. The message after it says yes only when all three conditions hold.
    std::string_view text = !on          ? competitive_off_print
                            : !ranked    ? competitive_not_ranked_print
                            : !signed_in ? competitive_not_signed_in_print
                                         : competitive_ranked_print;
    send_host_message(host, client, text, now, log);
    send_host_message(host, client, rankedhere_message(on && ranked && signed_in), now, log);
    std::string name = has_name(host, client) ? log_safe_text(*host.clients[client].name) : std::string();
    log_client_line(host, client, fmt::format("{} competitive mode {}", name, on ? "on" : "off"), now, log);
}

void handle_sens(Host& host, std::uint64_t client, std::string_view text) {
    if (client >= host.clients.size()) return;
    host.clients[client].sens = parse_sens(trim_white_space(text));
}

void handle_sendconfig(Host& host, std::uint64_t client, std::string_view rest, Instant now,
                       std::vector<std::string>& log) {
    // Split at the first two spaces only, because a name may contain spaces itself: "1/3 abc Some
    // One" gives part "1/3", chunk "abc" and receiver "Some One".
    std::size_t first = rest.find(' ');
    if (first == std::string_view::npos) return;
    std::size_t second = rest.find(' ', first + 1);
    if (second == std::string_view::npos) return;
    std::string_view part = rest.substr(0, first);
    std::string_view chunk = rest.substr(first + 1, second - first - 1);
    std::string_view receiver_name = rest.substr(second + 1);
    if (!has_name(host, client)) return;
    if (chunk.size() > longest_config_chunk || part.empty() || part.find('/') == std::string_view::npos) return;
    // Taken after the format checks but before the search, so a malformed request is free while
    // one to an absent player still costs a token.
    if (!take_token(host.clients[client].broadcast, now)) return;
    for (std::size_t slot = 0; slot < host.clients.size(); ++slot) {
        if (slot == client || !host.net.is_occupied(slot) || !host.clients[slot].name) continue;
        // The search ends at the first match, so if two clients share a name the lower slot
        // receives the piece.
        if (!same_name_ignoring_ascii_case(*host.clients[slot].name, receiver_name)) continue;
        if (receiver_backlogged(host, slot)) {
            send_host_message(host, client, backlogged_print(*host.clients[slot].name), now, log);
            return;
        }
        // An over-long relay is dropped with a log line, never ending the receiver.
        send_host_message(host, slot, config_message(part, chunk, *host.clients[client].name), now, log);
        return;
    }
    // Answered for the first piece only, so that a config in many pieces brings one such reply
    // rather than one for each. "10/12" does not match, since its second character is not a slash.
    if (part.starts_with("1/")) send_host_message(host, client, print_message(fmt::format("no other player called {} here", receiver_name)), now, log);
}

}  // namespace varlo
