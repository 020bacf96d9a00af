#include "common/channel.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(Channel, DeliversInOrderWithoutBlocking) {
    Channel<int> channel;
    EXPECT_FALSE(channel.try_receive().has_value());
    channel.send(1);
    channel.send(2);
    EXPECT_EQ(channel.try_receive(), 1);
    EXPECT_EQ(channel.try_receive(), 2);
    EXPECT_FALSE(channel.try_receive().has_value());
}

TEST(Channel, ClosingWakesAWaitingWorkerAndRefusesSends) {
    Channel<int> channel;
    int received = 0;
    std::thread worker([&] {
        while (std::optional<int> message = channel.receive()) received += *message;
    });
    Channel<int> copy = channel;
    copy.send(5);
    copy.send(6);
    copy.close();
    worker.join();
    EXPECT_EQ(received, 11);
    EXPECT_FALSE(channel.send(7));
    EXPECT_TRUE(channel.closed());
}

}  // namespace
}  // namespace varlo
