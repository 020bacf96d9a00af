// The reliable channel's queues keep the sum of their messages' lengths
// through every kind of edit, and the connection's limits read it: after
// each step the kept sum equals the sum counted over the messages.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "net/message_queue.hpp"
#include "tests/net/connection_pair.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Queue = MessageQueue<SharedBytes>;
using Edit = std::function<void(Queue&)>;

// Checks a running byte total against a fresh count, first on a bare queue and then inside a live
// connection. Each table row is a list of small closures run in turn on one queue. After each
// closure the queue's own total is compared with a sum over its messages, and at the end the
// lengths left are compared in order. The connection tests do the same for the waiting and
// in-flight queues, whose totals decide whether another message is accepted.
SharedBytes message_of(std::size_t length, uint8_t fill = 'm') { return SharedBytes(Bytes(length, fill)); }

// Walks the messages and never asks the queue for its total, so the two figures are reached
// independently. The size_t start value makes the sum run in size_t.
std::size_t counted(const Queue& queue) {
    return std::accumulate(queue.begin(), queue.end(), std::size_t{0},
                           [](std::size_t sum, const SharedBytes& message) { return sum + message.size(); });
}

std::vector<std::size_t> lengths_of(const Queue& queue) {
    std::vector<std::size_t> lengths;
    for (const SharedBytes& message : queue) lengths.push_back(message.size());
    return lengths;
}

Edit push(std::size_t length) {
    // The length is captured by value because the closure is stored in a case table and runs long
    // after push has returned.
    return [length](Queue& queue) { queue.push_back(message_of(length)); };
}

// The same bytes pushed twice, as two clients' queues hold one message.
Edit push_twice(std::size_t length) {
    // Both entries count in full although they share one buffer: two pushes of 994 add 1988 to the
    // sum.
    return [length](Queue& queue) {
        const SharedBytes bytes = message_of(length);
        queue.push_back(bytes);
        queue.push_back(bytes);
    };
}

Edit pop() {
    return [](Queue& queue) { (void)queue.pop_front(); };
}

Edit drop_longer_than(std::size_t length) {
    // The comparison is strict, so a message of exactly the given length stays.
    return [length](Queue& queue) { (void)queue.erase_if([length](const SharedBytes& m) { return m.size() > length; }); };
}

Edit drop_all() {
    return [](Queue& queue) { (void)queue.erase_if([](const SharedBytes&) { return true; }); };
}

Edit clear() {
    return [](Queue& queue) { queue.clear(); };
}

struct EditCase {
    const char* name;
    std::vector<Edit> edits;
    std::vector<std::size_t> left;  // the lengths left, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class QueueEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(QueueEdits, TheKeptSumMatchesTheMessagesAfterEveryEdit) {
    Queue queue;
    EXPECT_EQ(queue.bytes(), 0u);
    for (std::size_t step = 0; step < GetParam().edits.size(); ++step) {
        // Adds the step index to a failure message, since the same comparison runs for each edit.
        SCOPED_TRACE(step);
        GetParam().edits[step](queue);
        // Compared inside the loop because a wrong sum could be hidden by a later edit, such as a
        // clear that sets everything back to empty.
        EXPECT_EQ(queue.bytes(), counted(queue));
    }
    EXPECT_EQ(lengths_of(queue), GetParam().left);
}

// In many_rounds the queue goes 900, 90, 9; pop leaves 90, 9; dropping over 50 leaves 9; then 9,
// 700; pop leaves 700; then 700, 1, 1; dropping over 600 leaves 1, 1; two pops empty it. No row
// pops from an empty queue.
INSTANTIATE_TEST_SUITE_P(
    Edits, QueueEdits,
    ::testing::Values(EditCase{"pushes", {push(3), push_twice(994), push(0)}, {3, 994, 994, 0}},
                      EditCase{"pops_to_empty", {push(5), push(7), pop(), pop()}, {}},
                      EditCase{"pop_takes_the_oldest", {push(5), push_twice(7), pop(), push(9)}, {7, 7, 9}},
                      EditCase{"erase_in_the_middle_keeps_order",
                               {push(1), push(500), push(2), push(600), push(3), drop_longer_than(100)},
                               {1, 2, 3}},
                      EditCase{"erase_nothing", {push(1), push(2), drop_longer_than(100)}, {1, 2}},
                      EditCase{"erase_everything", {push(400), push(401), drop_all(), push(4)}, {4}},
                      EditCase{"erase_on_empty", {drop_all()}, {}},
                      EditCase{"clear_then_reuse", {push(10), push(20), clear(), push_twice(30)}, {30, 30}},
                      EditCase{"many_rounds",
                               {push(900), push(90), push(9), pop(), drop_longer_than(50), push(700), pop(),
                                push_twice(1), drop_longer_than(600), pop(), pop()},
                               {}}),
    [](const ::testing::TestParamInfo<EditCase>& edit_case) { return std::string(edit_case.param.name); });

