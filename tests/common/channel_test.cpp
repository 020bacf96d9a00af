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

TEST(Channel, TimedReceiveTellsMessageTimeOutAndCloseApart) {
    using namespace std::chrono_literals;
    Channel<int> channel;
    auto soon = [] { return std::chrono::steady_clock::now() + 20ms; };
    EXPECT_EQ(channel.receive_until(soon()), (Waited<int>(ChannelTimedOut{})));
    channel.send(3);
    channel.close();
    EXPECT_EQ(channel.receive_until(soon()), (Waited<int>(std::in_place_index<0>, 3)));
    EXPECT_EQ(channel.receive_until(soon()), (Waited<int>(ChannelClosed{})));
}

TEST(Channel, TimedReceiveWakesForAMessageBeforeTheDeadline) {
    using namespace std::chrono_literals;
    Channel<int> channel;
    std::thread sender([channel] {
        std::this_thread::sleep_for(10ms);
        channel.send(8);
    });
    auto started = std::chrono::steady_clock::now();
    Waited<int> waited = channel.receive_until(started + 10s);
    sender.join();
    EXPECT_EQ(waited, (Waited<int>(std::in_place_index<0>, 8)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The caller's end: dropping it closes the channel, so a worker's later
// sends fail; moving it hands the one end on without closing.
TEST(Receiver, DroppingItClosesTheChannelAndMovingItDoesNot) {
    Channel<int> worker_side;
    std::optional<Receiver<int>> kept;
    {
        Receiver<int> first(worker_side);
        EXPECT_TRUE(worker_side.send(1));
        kept.emplace(std::move(first));
    }
    EXPECT_FALSE(worker_side.closed());
    EXPECT_EQ(kept->try_receive(), 1);
    EXPECT_TRUE(worker_side.send(2));
    Receiver<int> other(Channel<int>{});
    other = std::move(*kept);
    EXPECT_EQ(other.try_receive(), 2);
    kept.reset();
    EXPECT_FALSE(worker_side.closed());
    { Receiver<int> gone = std::move(other); }
    EXPECT_TRUE(worker_side.closed());
    EXPECT_FALSE(worker_side.send(3));
}

}  // namespace
}  // namespace varlo
