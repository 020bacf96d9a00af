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

    explicit ConnectedHost(std::size_t clients);

    // The reliable messages queued for the slot since the last call. No
    // rounds run in between, so nothing queued has been acknowledged yet.
    std::vector<std::string> sent(std::size_t slot);

    Player& put_player(std::size_t slot);

    void put_spectator(std::size_t slot, std::uint64_t mode = spectator_free_flight, std::uint64_t target = 0);

private:
    std::vector<std::uint32_t> seen_ = std::vector<std::uint32_t>(64, 0);
};

}  // namespace varlo::test
