#pragma once

// Practice bots on a server the player is connected to: each a second
// client inside the game client, with its own connection, prediction and
// input, run once per frame by update_bot. It wanders, mirrors the player,
// seeks targets or (on a practice server) fights through bot_steer.
// Entry points: PracticeBot, new_practice_bot, update_bot, bot_find_target,
// set_bot_move_set, added_bot_message.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.hpp"
#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "game/prediction.hpp"
#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "varlo/bots/bot_connection.hpp"
#include "varlo/bots/bot_steer.hpp"
#include "world/world.hpp"

namespace varlo {

// What the bot does when it neither fights nor mirrors anyone.
struct BotWander {
    std::int8_t forward = 0;
    std::int8_t side = 0;
    bool jump = false;
    bool crouch = false;
    float turn_rate = 32;  // degrees per second
    Instant next_change;
    std::uint64_t rng = 0;
};

enum class MirrorMode : std::uint8_t { none = 0, mirror = 1, anti_mirror = 2 };

// How bot_find_target wants the command's moves.
enum class TargetMove : std::uint8_t { wander, forward, still };

struct PracticeBot {
    std::string name;
    std::unique_ptr<BotConnection> connection;
    Prediction prediction;
    std::optional<MoveParams> move_params;  // the server's "pmove", once heard
    std::shared_ptr<const World> world;     // none until a map loads, or when it could not
    SnapshotHistory snapshots;
    std::vector<EntityState> entities;     // the other players of the newest snapshot
    std::optional<std::uint8_t> opponent;  // while the bot is locked in a fight
    std::optional<BotMove> fight_move;
    BotWander wander;
    MirrorMode mirror_mode = MirrorMode::none;
    // The human player, copied in by the main loop every frame.
    bool human_known = false;
    std::uint8_t human_number = 0;
    UserCmd human_command;
    bool target_seeking = false;
    float aim_wobble = 0;  // degrees
    float yaw = 0;
    float pitch = 0;
    bool attack = false;
    TargetMove target_move = TargetMove::wander;
    // Never set here: whether the bot should declare itself competitive is
    // left to whoever makes it.
    bool competitive = false;
    Instant added_at;
    Instant last_command_time;
    std::uint32_t command_count = 0;  // the last number given; the first command is 1
    std::uint32_t spawns = 0;
    std::optional<std::string> disconnect_reason;
};

// A bot named "bot{n + 1}" when n bots are present. On a practice server it
// fights (fight move, no seeking); elsewhere it seeks targets with a wobble
// of 3 degrees and takes the move set's mirror mode.
PracticeBot new_practice_bot(std::unique_ptr<BotConnection> connection, std::uint64_t bots_present,
                             bool practice_server, MirrorMode move_set, Instant now);

// The console line of a bot just added.
std::string added_bot_message(const PracticeBot& bot);

// One frame of the bot: its connection's events, then at most one command.
// The server's movement parameters win over `fallback` once heard.
void update_bot(PracticeBot& bot, Instant now, const MoveParams& fallback, GameFiles& files);

// Aims at the nearest visible player and presses attack within 768 units;
// a dead bot only presses attack. Whether someone was found.
bool bot_find_target(PracticeBot& bot, Instant now);

// A new wander spell from one draw m of its generator: the moves, the
// wishes, the turn rate and when the next spell comes.
void decode_wander(BotWander& wander, std::uint64_t m, Instant now);

// The `botmoveset` command: 1, 2 or 3 sets the mirror mode of the move set
// and of every bot; anything else gives the usage line.
std::optional<std::string> set_bot_move_set(std::string_view argument, MirrorMode& move_set,
                                            std::span<PracticeBot> bots);

}  // namespace varlo
