/*
 * Runs one host pass between world ticks as a fixed sequence in which the steps append to one
 * shared log. Socket events are dispatched first, so the game events and vanished bodies drained
 * afterwards go to the connections that remain. Settings, the vote, the periodic broadcast and the
 * followers come next, and each step sees what the earlier ones changed. Two Host fields carry
 * state between passes: last_settings holds what was last broadcast, so that differences alone go
 * out, and last_periodic holds the time of the last score broadcast, which a frag clears to bring
 * the next one forward.
 */
#include "server/host/host_update.hpp"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "game/game_texts.hpp"
#include "game/move_params.hpp"
#include "net/net_server.hpp"
#include "net/server_sending.hpp"
#include "server/host/client_command.hpp"
#include "server/host/client_input.hpp"
#include "server/host/client_log.hpp"
#include "common/log_text.hpp"
#include "server/host/connects.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/host/info_string.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "server/host/spectating.hpp"
#include "server/host/votes.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {
namespace {

// Takes the lines by value, so the vector a broadcast returns is moved in string by string; they
// keep their order behind what the log already holds.
void append(std::vector<std::string>& log, std::vector<std::string> lines) {
    for (std::string& line : lines) log.push_back(std::move(line));
}

// Works for each alternative of the variant because they share a slot member; a new event kind
// without one would not compile here.
std::size_t slot_of(const ServerEvent& event) {
    return std::visit([](const auto& value) { return value.slot; }, event.value);
}

// Per slot, the index of the last Disconnected event in this batch.
std::map<std::size_t, std::size_t> last_departures(const std::vector<ServerEvent>& events) {
    // A later index overwrites an earlier one: with departures of slot 3 at indexes 1 and 4, the
    // map ends with 3 -> 4. A slot nobody left has no entry.
    std::map<std::size_t, std::size_t> last;
    for (std::size_t index = 0; index < events.size(); ++index) {
        if (std::holds_alternative<ServerEvent::Disconnected>(events[index].value)) last[slot_of(events[index])] = index;
    }
    return last;
}

void handle_events(Host& host, GameState& game, Console& console, Instant now,
                   std::chrono::system_clock::time_point wall_now, std::vector<std::string>& log) {
    std::vector<ServerEvent> events = poll_server_socket(host.net, now);
    // These are joined to the polled events before last_departures runs, because the indexes it
    // returns are positions in the combined list.
    for (ServerEvent& event : take_send_events(host.net)) events.push_back(std::move(event));
    const std::map<std::size_t, std::size_t> departures = last_departures(events);
    for (std::size_t index = 0; index < events.size(); ++index) {
        const ServerEvent& event = events[index];
        // A client that left later in this poll may already have handed its
        // slot to the next one; what it still did is handled with the
        // newcomer's connection set aside, so no answer meant for the one
        // who left reaches the one who came.
        const std::size_t slot = slot_of(event);
        // The comparison is strict, so the last departure itself is handled with the slot as it
        // stands. For slot 2 with Reliable at 0, Disconnected at 1 and Connected at 2, the
        // departure index is 1: event 0 runs with the connection set aside, events 1 and 2 run
        // with it in place. The bounds test protects the indexing below.
        const auto departure = departures.find(slot);
        std::optional<Connection> set_aside;
        if (departure != departures.end() && departure->second > index && slot < host.net.connections.size()) {
            set_aside = std::exchange(host.net.connections[slot], std::nullopt);
        }
        std::visit(
            [&](const auto& value) {
                using Kind = std::decay_t<decltype(value)>;
                // The branch is chosen at compile time for each event kind; a kind without a
                // branch here would be dropped silently, not rejected.
                if constexpr (std::is_same_v<Kind, ServerEvent::Connected>) {
                    handle_connected(host, game, console, value, now, wall_now, log);
                } else if constexpr (std::is_same_v<Kind, ServerEvent::Unreliable>) {
                    handle_client_input(host, game, console, value.slot, value.data);
                } else if constexpr (std::is_same_v<Kind, ServerEvent::Reliable>) {
                    handle_client_command(host, game, console, now, value.slot, value.data, log);
                } else if constexpr (std::is_same_v<Kind, ServerEvent::Voice>) {
                    handle_client_voice(host, game, console, value.slot, value.data, now);
                } else if constexpr (std::is_same_v<Kind, ServerEvent::Disconnected>) {
                    handle_disconnected(host, game, value, log);
                }
            },
            event.value);
        // Put back before the next event is looked at, since that one may already belong to the
        // newcomer.
        if (set_aside) host.net.connections[slot] = std::move(set_aside);
    }
    // The list is given back to the socket layer; after the move it must not be read here.
    reuse_event_list(host.net, std::move(events));
}

std::string_view frag_weapon(const Frag& frag) {
    // The order decides when both flags are set: a telefrag wins over a knife. With neither set,
    // the weapon is lg.
    if (frag.telefrag) return frag_weapon_telefrag;
    if (frag.knife) return frag_weapon_knife;
    return frag_weapon_lg;
}

void handle_game_event(Host& host, GameState& game, const GameEvent& event, Instant now,
                       std::vector<std::string>& log) {
    if (const auto* respawn = std::get_if<Respawn>(&event)) {
        // The respawn may be older than the socket events just handled, so its slot can have been
        // vacated in the meantime; then there is nobody to tell.
        if (respawn->slot < host.slot_count() && host.net.is_occupied(respawn->slot)) {
            send_host_message(host, respawn->slot, spawn_message(respawn->spawn.yaw), now, log);
        }
    } else if (const auto* frag = std::get_if<Frag>(&event)) {
        const std::string fragger = tab_safe_name(host.clients, frag->killer);
        const std::string fragged = tab_safe_name(host.clients, frag->victim);
        append(log, broadcast_host_message(host, game.clock, frag_message(frag_weapon(*frag), fragger, fragged), now));
        // Makes periodic_due true, so the changed scores go out later in this same pass instead of
        // up to a second from now.
        host.last_periodic.reset();
        log_client_line(host, frag->killer,
                        fmt::format("{} {} {}", log_safe_text(fragger), frag->telefrag ? "telefragged" : "fragged",
                                    log_safe_text(fragged)),
                        now, log);
    } else if (const auto* fight = std::get_if<FightResult>(&event)) {
        // A fight is queued when both sides have a Steam id, it was marked ranked and its result
        // is not fight_result_server. Returning before the counter moves keeps the numbers of
        // queued fights consecutive.
        if (!fight->a_steam_id || !fight->b_steam_id || !fight->ranked || fight->result == fight_result_server) {
            return;
        }
        // Raised before the id is built: a count of 4 becomes 5, and this fight's id is made from
        // 5.
        ++host.fight_count;
        host.ranked_queue.push_back(RankedFight{
            .id = ranked_fight_id(host.fight_id_prefix, host.fight_count),
            .mode = std::string(game.preset.name),
            .a = *fight->a_steam_id,
            .b = *fight->b_steam_id,
            .damage_a = fight->damage_a,
            .damage_b = fight->damage_b,
            .result = fight->result,
        });
    }
}

void send_settings(Host& host, GameState& game, const Console& console, Instant now,
                   std::vector<std::string>& log) {
    // A netmode value that does not parse counts as q3, so changing the cvar from q3 to unreadable
    // text sends nothing.
    const SentSettings current{
        .move_params = current_move_params(game, console),
        .netmode = parse_netmode(console[game.cvars.netmode].value).value_or(NetMode::q3),
    };
    // Each setting is compared on its own, so changing one does not resend the other. With no
    // last_settings yet, both messages are queued.
    std::vector<std::string> messages;
    if (!host.last_settings || !(host.last_settings->move_params == current.move_params)) {
        messages.push_back(pmove_message(current.move_params));
    }
    if (!host.last_settings || host.last_settings->netmode != current.netmode) {
        messages.push_back(netmode_message(current.netmode));
    }
    // Must be tested before last_settings is overwritten: the first broadcast finds it empty and
    // is therefore not logged as a change.
    if (host.last_settings && !messages.empty()) log.emplace_back(settings_changed_line);
    host.last_settings = current;
    for (const std::string& message : messages) append(log, broadcast_host_message(host, game.clock, message, now));
}

bool periodic_due(const Host& host, Instant now) {
    // With the last broadcast at 10.0 s, 10.9 s is not due and 11.0 s is. A `now` earlier than the
    // last broadcast is not due either; a cleared timestamp always is.
    return !host.last_periodic || (now >= *host.last_periodic && now - *host.last_periodic >= std::chrono::seconds(1));
}

void send_periodic(Host& host, const GameState& game, const Console& console, Instant now,
                   std::vector<std::string>& log) {
    // Comes before the due test, so held lines get their chance in each pass and not just once a
    // second.
    flush_held_client_lines(host, now, log);
    if (!periodic_due(host, now)) return;
    // Counted from this pass, not from the moment it fell due: a broadcast due at 11.0 s but sent
    // at 11.3 s puts the next one at 12.3 s.
    host.last_periodic = now;
    update_info_string(host, game, console);
    std::vector<std::string> texts = scores_messages(score_rows(host, game));
    texts.push_back(spectators_message(host));
    for (const std::string& text : texts) {
        // The demo receives each text once, whether or not a client is connected; the slots are
        // served separately below.
        if (auto line = record_host_message(host.demo_recorder, game.clock, text)) log.push_back(std::move(*line));
    }
    std::vector<HostMessage> messages;
    messages.reserve(texts.size());
    // Each text is turned into a message once and that message is reused for all occupied slots.
    for (const std::string& text : texts) messages.push_back(host_message(text));
    for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
        if (!host.net.is_occupied(slot)) continue;
        for (const HostMessage& message : messages) send_host_message(host, slot, message, now, log);
    }
}

}  // namespace

