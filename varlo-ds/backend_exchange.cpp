/*
 * Moves data between the server's state and the backend threads through the channels and shared
 * slots in server.backend. The send helpers remember in BackendLinks what went out last, so an
 * unchanged address is not sent again each pass. The receive helpers drain their channels until
 * nothing is waiting and apply the results to the host, the game or the console.
 */
#include "varlo-ds/backend_exchange.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/output.hpp"
#include "common/text.hpp"
#include "net/sign_in_ticket.hpp"
#include "server/backend/backend_requests.hpp"
#include "server/host/broadcast_text.hpp"
#include "server/host/chat.hpp"
#include "server/host/connects.hpp"
#include "server/sim/game_mode.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"

namespace varlo {
namespace {

using Master = HeartbeatCommand::Master;

// A switch cvar: on unless its number is 0; not a number (nan) counts as on.
bool switched_on(const Console& console, CvarHandle handle) { return !(console[handle].number == 0); }

// Read from the cvar at each use, so a changed master is picked up without a restart. An empty
// result means no master: the heartbeat is told so, and the key thread is sent nothing.
std::string base_address(const DedicatedServer& server) {
    return trim_base_url(server.console[server.cvars.master].value);
}

void print_all(Console& console, const Channel<std::string>& lines) {
    while (std::optional<std::string> line = lines.try_receive()) console_print(console, std::move(*line));
}

// Queues a host message for the slot; a line in the (never expected) case
// that it was too long to send.
void send_to(DedicatedServer& server, std::size_t slot, std::string_view message, Instant now) {
    if (std::optional<std::string> line = send_host_message(server.host, slot, message, now)) {
        console_print(server.console, std::move(*line));
    }
}

// The slots whose client signed in with the Steam id, in slot order.
std::vector<std::size_t> slots_signed_in_as(const Host& host, std::uint64_t steam_id) {
    std::vector<std::size_t> slots;
    for (std::size_t slot = 0; slot < host.clients.size(); ++slot) {
        // A client without a sign-in holds no value and so matches no id, not even 0. Several
        // slots may share one id, hence a list.
        if (host.clients[slot].sign_in == steam_id) slots.push_back(slot);
    }
    return slots;
}

// Sends only on a change. Going from empty to A, A again, then empty sends A, nothing, then one
// message without an address. The reset makes a later return to A count as new.
void tell_heartbeat_the_master(DedicatedServer& server, const std::string& base) {
    BackendLinks& links = server.backend;
    if (base.empty()) {
        if (!links.master_sent) return;
        (void)links.heartbeat_commands.send(Master{std::nullopt, server.port});
        links.master_sent.reset();
        return;
    }
    Master master{base, server.port};
    if (links.master_sent == master) return;
    (void)links.heartbeat_commands.send(master);
    links.master_sent = std::move(master);
}

HeartbeatStatus current_status(const DedicatedServer& server) {
    HeartbeatStatus status;
    status.name = take_chars(server.console[server.host.cvars.hostname].value, max_listed_name_chars);
    status.map = server.game.world.name;
    status.mode = std::string(server.game.preset.name);
    const Host& host = server.host;
    for (std::size_t slot = 0; slot < host.clients.size(); ++slot) {
        // A slot without a name is not listed; a named client who has not signed in is listed
        // without a Steam id.
        if (!host.clients[slot].name) continue;
        const std::optional<std::uint64_t> steam_id = slot < host.clients.size() ? host.clients[slot].sign_in : std::nullopt;
        status.players.push_back(ListedPlayer{steam_id, *host.clients[slot].name});
    }
    status.is_public = switched_on(server.console, server.cvars.public_listing);
    return status;
}

void publish_status(DedicatedServer& server, Instant now) {
    BackendLinks& links = server.backend;
    if (now < links.next_status_time) return;
    HeartbeatStatus status = current_status(server);
    // Kept aside because the status is moved away on the next line, before the comparison needs
    // it.
    const bool is_public = status.is_public;
    // The value handed back by replace is compared with the new public flag, and a Wake goes out
    // only when they differ; other changes simply wait in the slot.
    if (links.heartbeat_status->replace(std::move(status)) != is_public) {
        (void)links.heartbeat_commands.send(HeartbeatCommand::Wake{});
    }
    // Counted from this pass, not from the time that was due: if 10.0 was due and the pass came at
    // 10.3, the next is 11.3, so late passes cause no burst.
    links.next_status_time = now + std::chrono::seconds(1);
}

void show_broadcast(DedicatedServer& server, std::string_view text, Instant now) {
    const std::string clean = clean_broadcast_text(text);
    const std::string message = broadcast_message(clean);
    for (std::size_t slot = 0; slot < server.host.clients.size(); ++slot) {
        // Only slots with a name get the message, while the console line below is printed even if
        // there are none.
        if (server.host.clients[slot].name) send_to(server, slot, message, now);
    }
    console_print(server.console, fmt::format("broadcast from the varlo admins: {}", clean));
}

void apply_ban(DedicatedServer& server, const MasterEvent::Ban& ban, Instant now,
               std::chrono::system_clock::time_point wall_now) {
    // An official server applies bans whatever the cvar says; elsewhere a cvar of 0 turns them
    // off.
    if (!server.host.official && !switched_on(server.console, server.host.cvars.bans)) return;
    // A ban without an end keeps the empty value. A negative end is raised to 0 because the cast
    // to unsigned would turn -5 into a date in the far future.
    TicketBan ticket_ban{std::nullopt, ban.reason};
    // An end before 1970 has passed as surely as one a second ago.
    if (ban.ends) ticket_ban.ends = *ban.ends < 0 ? 0 : static_cast<std::uint64_t>(*ban.ends);
    std::string reason = format_ban_text(ticket_ban, unix_time_secs(wall_now));
    RemovedClients removed = remove_clients(server.host, server.game, slots_signed_in_as(server.host, ban.steam_id),
                                            std::move(reason), now);
    while (std::optional<std::string> line = removed.next()) console_print(server.console, std::move(*line));
}

// Events are applied in the order they arrived, so an Official event already governs a Ban that
// follows it in the same pass.
void take_master_events(DedicatedServer& server, Instant now, std::chrono::system_clock::time_point wall_now) {
    while (std::optional<MasterEvent> event = server.backend.master_events.try_receive()) {
        if (auto* log = std::get_if<MasterEvent::Log>(&event->value)) {
            console_print(server.console, std::move(log->text));
        } else if (const auto* official = std::get_if<MasterEvent::Official>(&event->value)) {
            server.host.official = official->official;
        } else if (const auto* broadcast = std::get_if<MasterEvent::Broadcast>(&event->value)) {
            show_broadcast(server, broadcast->text, now);
        } else {
            // Takes whatever is left to be a Ban; a new kind of event needs its own branch above,
            // or std::get throws.
            apply_ban(server, std::get<MasterEvent::Ban>(event->value), now, wall_now);
        }
    }
}

// An empty address leaves key_address_sent as it was, so going from A to empty and back to A sends
// nothing more.
void tell_key_thread_the_master(DedicatedServer& server, const std::string& base) {
    BackendLinks& links = server.backend;
    if (base.empty() || links.key_address_sent == base) return;
    (void)links.key_addresses.send(base);
    links.key_address_sent = base;
}

// Finished fights go to the ranked thread while reporting is on, and are
// dropped for good otherwise.
void send_finished_fights(DedicatedServer& server, const std::string& base) {
    // Trimmed so that a key made only of spaces counts as missing.
    const std::string key(trim_white_space(server.console[server.cvars.ranked_key].value));
    const bool ranked = switched_on(server.console, server.game.cvars.ranked);
    const bool mode_counts = preset_allows_ranking(server.game);
    // Warns only when the key is the one thing lacking, and once: the flag is not cleared here, so
    // later passes stay quiet.
    if (ranked && key.empty() && mode_counts && !server.backend.ranked_warned) {
        console_print_str(server.console, ranked_key_warning);
        server.backend.ranked_warned = true;
    }
    const bool reporting = ranked && !key.empty() && mode_counts;
    // The exchange leaves the host's queue empty before the loop starts, whether or not reporting
    // is on.
    for (RankedFight& fight : std::exchange(server.host.ranked_queue, {})) {
        if (reporting) (void)server.backend.ranked_requests.send(RankedRequest::Report{base, std::move(fight), key});
    }
}

void send_rating_lookups(DedicatedServer& server, const std::string& base) {
    const bool mode_counts = preset_allows_ranking(server.game);
    const std::string mode(server.game.preset.name);
    // The ids are taken out even when the mode does not count, so a later switch to a ranked mode
    // does not look up these earlier joins.
    for (std::uint64_t steam_id : std::exchange(server.host.joined_steam_ids, {})) {
        if (mode_counts) (void)server.backend.ranked_requests.send(RankedRequest::Lookup{base, mode, steam_id});
    }
}

void apply_rating_updates(DedicatedServer& server, Instant now) {
    while (std::optional<RatingUpdate> update = server.backend.rating_updates.try_receive()) {
        // An update for someone who has left matches no slot and is discarded; one for an id held
        // by two slots reaches both.
        for (std::size_t slot : slots_signed_in_as(server.host, update->steam_id)) {
            // Clients and players are separate lists, so a signed-in slot may have no player. The
            // rating is then not stored, but the change message below still goes out.
            if (slot < server.game.players.size() && server.game.players[slot]) {
                server.game.players[slot]->rating = update->rating;
            }
            if (update->change) send_to(server, slot, rating_message(*update->change), now);
        }
    }
}

}  // namespace

void exchange_with_backend(DedicatedServer& server, Instant now, std::chrono::system_clock::time_point wall_now) {
    BackendLinks& links = server.backend;
    tell_heartbeat_the_master(server, base_address(server));
    publish_status(server, now);
    take_master_events(server, now, wall_now);
    tell_key_thread_the_master(server, base_address(server));
    // Copied on each pass, whether or not an address was just sent, so the host follows what the
    // key slot holds.
    server.host.backend_key = links.key_slot->copy();
    print_all(server.console, links.key_lines);
    send_finished_fights(server, base_address(server));
    print_all(server.console, links.ranked_lines);
    send_rating_lookups(server, base_address(server));
    apply_rating_updates(server, now);
}

// Holds the clock by reference, so the clock must live as long as the returned step.
std::function<void(DedicatedServer&, Instant)> backend_step(LoopClock& clock) {
    return [&clock](DedicatedServer& server, Instant now) { exchange_with_backend(server, now, clock.wall_now()); };
}

}  // namespace varlo
