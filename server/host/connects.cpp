/*
 * Decides whether a client that finished the handshake may stay, and clears up after clients that
 * leave. Admission runs through sign-in, ban, vote kick and free places in that order, and each
 * refusal disconnects the client and returns before its slot record is set up. An admitted client
 * gets its slot reset, then the messages describing the game, then a place as player or spectator.
 * Departure has two routes: the transport reports a client already gone, or the host ends the
 * connection itself; both remove the player and release the slot.
 */
#include "server/host/connects.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "game/game_texts.hpp"
#include "game/move_params.hpp"
#include "net/handshake.hpp"
#include "net/server_sending.hpp"
#include "server/host/broadcast_budget.hpp"
#include "server/sim/game_tick.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/host/joining.hpp"
#include "common/log_text.hpp"
#include "server/host/peer_address.hpp"
#include "server/host/spectating.hpp"

namespace varlo {
namespace {


bool cvar_on(const Console& console, CvarHandle handle) { return console[handle].number != 0; }

// Name and reason may both carry text from outside, such as the reason of a ban, so both are made
// fit for the log here.
std::string refused_line(std::string_view name, std::size_t slot, std::string_view address, std::string_view why) {
    return fmt::format("{} refused (client {}, {}): {}", log_safe_text(name), slot, address, log_safe_text(why));
}

// The longest time left, in whole seconds, among the blocks that hold one of
// the client's keys; none when no block holds.
std::optional<std::int64_t> longest_kick_block(const Host& host, const std::vector<BlockKey>& keys, Instant now) {
    std::optional<std::int64_t> longest;
    for (const KickBlock& block : host.vote.kick_blocks) {
        // Expired blocks may still be in the list, so the end time is checked here too.
        if (block.until <= now || std::ranges::find(keys, block.key) == keys.end()) continue;
        // Whole seconds are cut off, not rounded: a block with half a second left gives 0, which
        // still counts as a block because the result holds a value.
        std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(block.until - now).count();
        longest = std::max(longest.value_or(0), seconds);
    }
    return longest;
}

NetMode current_netmode(const Console& console, const GameState& game) {
    // Anything but a clear "source" reading, including a value that cannot be parsed, falls back
    // to q3.
    return parse_netmode(console[game.cvars.netmode].value) == NetMode::source ? NetMode::source : NetMode::q3;
}

}  // namespace

void handle_connected(Host& host, GameState& game, const Console& console, const ServerEvent::Connected& event,
                      Instant now, std::chrono::system_clock::time_point wall_now, std::vector<std::string>& log) {
    std::size_t slot = event.slot;
    if (slot >= host.slot_count()) return;
    std::string address = peer_address_text(host.net, slot);
    TicketResult ticket = check_ticket(event.ticket, event.client_key, host.backend_key, wall_now);

    std::string name;
    if (!ticket.signed_in) {
        name = clean_player_name(event.name);
        if (cvar_on(console, host.cvars.requireauth)) {
            log.push_back(refused_line(name, slot, address, ticket.refusal));
            disconnect_client(host.net, slot,
                              fmt::format("this server needs you signed in to varlo: {}", ticket.refusal), now);
            return;
        }
    } else {
        // For a signed-in client the ticket's name replaces the one sent in the handshake.
        name = clean_player_name(ticket.name);
        // An official host applies bans whatever the cvar says; elsewhere the cvar decides. Only a
        // ticket carries a ban, so a client that is not signed in never gets to this check.
        if (ticket.ban && (host.official || cvar_on(console, host.cvars.bans))) {
            std::string ban_text = format_ban_text(*ticket.ban, unix_time_secs(wall_now));
            log.push_back(refused_line(name, slot, address, ban_text));
            disconnect_client(host.net, slot, ban_text, now);
            return;
        }
    }

    std::vector<BlockKey> keys;
    if (ticket.signed_in) keys.emplace_back(ticket.steam_id);
    // A signed-in client is looked up by account and by address, so a block on either one holds.
    // The occupied check guards the access to the connection behind it.
    if (host.net.is_occupied(slot)) keys.push_back(address_block_key(host.net.connections[slot]->peer));
    if (std::optional<std::int64_t> seconds = longest_kick_block(host, keys, now)) {
        log.push_back(refused_line(name, slot, address, "vote kicked"));
        disconnect_client(host.net, slot,
                          fmt::format("you were vote kicked from this server: you can rejoin in {} min",
                                      *seconds / 60 + 1),
                          now);
        return;
    }

    bool players_full = occupied_player_slots(game).size() >= host.max_players;
    // Refused only when both kinds of place are gone. Full spectator places do not matter while a
    // player place is free.
    if (players_full && spectating_count(host) >= host.max_spectators) {
        disconnect_client(host.net, slot, "server is full", now);
        return;
    }

    log.push_back(fmt::format("{} connected (client {}, {}, {}{})", log_safe_text(name), slot, address,
                              ticket.signed_in ? fmt::format("steam id {}", ticket.steam_id) : "not signed in",
                              players_full ? ", spectating: no player places free" : ""));
    // Comes before the messages and the placement, so that they work on a fresh record and not on
    // that of the slot's previous client.
    reset_client_slot(host, slot, name,
                      ticket.signed_in ? std::optional<std::uint64_t>(ticket.steam_id) : std::nullopt, now);

    send_host_message(host, slot, map_message(game.world.name), now, log);
    send_host_message(host, slot, pmove_message(move_params_from_cvars(game.cvars.move, console)), now, log);
    send_host_message(host, slot, netmode_message(current_netmode(console, game)), now, log);
    send_host_message(host, slot, mode_message(game.preset.name), now, log);
    if (players_full) {
        start_spectating(host, game, slot, now, log);
        send_host_message(host, slot, all_places_taken_print, now, log);
    } else {
        join_game(host, game, slot, console, now, log);
    }
}

void handle_disconnected(Host& host, GameState& game, const ServerEvent::Disconnected& event,
                         std::vector<std::string>& log) {
    std::size_t slot = event.slot;
    if (slot >= host.slot_count()) return;
    // Must come before the release, while the slot's log record still belongs to the client that
    // is leaving.
    flush_client_lines(host, slot, log);
    std::string name = release_client_slot(host, slot);
    log.push_back(fmt::format("{} disconnected (client {}): {}", log_safe_text(name), slot,
                              log_safe_text(event.reason)));
    remove_player(game, slot);  // its fight ends as left
}

std::optional<std::string> remove_client(Host& host, GameState& game, std::size_t slot, std::string_view reason,
                                         Instant now) {
    // The check comes first so that an empty slot is left wholly untouched and the caller can tell
    // by the missing name.
    if (!host.net.is_occupied(slot)) return std::nullopt;
    disconnect_client(host.net, slot, reason, now);
    remove_player(game, slot);  // its fight ends as left
    return release_client_slot(host, slot);
}

std::optional<std::string> RemovedClients::next() {
    while (index_ < slots_.size()) {
        // The index moves on before the attempt, so each entry is tried once. For slots 2, 5 and 7
        // with 5 empty, the first call removes 2, the second skips 5 and removes 7, and the third
        // returns none. Clients not yet reached stay connected until the caller asks again.
        std::size_t slot = slots_[index_++];
        if (std::optional<std::string> name = remove_client(host_, game_, slot, reason_, now_)) {
            host_.last_periodic.reset();
            return fmt::format("{} removed (client {}): {}", log_safe_text(*name), slot, log_safe_text(reason_));
        }
    }
    return std::nullopt;
}

std::string format_ban_text(const TicketBan& ban, std::uint64_t now_unix) {
    std::string time_part = "permanent";
    if (ban.ends) {
        // The times are unsigned, so a ban whose end has passed is held at 0 instead of wrapping
        // to a huge span.
        std::uint64_t left = *ban.ends > now_unix ? *ban.ends - now_unix : 0;
        std::string span;
        if (left >= 86400) {
            // Hours are rounded down here: 90,000 seconds left read as "1 d 1 h".
            span = fmt::format("{} d {} h", left / 86400, left % 86400 / 3600);
        } else if (left >= 3600) {
            span = fmt::format("{} h {} min", left / 3600, (left % 3600 + 59) / 60);
        } else {
            // Minutes are rounded up and never fall below 1: 61 seconds read as "2 min" and 0 as
            // "1 min".
            span = fmt::format("{} min", std::max<std::uint64_t>((left + 59) / 60, 1));
        }
        time_part = fmt::format("ends in {}", span);
    }
    return fmt::format("banned: {} ({})", ban.reason, time_part);
}

std::vector<std::uint64_t> other_client_slots(std::span<const ClientSlot> clients, std::uint64_t except) {
    std::vector<std::uint64_t> slots;
    for (std::size_t slot = 0; slot < clients.size(); ++slot) {
        // A slot without a name holds no admitted client. An exception past the end of the table
        // leaves nobody out.
        if (clients[slot].name && slot != except) slots.push_back(slot);
    }
    return slots;
}

}  // namespace varlo