TEST(QueueEdits, PopFrontHandsOverTheBytes) {
    Queue queue;
    queue.push_back(SharedBytes(Bytes{'a', 'b'}));
    queue.push_back(SharedBytes(Bytes{'c'}));
    EXPECT_EQ(queue.pop_front(), SharedBytes(Bytes{'a', 'b'}));
    EXPECT_EQ(queue.bytes(), 1u);
    EXPECT_EQ(queue.front(), SharedBytes(Bytes{'c'}));
}

TEST(QueueEdits, EraseIfCountsWhatWent) {
    Queue queue;
    for (std::size_t length : {1u, 2u, 3u, 4u}) queue.push_back(message_of(length));
    EXPECT_EQ(queue.erase_if([](const SharedBytes& m) { return m.size() % 2 == 0; }), 2u);
    EXPECT_EQ(lengths_of(queue), (std::vector<std::size_t>{1, 3}));
    // The lengths 2 and 4 went, so the sum falls from 10 to 1 + 3 = 4.
    EXPECT_EQ(queue.bytes(), 4u);
}

// The connection's two sums through queueing, the window filling,
// acknowledgements and copies taken out of the waiting queue.
class ConnectionSums : public test::ConnectionPair {
protected:
    // The two sums are counted differently: a waiting message counts its bytes alone, while one in
    // the window also costs reliable_message_overhead.
    void expect_sums_match() {
        std::size_t waiting = 0;
        for (const SharedBytes& message : client.pending) waiting += message.size();
        std::size_t window = 0;
        for (const ReliableMessage& message : client.in_flight) window += reliable_message_overhead + message.bytes.size();
        EXPECT_EQ(pending_bytes(client), waiting);
        EXPECT_EQ(window_bytes(client), window);
    }
};

TEST_F(ConnectionSums, MatchTheQueuesThroughQueueingAcksAndDrops) {
    for (std::size_t length : {494u, 495u, 1u, 994u, 300u, 300u}) {
        ASSERT_TRUE(queue_reliable(client, message_of(length)));
        expect_sums_match();
    }
    // The steps below need messages in both queues, so the test stops here if everything went into
    // the window.
    ASSERT_FALSE(client.pending.empty());
    (void)client.pending.erase_if([](const SharedBytes& m) { return m.size() == 994; });
    expect_sums_match();
    // The server acknowledges what it took, one packet at a time, until
    // everything has gone through the window.
    Instant now = start;
    // The client must send first: the server's packet then carries the acknowledgement that frees
    // the window for waiting messages. The loop ends only when the window stays empty, and the
    // check after it shows that nothing was left waiting.
    while (!client.in_flight.empty()) {
        now += 1ms;
        ASSERT_TRUE(send(client, server, now));
        ASSERT_TRUE(send(server, client, now));
        expect_sums_match();
    }
    EXPECT_TRUE(client.pending.empty());
    EXPECT_EQ(pending_bytes(client), 0u);
    EXPECT_EQ(window_bytes(client), 0u);
}

TEST_F(ConnectionSums, ABrokenLimitLeavesTheSumsAlone) {
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(queue_reliable(client, message_of(990)));
    // Read before the refused calls, so the comparison below shows that neither of them changed
    // the sum.
    const std::size_t waiting = pending_bytes(client);
    EXPECT_FALSE(queue_reliable(client, message_of(max_pending_bytes - waiting + 1)));
    EXPECT_FALSE(queue_reliable(client, message_of(max_reliable_message_size + 1)));
    EXPECT_EQ(pending_bytes(client), waiting);
    expect_sums_match();
}

}  // namespace
}  // namespace varlo
