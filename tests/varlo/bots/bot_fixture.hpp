#pragma once

// A practice bot on a fake server: the events the test queues come out of
// its polls, and every input message and reliable text it sends is kept,
// decoded. Time is whatever instant the test passes.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/game_files.hpp"
#include "game/move_params.hpp"
#include "game/wire.hpp"
#include "varlo/bots/practice_bot.hpp"

namespace varlo::test {

struct FakeServer {
    std::deque<NetEvent> pending;
    bool connected = false;
    std::uint64_t client_number = 1;
    std::vector<InputMessage> inputs;
    std::vector<std::string> texts;
    bool left = false;
};

class FakeBotConnection final : public BotConnection {
public:
    explicit FakeBotConnection(std::shared_ptr<FakeServer> server) : server_(std::move(server)) {}
    std::vector<NetEvent> poll(Instant) override;
    bool is_connected() const override { return server_->connected; }
    std::optional<std::uint64_t> client_number() const override;
    void send_reliable(std::span<const std::uint8_t> message, Instant) override;
    void send_unreliable(std::span<const std::uint8_t> data, Instant) override;
    void disconnect(Instant) override { server_->left = true; }

private:
    std::shared_ptr<FakeServer> server_;
};

inline const Instant start = Instant{} + std::chrono::hours(1);

class BotOnFakeServer {
public:
    // The bot made when n bots are present, added at `start`.
    explicit BotOnFakeServer(bool practice_server = false, MirrorMode move_set = MirrorMode::none,
                             std::uint64_t n = 0);

    void connect() { server->pending.push_back(NetEventKinds::Connected{server->client_number}); }
    void text(const std::string& text) {
        server->pending.push_back(NetEventKinds::Reliable{std::vector<std::uint8_t>(text.begin(), text.end())});
    }
    // A snapshot that confirms every command sent so far, with the bot at
    // `origin` and these other players.
    void snapshot(const MoveState& own, std::vector<EntityState> others, std::optional<std::uint8_t> opponent = {});
    void frame(Instant now) { update_bot(bot, now, params, files); }
    // The commands of the last input message.
    const NumberedCmd& last_command() const { return server->inputs.back().commands.back(); }

    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    PracticeBot bot;
    Console console{"/nonexistent-varlo-cfg"};
    MoveParams params;
    GameFiles files;
    std::uint32_t next_seq = 1;
};

MoveState standing_at(const Vec3& origin);
EntityState player_at(std::uint8_t slot, const Vec3& origin);

}  // namespace varlo::test
