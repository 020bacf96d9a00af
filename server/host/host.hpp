#pragma once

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
#include "server/host/broadcast_budget.hpp"
#include "server/host/chat_limits.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "server/host/vote_state.hpp"

namespace varlo {

inline constexpr std::uint64_t spectator_free_flight = 0;
inline constexpr std::uint64_t spectator_following = 1;
inline constexpr std::uint64_t not_spectating = 2;  // playing, or no client

struct SpectatorState {
    std::uint64_t mode = not_spectating;
    std::uint64_t target = 0;  // the followed client number, while following
    MoveState camera;          // the free-flight camera
    std::uint32_t last_command = 0;  // newest input command applied to the camera
};

inline constexpr float full_voice_tokens = 10;

struct VoiceBudget {
    float tokens = full_voice_tokens;
    Instant updated{};
};

// The snapshots sent to one client and the newest one it acknowledged.
struct SnapshotAck {
    std::deque<Snapshot> sent;
    std::uint8_t has_ack = 0;
    std::uint32_t acked = 0;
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
HostSettings register_server_cvars(Console& console);

// The connection-facing half of the game server. Every per-slot table has
// exactly one entry per connection slot of `net`, indexed by client number;
// an entry means something only while its slot holds a connection.
struct Host {
    // Backend and policy.
    std::optional<Key32> backend_key;
    bool official = false;
    ServerDemoRecorder demo_recorder;
    NetServer net;
    std::uint64_t max_players = 0;
    std::uint64_t max_spectators = 0;

    // Per slot.
    std::vector<std::optional<std::string>> names;
    std::vector<std::optional<std::uint64_t>> sign_ins;  // steam ids
    std::vector<SpectatorState> spectators;
    std::vector<VoiceBudget> voice_budgets;
    std::vector<SnapshotAck> snapshot_acks;
    std::vector<ChatLimits> chat_limits;
    std::vector<std::optional<Sens>> sens;
    std::vector<BroadcastBudget> broadcast_budgets;

    // Votes, ranked reporting and timers.
    VoteState vote;
    std::vector<RankedFight> ranked_queue;
    std::uint64_t fight_id_prefix = 0;
    std::uint64_t fight_count = 0;
    std::vector<std::uint64_t> joined_steam_ids;
    std::optional<Instant> last_periodic;  // none: the periodic broadcast is due
    std::optional<SentSettings> last_settings;

    HostCvars cvars;

    std::size_t slot_count() const { return net.slot_count(); }
};

// A host around the server's connection table: every per-slot table sized
// to it and empty, no periodic broadcast or settings sent yet, no vote.
Host new_host(NetServer net, HostSettings settings, std::uint64_t max_players, std::uint64_t max_spectators,
              std::uint64_t fight_id_prefix);

// The connection's smoothed round-trip time in whole milliseconds; none for
// a free slot or a connection without a sample yet.
std::optional<std::uint64_t> srtt_ms(const NetServer& net, std::size_t slot);

}  // namespace varlo
