#pragma once

// A harness with clients connected into the first slots, reading what the
// host queued for each client straight from its connection.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo::test {

struct ConnectedHost {
    ServerHarness server;
    std::vector<std::string> log;

    explicit ConnectedHost(std::size_t clients) {
        for (std::size_t i = 0; i < clients; ++i) server.connect("c" + std::to_string(i));
    }

    // The reliable messages queued for the slot since the last call. No
    // rounds run in between, so nothing queued has been acknowledged yet.
    std::vector<std::string> sent(std::size_t slot) {
        std::vector<std::string> texts;
        Connection& connection = *server.host.net.connections.at(slot);
        EXPECT_TRUE(connection.pending.empty());
        for (const ReliableMessage& message : connection.in_flight) {
            if (message.id > seen_.at(slot)) texts.emplace_back(message.bytes.begin(), message.bytes.end());
        }
        seen_.at(slot) = connection.next_reliable_id - 1;
        return texts;
    }

    Player& put_player(std::size_t slot) {
        if (server.game.players.size() <= slot) server.game.players.resize(slot + 1);
        server.host.clients[slot].spectator.mode = SpectatorMode::none;
        return server.game.players[slot].emplace();
    }

    void put_spectator(std::size_t slot, SpectatorMode mode = SpectatorMode::free_flight, std::uint64_t target = 0) {
        server.host.clients[slot].spectator.mode = mode;
        server.host.clients[slot].spectator.target = target;
    }

private:
    std::vector<std::uint32_t> seen_ = std::vector<std::uint32_t>(64, 0);
};

}  // namespace varlo::test
