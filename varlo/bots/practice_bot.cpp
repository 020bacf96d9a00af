/*
 * Runs a practice bot as a small game client. update_bot first takes in the connection's events,
 * which set the map, move parameters, entities and predicted state, then chooses one command for
 * the time passed and sends it together with recent ones. choose_move has three kinds of bot: one
 * that fights by bot_steer, one that copies a human's command, and one that wanders and seeks
 * targets. The functions share the PracticeBot record, so events have to be handled before a move
 * is chosen, and a command predicted before the message is built.
 */
#include "varlo/bots/practice_bot.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/xorshift64.hpp"
#include "game/eye.hpp"
#include "world/bsp.hpp"
#include "world/square.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

constexpr float radians_to_degrees = 180.0f / std::numbers::pi_v<float>;
// The server runs at most this many of a message's commands.
constexpr std::size_t sent_commands = max_accepted_commands;
// A command covers at most 200 ms, however long the gap before it was.
constexpr std::chrono::microseconds longest_command{200000};
constexpr float attack_range = 768;

float wrapped_degrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    // fmod keeps the sign, so -90 becomes 270. A tiny negative angle plus 360 can round to exactly
    // 360, which the last line turns into 0 to keep the result below 360.
    if (wrapped < 0) wrapped += 360.0f;
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

// The view borrows the bytes, so it must not outlive the event that holds them.
std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Parameters received in a "pmove" message win over the caller's fallback.
const MoveParams& params_of(const PracticeBot& bot, const MoveParams& fallback) {
    return bot.move_params ? *bot.move_params : fallback;
}

void load_map(PracticeBot& bot, std::string_view name, GameFiles& files) {
    const std::string_view trimmed = trim_white_space(name);
    // Dropped before loading, so a map that can't be read or parsed leaves the bot without a world
    // instead of with the previous map's walls.
    bot.world.reset();
    if (trimmed == "square") {
        bot.world = std::make_shared<const World>(square_world());
        return;
    }
    std::optional<std::vector<std::uint8_t>> bytes = read_game_file(files, fmt::format("maps/{}.bsp", trimmed));
    if (!bytes) return;
    std::expected<World, MapError> world = load_bsp(std::string(trimmed), *bytes);
    if (world) bot.world = std::make_shared<const World>(std::move(*world));
}

void handle_text(PracticeBot& bot, std::string_view text, GameFiles& files) {
    if (text.starts_with("map ")) {
        load_map(bot, text.substr(4), files);
    } else if (text.starts_with("pmove ")) {
        // Text that doesn't parse leaves the earlier parameters in force.
        if (std::optional<MoveParams> params = parse_move_params(text.substr(6))) bot.move_params = *params;
    } else if (text.starts_with("spawn ")) {
        // An unreadable yaw counts as 0, and the spawn is counted all the same.
        bot.yaw = parse_f32(trim_white_space(text.substr(6))).value_or(0.0f);
        ++bot.spawns;
    }
}

void handle_snapshot(PracticeBot& bot, const std::vector<std::uint8_t>& data, const MoveParams& params) {
    std::optional<Snapshot> snapshot = read_snapshot(bot.snapshots, data);
    if (!snapshot) return;
    // An older snapshot that arrived late says nothing new.
    if (bot.snapshots.empty() || bot.snapshots.back().seq != snapshot->seq) return;
    bot.entities = snapshot->entities;
    bot.opponent = snapshot->opponent;
    if (bot.world) {
        reconcile_prediction(bot.prediction, snapshot->ack, snapshot->player, *bot.world, params);
        return;
    }
    // Without a world nothing can be replayed: the server's state stands.
    CommandRing& ring = bot.prediction.ring;
    while (!ring.empty() && command_not_newer(ring.front().command.number, snapshot->ack)) ring.pop_front();
    // Replaces the predicted state outright; commands newer than the acknowledged one stay in the
    // ring and can still be sent again.
    bot.prediction.state = snapshot->player;
}

