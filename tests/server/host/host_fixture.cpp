/*
 * Connects the requested clients through the harness, then lets a test put players or spectators
 * into slots by writing the game and host state directly, and reads what was sent from the
 * connection's unacknowledged messages.
 */
#include "tests/server/host/host_fixture.hpp"

namespace varlo::test {

ConnectedHost::ConnectedHost(std::size_t clients) {
    for (std::size_t i = 0; i < clients; ++i) server.connect("c" + std::to_string(i));
}

std::vector<std::string> ConnectedHost::sent(std::size_t slot) {
    std::vector<std::string> texts;
    Connection& connection = *server.host.net.connections.at(slot);
    EXPECT_TRUE(connection.pending.empty());
    for (const ReliableMessage& message : connection.in_flight) {
        if (message.id > seen_.at(slot)) texts.emplace_back(message.bytes.begin(), message.bytes.end());
    }
    // One less than the next id is the newest message already read: with a next id of 4, the
    // following call returns ids from 4 up.
    seen_.at(slot) = connection.next_reliable_id - 1;
    return texts;
}

Player& ConnectedHost::put_player(std::size_t slot) {
    if (server.game.players.size() <= slot) server.game.players.resize(slot + 1);
    server.host.spectators[slot].mode = not_spectating;
    return server.game.players[slot].emplace();
}

void ConnectedHost::put_spectator(std::size_t slot, std::uint64_t mode, std::uint64_t target) {
    server.host.spectators[slot].mode = mode;
    server.host.spectators[slot].target = target;
}

}  // namespace varlo::test