std::vector<std::string> host_update(Host& host, GameState& game, Console& console, Instant now,
                                     std::chrono::system_clock::time_point wall_now) {
    // Starts the log with what the sending side had already gathered, so those lines stand before
    // the ones this pass adds.
    std::vector<std::string> log = take_send_log(host.net);
    handle_events(host, game, console, now, wall_now, log);
    // The game's events are taken after the socket has been handled, so those raised by a client's
    // command are announced in the same pass.
    for (const GameEvent& event : take_events(game)) handle_game_event(host, game, event, now, log);
    for (const GoneBody& body : take_gone_bodies(game)) {
        append(log, broadcast_host_message(
                        host, game.clock,
                        bodygone_message(body.slot, body.position.x, body.position.y, body.position.z), now));
    }
    send_settings(host, game, console, now, log);
    // Gives check_vote the means to remove a client as a callback; it captures nothing and works
    // on the host and game passed to it.
    const RemoveClient remove = [](Host& h, GameState& g, std::uint64_t slot, std::string_view reason, Instant at) {
        remove_client(h, g, slot, reason, at);
    };
    if (std::optional<std::string> line = check_vote(host, game, now, remove, log)) log.push_back(std::move(*line));
    // Runs after the vote, so a client the vote removed is gone before the score rows are built.
    send_periodic(host, game, console, now, log);
    // Comes last, once departures and vote removals have settled who can still be followed.
    retarget_followers(host, game, now, log);
    return log;
}

}  // namespace varlo