void handle_events(PracticeBot& bot, Instant now, const MoveParams& fallback, GameFiles& files) {
    for (NetEvent& event : bot.connection->poll(now)) {
        if (std::holds_alternative<NetEventKinds::Connected>(event.value)) {
            if (bot.competitive) {
                constexpr std::string_view text = "competitive 1";
                bot.connection->send_reliable({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                              now);
            }
        } else if (auto* reliable = std::get_if<NetEventKinds::Reliable>(&event.value)) {
            handle_text(bot, text_of(reliable->data), files);
        } else if (auto* unreliable = std::get_if<NetEventKinds::Unreliable>(&event.value)) {
            // The parameters are looked up for each event, so a "pmove" message takes effect for
            // snapshots later in the same poll.
            handle_snapshot(bot, unreliable->data, params_of(bot, fallback));
        } else if (auto* ended = std::get_if<NetEventKinds::Disconnected>(&event.value)) {
            bot.disconnect_reason = ended->reason;
        }
    }
}

void wander(PracticeBot& bot, Instant now) {
    if (now < bot.wander.next_change) return;
    // The step both advances the stored generator state and supplies the number to decode.
    decode_wander(bot.wander, xorshift64_step(bot.wander.rng), now);
}

// The pointer goes into bot.entities and is valid only until the next snapshot replaces that list;
// none when the slot is absent from it.
const EntityState* entity_of(const PracticeBot& bot, std::uint8_t slot) {
    for (const EntityState& entity : bot.entities) {
        if (entity.slot == slot) return &entity;
    }
    return nullptr;
}

const EntityState* human_entity(const PracticeBot& bot) {
    return bot.human_known ? entity_of(bot, bot.human_number) : nullptr;
}

// -128 has no positive counterpart in 8 bits, so it is first raised to -127 and gives 127.
std::int8_t negated(std::int8_t move) { return static_cast<std::int8_t>(-std::max<int>(move, -127)); }

// Leaves yaw and pitch as they were when the human or the bot's own state is unknown, or when the
// two points are less than 1 unit apart and give no useful direction.
void aim_at_mirrored_player(PracticeBot& bot) {
    const EntityState* human = human_entity(bot);
    if (!human || !bot.prediction.state) return;
    const Vec3 from = eye_position(*bot.prediction.state);
    const Vec3 to = human->origin + Vec3{0, 0, human->crouched ? 12.0f : 26.0f};
    const Vec3 d = to - from;
    if (length(d) < 1.0f) return;
    const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
    bot.yaw = wrapped_degrees(std::atan2(d.y, d.x) * radians_to_degrees);
    bot.pitch = std::clamp(-std::atan2(d.z, horizontal) * radians_to_degrees, -89.0f, 89.0f);
}

// The order of the cases matters: a bot with fight_move never reaches the mirror or wander code,
// whatever its mirror_mode.
UserCmd choose_move(PracticeBot& bot, Instant now, std::uint32_t duration_us) {
    if (bot.fight_move) {
        const EntityState* human = human_entity(bot);
        if (bot.prediction.state && human) {
            return bot_steer(*bot.fight_move, bot.prediction.state->origin, human->origin, duration_us);
        }
        // With no human in view of the snapshot or no own state, the fighting bot keeps its last
        // view angles and asks for no movement.
        UserCmd still;
        still.duration_us = duration_us;
        still.yaw = bot.yaw;
        still.pitch = bot.pitch;
        return still;
    }
    UserCmd cmd;
    cmd.duration_us = duration_us;
    if (bot.mirror_mode != MirrorMode::none) {
        // Copies the human's whole command, buttons included; the duration and view angles are
        // then replaced by the bot's own, since it stands elsewhere and runs on its own clock.
        cmd = bot.human_command;
        cmd.duration_us = duration_us;
        if (bot.mirror_mode == MirrorMode::anti_mirror) {
            cmd.forward = negated(cmd.forward);
            cmd.side = negated(cmd.side);
        }
        aim_at_mirrored_player(bot);
        cmd.yaw = bot.yaw;
        cmd.pitch = bot.pitch;
        return cmd;
    }
    // bot_find_target sets this only on success, so without the reset a bot that had been locked
    // would stay still after losing its target.
    bot.target_move = TargetMove::wander;
    const bool found = bot.target_seeking && bot_find_target(bot, now);
    if (!found) {
        bot.attack = false;
        const float seconds = static_cast<float>(duration_us) / 1e6f;
        // The turn rate is in degrees per second: 90 over a command of 10000 us turns the view by
        // 0.9 degrees.
        bot.yaw = wrapped_degrees(bot.yaw + bot.wander.turn_rate * seconds);
    }
    cmd.yaw = bot.yaw;
    cmd.pitch = bot.pitch;
    cmd.attack = bot.attack;
    if (bot.target_move != TargetMove::still) {
        // Closing in on a target overrides only the forward move; strafing, jumping and crouching
        // still come from the wander draw.
        cmd.forward = bot.target_move == TargetMove::forward ? std::int8_t{127} : bot.wander.forward;
        cmd.side = bot.wander.side;
        cmd.jump = bot.wander.jump;
        cmd.crouch = bot.wander.crouch;
    }
    return cmd;
}

// Each message repeats the newest commands still in the ring, so one lost with its packet travels
// again in the next.
void send_command(PracticeBot& bot, const UserCmd& cmd, const MoveParams& params, Instant now) {
    const std::uint32_t number = ++bot.command_count;
    predict_command(bot.prediction, number, cmd, bot.world.get(), params);
    InputMessage message;
    if (!bot.snapshots.empty()) message.ack = bot.snapshots.back().seq;
    const CommandRing& ring = bot.prediction.ring;
    // The size is compared before subtracting because the unsigned difference would wrap around
    // when the ring is shorter than the limit.
    const std::size_t first = ring.size() > sent_commands ? ring.size() - sent_commands : 0;
    for (std::size_t i = first; i < ring.size(); ++i) message.commands.push_back(ring[i].command);
    const std::vector<std::uint8_t> bytes = write_input_message(message);
    bot.connection->send_unreliable(bytes, now);
}

}  // namespace

