/*
 * Builds the host's state and keeps the per-slot client records in step with clients coming and
 * going. The settings made by register_host_cvars are consumed by new_host, which joins them with
 * the connection table and sizes the client list to match it. After that a slot's record is
 * replaced whole by reset_client_slot and partly cleared by release_client_slot, and
 * spectating_count depends on the spectator mode both of them leave behind. The round-trip time
 * comes from the connection table alone, not from the client records.
 */
#include "server/host/host.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/data_folder.hpp"

namespace varlo {

HostSettings register_host_cvars(Console& console) {
    HostSettings settings;
    // A reference, so the handles and the folder set through it land in the settings that are
    // returned.
    ServerDemoRecorder& recorder = settings.demo_recorder;
    recorder.demos_cvar = register_cvar(
        console, "sv_demos", "0",
        "1 = record everything on this server (for reviewing reports): a file per hour and per map, in "
        ".varlo\\serverdemos");
    recorder.keepdays_cvar = register_cvar(console, "sv_demos_keepdays", "7",
                                           "server demos older than this many days are deleted (0 = keep forever)");
    recorder.folder = data_folder() / "serverdemos";
    HostCvars& cvars = settings.cvars;
    cvars.requireauth = register_cvar(
        console, "sv_requireauth", "0",
        "1 = only players signed in to varlo may join (official servers); 0 = anyone (lan, offline)");
    cvars.bans = register_cvar(console, "sv_bans", "0",
                               "1 = keep out players the varlo admins banned (official servers always do); needs "
                               "sv_requireauth 1 to catch everyone");
    cvars.cheats = register_cvar(console, "sv_cheats", "0", "1 = allow noclip and other test commands");
    cvars.hostname = register_cvar(console, "sv_hostname", "varlo server", "the server's name in the server browser");
    cvars.chat_maxlength =
        register_cvar(console, "sv_chat_maxlength", "150", "longest chat message, in characters");
    cvars.chat_rate =
        register_cvar(console, "sv_chat_rate", "4", "most chat messages a player may send per 5 seconds");
    cvars.chat_mutetime =
        register_cvar(console, "sv_chat_mutetime", "10", "seconds a player is muted for going over sv_chat_rate");
    cvars.voice = register_cvar(console, "sv_voice", "1", "1 = voice chat on");
    cvars.voice_range = register_cvar(console, "sv_voice_range", "768",
                                      "voice chat reaches players this close (units); voice is mono with no direction");
    return settings;
}

Host new_host(NetServer net, HostSettings settings, std::uint64_t max_players, std::uint64_t max_spectators,
              std::uint64_t fight_id_prefix) {
    // Read before net is moved into the host below: the client list is sized from it, and a
    // moved-from table need not report the same count.
    std::size_t slots = net.slot_count();
    Host host{
        .backend_key = std::nullopt,
        .official = false,
        .demo_recorder = std::move(settings.demo_recorder),
        .net = std::move(net),
        .max_players = max_players,
        .max_spectators = max_spectators,
        .clients = std::vector<ClientSlot>(slots),
        .vote = {},
        .ranked_queue = {},
        .fight_id_prefix = fight_id_prefix,
        .fight_count = 0,
        .joined_steam_ids = {},
        .last_periodic = std::nullopt,
        .last_settings = std::nullopt,
        .cvars = settings.cvars,
        .client_log = {},
        .snapshot_storage = {},
    };
    return host;
}

void reset_client_slot(Host& host, std::size_t slot, std::string name, std::optional<std::uint64_t> sign_in,
                       Instant now) {
    // Assigning a whole record leaves nothing of the slot's previous client, such as its chat
    // limits, sent snapshots or sens. The voice budget starts full and is stamped with the
    // caller's now.
    host.clients[slot] = ClientSlot{
        .name = std::move(name),
        .sign_in = sign_in,
        .spectator = {},
        .voice = VoiceBudget{.tokens = full_voice_tokens, .updated = now},
        .snapshots = {},
        .chat = {},
        .sens = std::nullopt,
        .broadcast = {},
        .log_limit = {},
    };
    // The cooldown is kept by slot number outside the record, so the assignment above does not
    // touch it; without this the newcomer would inherit the one of the client before it.
    host.vote.vote_kick_cooldown.erase(slot);
}

std::string release_client_slot(Host& host, std::size_t slot) {
    ClientSlot& client = host.clients[slot];
    // Copied out before the reset below, since the caller still gets the name.
    std::string name = client.name.value_or("");
    client.name.reset();
    client.sign_in.reset();
    // Keeps the freed slot out of spectating_count. Fields not cleared here hold their old values
    // until reset_client_slot replaces the record.
    client.spectator.mode = SpectatorMode::none;
    return name;
}

std::size_t spectating_count(const Host& host) {
    return static_cast<std::size_t>(std::ranges::count_if(
        host.clients, [](const ClientSlot& client) { return client.spectator.mode != SpectatorMode::none; }));
}

std::optional<std::uint64_t> srtt_ms(const NetServer& net, std::size_t slot) {
    // Has to come first, because the next line dereferences the slot's connection.
    if (!net.is_occupied(slot)) return std::nullopt;
    const std::optional<std::chrono::nanoseconds>& srtt = net.connections[slot]->srtt;
    if (!srtt || srtt->count() < 0) return std::nullopt;
    // The division drops the fraction: 1,999,999 ns gives 1, and a sample under 1,000,000 ns gives
    // 0, which differs from having no sample.
    return static_cast<std::uint64_t>(srtt->count()) / 1'000'000u;
}

}  // namespace varlo
