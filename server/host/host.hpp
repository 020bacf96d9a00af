#pragma once

// The host: the connection-facing half of the game server, with one record
// per connection slot. Entry points: register_host_cvars, new_host,
// reset_client_slot and release_client_slot (the only places a slot's
// record is renewed or let go), spectating_count, srtt_ms. Nothing here reads
// the clock or the network on its own; "now" is passed in.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "game/game_texts.hpp"
#include "game/ranked_fight.hpp"
#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "net/crypto.hpp"
#include "net/net_server.hpp"
#include "server/sim/game_time.hpp"
#include "server/host/broadcast_budget.hpp"
#include "server/host/chat_limits.hpp"
#include "server/host/client_log.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "server/host/token_bucket.hpp"
#include "server/host/vote_state.hpp"

namespace varlo {

enum class SpectatorMode : std::uint8_t {
    free_flight,
    following,
    none,  // playing, or no client
};

struct SpectatorState {
    SpectatorMode mode = SpectatorMode::none;
    std::uint64_t target = 0;  // the followed client number, while following
    MoveState camera;          // the free-flight camera
    std::uint32_t last_command = 0;  // newest input command applied to the camera
    // The camera covers no more command time than the game time since it
    // started plus the players' allowance, so no client flies it faster
    // than the game runs.
    GameTime since;
    std::uint64_t command_time_us = 0;
    std::uint64_t command_credit_us = 0;  // stall time given back beyond the time used
};

inline constexpr float full_voice_tokens = 10;
inline constexpr float voice_tokens_per_second = 50;

struct VoiceRates {
    static constexpr float burst = full_voice_tokens;
    static constexpr float per_second = voice_tokens_per_second;
};
using VoiceBudget = TokenBucket<VoiceRates>;

// The snapshots sent to one client and the newest one it acknowledged.
struct SnapshotAck {
    std::deque<Snapshot> sent;
    // sent's sequence numbers, in its order: the acknowledged base is looked
    // up in these few cache lines instead of across the snapshots
    // themselves. Only the snapshot pass adds to and takes from the two.
    std::deque<std::uint32_t> sent_seqs;
    std::uint8_t has_ack = 0;
    std::uint32_t acked = 0;
};

// What the snapshot pass keeps from pass to pass so that, once warm, it
// allocates nothing per client: snapshots that left a client's ring, to be
// filled again, and the buffers a snapshot is selected and coded in.
// A client's snapshot of this pass, filled in but for the visible players
// of `viewer`'s list.
struct FilledSnapshot {
    std::size_t client = 0;
    std::optional<std::uint64_t> viewer;
    Snapshot snapshot;
};

struct SnapshotStorage {
    std::vector<Snapshot> spares;
    std::vector<FilledSnapshot> filled;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> selected;
    // The health and accuracy item of each player slot, found the first time
    // a client's snapshot names it in a pass.
    std::vector<std::optional<SnapshotItem>> items;
    // The coded fields of this pass's entity candidates, by slot.
    std::vector<EntityFields> packed;
};

// The movement settings that the clients were last sent.
struct SentSettings {
    MoveParams move_params;
    NetMode netmode = NetMode::q3;
};

// The handles of the host cvars other than the two the demo recorder keeps,
// in their registration order.
struct HostCvars {
    CvarHandle requireauth = 0;     // sv_requireauth
    CvarHandle bans = 0;            // sv_bans
    CvarHandle cheats = 0;          // sv_cheats
    CvarHandle hostname = 0;        // sv_hostname
    CvarHandle chat_maxlength = 0;  // sv_chat_maxlength
    CvarHandle chat_rate = 0;       // sv_chat_rate
    CvarHandle chat_mutetime = 0;   // sv_chat_mutetime
    CvarHandle voice = 0;           // sv_voice
    CvarHandle voice_range = 0;     // sv_voice_range
};

struct HostSettings {
    ServerDemoRecorder demo_recorder;
    HostCvars cvars;
};

// Registers the host's eleven cvars (a value a config file set earlier is
// kept) and builds the server-demo folder in the data folder.
HostSettings register_host_cvars(Console& console);

// Everything the host keeps about the client in one connection slot; it
// means something only while the slot holds a connection.
struct ClientSlot {
    std::optional<std::string> name;
    std::optional<std::uint64_t> sign_in;  // steam id
    SpectatorState spectator;
    VoiceBudget voice;
    SnapshotAck snapshots;
    ChatLimits chat;
    std::optional<Sens> sens;
    BroadcastBudget broadcast;
    ClientLogLimit log_limit;
};

// The connection-facing half of the game server. `clients` has exactly one
// record per connection slot of `net`, indexed by client number.
struct Host {
    // Backend and policy.
    std::optional<Key32> backend_key;
    bool official = false;
    ServerDemoRecorder demo_recorder;
    NetServer net;
    std::uint64_t max_players = 0;
    std::uint64_t max_spectators = 0;

    std::vector<ClientSlot> clients;

    // Votes, ranked reporting and timers.
    VoteState vote;
    std::vector<RankedFight> ranked_queue;
    std::uint64_t fight_id_prefix = 0;
    std::uint64_t fight_count = 0;
    std::vector<std::uint64_t> joined_steam_ids;
    std::optional<Instant> last_periodic;  // none: the periodic broadcast is due
    std::optional<SentSettings> last_settings;

    HostCvars cvars;
    ClientLogPolicy client_log;
    SnapshotStorage snapshot_storage;

    std::size_t slot_count() const { return net.slot_count(); }
};

// A host around the server's connection table: one empty record per slot, no periodic broadcast or settings sent yet, no vote.
Host new_host(NetServer net, HostSettings settings, std::uint64_t max_players, std::uint64_t max_spectators,
              std::uint64_t fight_id_prefix);

// The fresh record of a client that just took the slot: named, signed in or
// not, not spectating, every budget full and no snapshot sent; its vote-kick
// cooldown is forgotten.
void reset_client_slot(Host& host, std::size_t slot, std::string name, std::optional<std::uint64_t> sign_in,
                       Instant now);

// Lets go of the slot's client: no name, no sign-in, not spectating. Returns
// the name it had (empty when none).
std::string release_client_slot(Host& host, std::size_t slot);

// How many slots hold a spectator.
std::size_t spectating_count(const Host& host);

// The connection's smoothed round-trip time in whole milliseconds; none for
// a free slot or a connection without a sample yet.
std::optional<std::uint64_t> srtt_ms(const NetServer& net, std::size_t slot);

}  // namespace varlo