// Cuts one random number into independent-looking choices: forward 5 in 10, back 2 in 10, a jump 1
// in 12, a crouch 1 in 7, a turn of -180 to 179 degrees per second, and 300 to 1499 ms until the
// next draw. For example, m = 1000 gives forward 127, side 127 (62 % 3 = 2), no jump (15 % 12 =
// 3), no crouch, a turn rate of -180 and a change after 300 ms.
void decode_wander(BotWander& w, std::uint64_t m, Instant now) {
    const std::uint64_t f = m % 10;
    w.forward = f < 5 ? std::int8_t{127} : f < 7 ? std::int8_t{-127} : std::int8_t{0};
    w.side = static_cast<std::int8_t>(127 * (static_cast<int>((m >> 4) % 3) - 1));
    w.jump = (m / 64) % 12 == 0;
    w.crouch = (m / 512) % 7 == 0;
    w.turn_rate = static_cast<float>((m >> 12) % 360) - 180.0f;
    w.next_change = now + std::chrono::milliseconds(300 + static_cast<std::int64_t>((m >> 24) % 1200));
}

PracticeBot new_practice_bot(std::unique_ptr<BotConnection> connection, std::uint64_t bots_present,
                             bool practice_server, MirrorMode move_set, Instant now) {
    PracticeBot bot;
    bot.name = fmt::format("bot{}", bots_present + 1);
    bot.connection = std::move(connection);
    bot.wander.rng = bot_seed(bots_present);
    // Already due, so the first wander call draws a move at once.
    bot.wander.next_change = now;
    if (practice_server) {
        // Having a fight_move is what marks the fighting kind; target seeking, wobble and
        // mirroring are set only for the other kind.
        bot.fight_move = new_bot_move(bots_present);
    } else {
        bot.target_seeking = true;
        bot.aim_wobble = 3.0f;
        bot.mirror_mode = move_set;
    }
    bot.added_at = now;
    bot.last_command_time = now;
    return bot;
}

std::string added_bot_message(const PracticeBot& bot) {
    if (bot.fight_move) return fmt::format("added {}: a target that strafes, jumps and slides, and never shoots", bot.name);
    return fmt::format("added {}", bot.name);
}

