/*
 * Puts a practice bot on an in-memory server whose state the test and the bot's connection share
 * through one pointer. Events the test queues wait there until the connection is polled, which
 * drains them in order and updates the connected flag on the way. What the bot sends lands in the
 * same state, with input decoded and reliable messages kept as text.
 */
#include "tests/varlo/bots/bot_fixture.hpp"

namespace varlo::test {

std::vector<NetEvent> FakeBotConnection::poll(Instant) {
    std::vector<NetEvent> events;
    while (!server_->pending.empty()) {
        NetEvent event = std::move(server_->pending.front());
        server_->pending.pop_front();
        if (std::holds_alternative<NetEventKinds::Connected>(event.value)) server_->connected = true;
        if (std::holds_alternative<NetEventKinds::Disconnected>(event.value)) server_->connected = false;
        events.push_back(std::move(event));
    }
    return events;
}

std::optional<std::uint64_t> FakeBotConnection::client_number() const {
    if (!server_->connected) return std::nullopt;
    return server_->client_number;
}

void FakeBotConnection::send_reliable(std::span<const std::uint8_t> message, Instant) {
    server_->texts.emplace_back(message.begin(), message.end());
}

void FakeBotConnection::send_unreliable(std::span<const std::uint8_t> data, Instant) {
    std::optional<InputMessage> message = read_input_message(data);
    // Input that fails to decode is dropped, so a test sees it as a missing entry.
    if (message) server_->inputs.push_back(std::move(*message));
}

// Members are built in declaration order, so the server exists before the bot's connection takes
// it and the console before the parameters read it.
BotOnFakeServer::BotOnFakeServer(bool practice_server, MirrorMode move_set, std::uint64_t n)
    : bot(new_practice_bot(std::make_unique<FakeBotConnection>(server), n, practice_server, move_set, start)),
      params(move_params_from_cvars(register_move_cvars(console), console)) {}

void BotOnFakeServer::snapshot(const MoveState& own, std::vector<EntityState> others,
                               std::optional<std::uint8_t> opponent) {
    Snapshot snap;
    snap.seq = next_seq++;
    // The count is read now, so commands sent by later frames stay unconfirmed.
    snap.ack = bot.command_count;
    snap.player = own;
    snap.entities = std::move(others);
    snap.opponent = opponent;
    server->pending.push_back(NetEventKinds::Unreliable{write_snapshot(snap, nullptr)});
}

MoveState standing_at(const Vec3& origin) {
    MoveState state;
    state.origin = origin;
    state.on_ground = true;
    state.ground_normal = {0, 0, 1};
    return state;
}

EntityState player_at(std::uint8_t slot, const Vec3& origin) {
    EntityState entity;
    entity.slot = slot;
    entity.origin = origin;
    entity.on_ground = true;
    return entity;
}

}  // namespace varlo::test