void update_bot(PracticeBot& bot, Instant now, const MoveParams& fallback, GameFiles& files) {
    handle_events(bot, now, fallback, files);
    if (!bot.connection->is_connected()) {
        // Keeps the clock running while unconnected, so the first command doesn't cover the time
        // spent connecting.
        bot.last_command_time = now;
        return;
    }
    if (bot.mirror_mode == MirrorMode::none) wander(bot, now);
    const auto dt = std::chrono::duration_cast<std::chrono::microseconds>(time_since(now, bot.last_command_time));
    // last_command_time stays put here, so short frames add up until a full step has passed.
    if (dt < std::chrono::microseconds(move_step_us)) return;
    // After a gap of 350 ms the command covers 200 ms and the other 150 ms are dropped.
    const auto duration = static_cast<std::uint32_t>(std::min(dt, longest_command).count());
    const UserCmd cmd = choose_move(bot, now, duration);
    send_command(bot, cmd, params_of(bot, fallback), now);
    // Each command covers the time since the one before; without this every
    // later command would claim the longest duration.
    bot.last_command_time = now;
}

// Picks the nearest living entity in plain sight, or only the opponent when one is set, and turns
// the bot towards it. On false, yaw, pitch, attack and target_move are untouched, and the caller
// falls back to wandering.
bool bot_find_target(PracticeBot& bot, Instant now) {
    if (!bot.prediction.state || !bot.world) return false;
    const MoveState& own = *bot.prediction.state;
    // A locked bot holds attack and stands still without looking for a target or changing its
    // view.
    if (own.locked) {
        bot.attack = true;
        bot.target_move = TargetMove::still;
        return true;
    }
    const Vec3 eye = own.origin + Vec3{0, 0, own.crouched ? 12.0f : 26.0f};
    const EntityState* best = nullptr;
    float best_distance = 0;
    for (const EntityState& entity : bot.entities) {
        if (entity.dead) continue;
        if (bot.opponent && entity.slot != *bot.opponent) continue;
        // A trace with zero extents is a plain line; a fraction below 1 means the world blocks it
        // before the entity's origin.
        if (bot.world->trace(eye, entity.origin, Vec3{}, Vec3{}).fraction < 1.0f) continue;
        const float distance = length(entity.origin + Vec3{0, 0, 4} - eye);
        if (!best || distance < best_distance) {
            best = &entity;
            best_distance = distance;
        }
    }
    if (!best) return false;
    const Vec3 d = best->origin + Vec3{0, 0, 4} - eye;
    // The generator's remainder shifts the wobble's phase, so bots added together don't sway in
    // step; the phase also jumps whenever wander draws a new number.
    const float t = static_cast<float>(bot.wander.rng % 1000) +
                    std::chrono::duration<float>(time_since(now, bot.added_at)).count();
    bot.yaw = wrapped_degrees(std::atan2(d.y, d.x) * radians_to_degrees + std::sin(1.3f * t) * bot.aim_wobble);
    // The lower bound of 1 avoids dividing by zero, and the clamp keeps the ratio within what asin
    // accepts.
    const float elevation = std::asin(std::clamp(d.z / std::max(best_distance, 1.0f), -1.0f, 1.0f));
    // Looking up is negative pitch, hence the minus. With a wobble of 3, yaw sways by up to 3
    // degrees and pitch by up to 1.5.
    bot.pitch = std::clamp(std::cos(1.9f * t) * bot.aim_wobble / 2.0f - elevation * radians_to_degrees, -89.0f, 89.0f);
    // Beyond 768 units the bot runs forward without firing; within it, it fires and moves by its
    // wander draw.
    bot.attack = best_distance <= attack_range;
    bot.target_move = bot.attack ? TargetMove::wander : TargetMove::forward;
    return true;
}

std::optional<std::string> set_bot_move_set(std::string_view argument, MirrorMode& move_set,
                                            std::span<PracticeBot> bots) {
    const std::string_view word = trim_white_space(argument);
    MirrorMode mode = MirrorMode::none;
    if (word == "1") {
        mode = MirrorMode::none;
    } else if (word == "2") {
        mode = MirrorMode::mirror;
    } else if (word == "3") {
        mode = MirrorMode::anti_mirror;
    } else {
        // Returns before anything is stored, so a bad argument changes neither the setting nor the
        // bots.
        return "usage: botmoveset 1 (random), 2 (mirror), 3 (anti-mirror)";
    }
    // Updates the caller's setting as well as the bots given, and returns none on success.
    move_set = mode;
    for (PracticeBot& bot : bots) bot.mirror_mode = mode;
    return std::nullopt;
}

}  // namespace varlo
