#include "net/net_simulator.hpp"

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "net/handshake.hpp"
#include "net/net_simulator_cvars.hpp"
#include "common/xorshift64.hpp"
#include "tests/net/loopback.hpp"
#include "tests/net/test_bytes.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_of;

struct SentDatagram {
    SocketAddress to;
    std::vector<uint8_t> bytes;
};

// Records what would have gone out; can be told to fail like a broken socket.
class RecordingSender final : public DatagramSender {
public:
    Status send_to(const SocketAddress& to, std::span<const uint8_t> datagram) const override {
        sent.push_back({to, {datagram.begin(), datagram.end()}});
        if (failing) return failure("network is unreachable");
        return {};
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const SentDatagram& d : sent) out.emplace_back(d.bytes.begin(), d.bytes.end());
        return out;
    }

    mutable std::vector<SentDatagram> sent;
    bool failing = false;
};

uint64_t undo_left_shift_xor(uint64_t y, int shift) {
    uint64_t x = y;
    for (int i = 0; i < 64 / shift + 1; ++i) x = y ^ (x << shift);
    return x;
}

uint64_t undo_right_shift_xor(uint64_t y, int shift) {
    uint64_t x = y;
    for (int i = 0; i < 64 / shift + 1; ++i) x = y ^ (x >> shift);
    return x;
}

// The generator state whose next step draws exactly `draw`.
uint64_t state_drawing(uint32_t draw) {
    uint64_t output = draw == 0 ? 1 : uint64_t{draw} << 16;
    return undo_left_shift_xor(undo_right_shift_xor(undo_left_shift_xor(output, 17), 7), 13);
}

const SocketAddress destination = SocketAddress::ipv4({127, 0, 0, 1}, 27950);
const Instant start = Instant{} + 1h;

TEST(Xorshift64, StepsWithShiftsThirteenSevenSeventeen) {
    uint64_t state = 1;
    EXPECT_EQ(xorshift64_step(state), 0x40822041u);
    EXPECT_EQ(state, 0x40822041u);
    uint64_t again = 1;
    EXPECT_EQ(xorshift64_draw(again), 0x4082u);
}

TEST(Xorshift64, TestStatesDrawWhatTheyAreMadeFor) {
    for (uint32_t draw : {0u, 1u, 0xFFFFFF80u, 0xFFFFFFFFu, 123456789u}) {
        uint64_t state = state_drawing(draw);
        EXPECT_EQ(xorshift64_draw(state), draw);
    }
}

TEST(NetSimulators, SendAtOnceAndStepOnceWhenEverythingIsZero) {
    NetSimulator simulator(12345);
    RecordingSender sender;
    simulator.send(sender, bytes_of("a"), destination, start);
    uint64_t expected = 12345;
    xorshift64_step(expected);
    EXPECT_EQ(simulator.rng, expected);
    simulator.send(sender, bytes_of("b"), destination, start);
    xorshift64_step(expected);
    EXPECT_EQ(simulator.rng, expected);
    EXPECT_EQ(sender.texts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(sender.sent[0].to, destination);
    EXPECT_TRUE(simulator.queue.empty());
}

TEST(NetSimulators, IgnoreSendErrors) {
    NetSimulator simulator(7);
    RecordingSender sender;
    sender.failing = true;
    simulator.send(sender, bytes_of("a"), destination, start);
    simulator.latency = 1ms;
    simulator.send(sender, bytes_of("b"), destination, start);
    simulator.flush(sender, start + 1ms);
    EXPECT_EQ(sender.texts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(simulator.queue.empty());
}

TEST(NetSimulators, ThrowAwayByTheLossDrawAndLetTheRoundedTopThrough) {
    RecordingSender sender;
    NetSimulator simulator(state_drawing(0xFFFFFF7F));
    simulator.loss = 1;
    simulator.send(sender, bytes_of("thrown"), destination, start);
    EXPECT_TRUE(sender.sent.empty());

    // 2^32 - 128 rounds up to 2^32 in a 32-bit float: 1.0 is not below the loss.
    simulator.rng = state_drawing(0xFFFFFF80);
    simulator.send(sender, bytes_of("kept"), destination, start);
    EXPECT_EQ(sender.texts(), (std::vector<std::string>{"kept"}));

    simulator.rng = state_drawing(0x80000000);
    simulator.loss = 0.5f;
    simulator.send(sender, bytes_of("half"), destination, start);
    EXPECT_EQ(sender.sent.size(), 2u);
    // 0x7FFFFFFF would round to 2^31 in a float and read as exactly one half.
    simulator.rng = state_drawing(0x7FFFFF00);
    simulator.send(sender, bytes_of("below_half"), destination, start);
    EXPECT_EQ(sender.sent.size(), 2u);
}

TEST(NetSimulators, HoldADatagramForTheLatency) {
    NetSimulator simulator(99);
    simulator.latency = 100ms;
    RecordingSender sender;
    simulator.send(sender, bytes_of("late"), destination, start);
    EXPECT_TRUE(sender.sent.empty());
    simulator.flush(sender, start + 100ms - 1ns);
    EXPECT_TRUE(sender.sent.empty());
    simulator.flush(sender, start + 100ms + 3ms);
    EXPECT_EQ(sender.texts(), (std::vector<std::string>{"late"}));
    EXPECT_TRUE(simulator.queue.empty());
}

TEST(NetSimulators, ScaleTheJitterByTheDraw) {
    NetSimulator simulator(state_drawing(0xFFFFFFFF));
    simulator.jitter = 50ms;
    RecordingSender sender;
    simulator.send(sender, bytes_of("full"), destination, start);
    ASSERT_EQ(simulator.queue.size(), 1u);
    EXPECT_EQ(simulator.queue[0].due, start + 50ms);

    // A zero draw with no latency and nothing held goes out at once.
    simulator.queue.clear();
    simulator.rng = state_drawing(0);
    simulator.send(sender, bytes_of("zero"), destination, start);
    EXPECT_EQ(sender.texts(), (std::vector<std::string>{"zero"}));

    simulator.rng = state_drawing(0x80000000);
    simulator.jitter = 1us;
    simulator.latency = 2ms;
    simulator.send(sender, bytes_of("half"), destination, start);
    ASSERT_EQ(simulator.queue.size(), 1u);
    EXPECT_EQ(simulator.queue[0].due, start + 2ms + 500ns);  // 500.0000001 ns rounds to 500
}

TEST(NetSimulators, NeverLetALaterDatagramOvertake) {
    NetSimulator simulator(state_drawing(3435973836));  // 0.8 of the jitter: 40 ms
    simulator.jitter = 50ms;
    RecordingSender sender;
    simulator.send(sender, bytes_of("first"), destination, start);
    simulator.rng = state_drawing(429496730);  // 0.1 of the jitter: 5 ms
    simulator.send(sender, bytes_of("second"), destination, start + 1ms);
    ASSERT_EQ(simulator.queue.size(), 2u);
    EXPECT_EQ(simulator.queue[0].due, start + 40ms);
    EXPECT_EQ(simulator.queue[1].due, start + 40ms);
    simulator.flush(sender, start + 40ms - 1ns);
    EXPECT_TRUE(sender.sent.empty());
    simulator.flush(sender, start + 40ms);
    EXPECT_EQ(sender.texts(), (std::vector<std::string>{"first", "second"}));
}

TEST(NetSimulators, QueueBehindHeldDatagramsEvenWithoutDelay) {
    NetSimulator simulator(5);
    simulator.latency = 100ms;
    RecordingSender sender;
    simulator.send(sender, bytes_of("held"), destination, start);
    simulator.latency = 0ms;
    simulator.send(sender, bytes_of("behind"), destination, start + 1ms);
    EXPECT_TRUE(sender.sent.empty());
    ASSERT_EQ(simulator.queue.size(), 2u);
    EXPECT_EQ(simulator.queue[1].due, start + 100ms);
    simulator.flush(sender, start + 100ms);
    EXPECT_EQ(sender.texts(), (std::vector<std::string>{"held", "behind"}));
    simulator.send(sender, bytes_of("now"), destination, start + 101ms);
    EXPECT_EQ(sender.texts().back(), "now");
}

TEST(NetSimulators, HoldAnAbsurdDelayAtTheClocksEndInsteadOfOverflowing) {
    NetSimulator simulator(state_drawing(0xFFFFFFFF));
    simulator.latency = std::chrono::nanoseconds::max();
    simulator.jitter = std::chrono::nanoseconds::max();
    RecordingSender sender;
    simulator.send(sender, bytes_of("never"), destination, start);
    ASSERT_EQ(simulator.queue.size(), 1u);
    EXPECT_EQ(simulator.queue[0].due, Instant::max());
    simulator.flush(sender, start + 24h * 365);
    EXPECT_TRUE(sender.sent.empty());
}

TEST(NetSimulators, SendHeldDatagramsThroughARealSocket) {
    UdpSocket from = test::bound_loopback_socket();
    UdpSocket to = test::bound_loopback_socket();
    NetSimulator simulator(11);
    simulator.latency = 10ms;
    std::vector<uint8_t> datagram = getchallenge_packet();
    simulator.send(from, datagram, *to.local_address(), start);
    simulator.flush(from, start + 10ms);
    std::array<uint8_t, max_datagram_size> buffer;
    Received received = test::receive_waiting(to, buffer);
    ASSERT_TRUE(received.has_value()) << received.error().text;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size)),
              datagram);
    EXPECT_EQ(received->from, *from.local_address());
}

TEST(NetSimulators, SeedAClientsGeneratorFromTheWallClockAndThePort) {
    const auto epoch = std::chrono::system_clock::time_point{};
    EXPECT_EQ(client_simulator_seed(epoch + std::chrono::nanoseconds(1234567890), 27950), 0x2E1002D3u);
    EXPECT_EQ(client_simulator_seed(epoch - 5s, 27950), 0x67860001u);
    EXPECT_EQ(client_simulator_seed(epoch, 0x5EED), 1u);
}

struct LossCase {
    float percent;
    float loss;
};

class LossPercentages : public ::testing::TestWithParam<LossCase> {};

TEST_P(LossPercentages, BecomeAClampedProbability) {
    EXPECT_EQ(loss_from_percent(GetParam().percent), GetParam().loss);
}

INSTANTIATE_TEST_SUITE_P(NetSimulators, LossPercentages,
                         ::testing::Values(LossCase{0, 0}, LossCase{50, 0.5f}, LossCase{100, 1}, LossCase{150, 1},
                                           LossCase{-5, 0}, LossCase{1, 1.0f / 100.0f},
                                           LossCase{std::numeric_limits<float>::quiet_NaN(), 0},
                                           LossCase{std::numeric_limits<float>::infinity(), 1}));

TEST(SimulatorCvars, RegisterWithTheClientsTexts) {
    Console console{"cfg"};
    SimulatorCvars cvars = register_client_simulator_cvars(console);
    EXPECT_EQ(console[cvars.loss].name, "net_fakeloss");
    EXPECT_EQ(console[cvars.loss].help, "testing: % of our outgoing packets thrown away (0-100)");
    EXPECT_EQ(console[cvars.lag].name, "net_fakelag");
    EXPECT_EQ(console[cvars.lag].help, "testing: delay our outgoing packets by this many ms");
    EXPECT_EQ(console[cvars.jitter].name, "net_fakejitter");
    EXPECT_EQ(console[cvars.jitter].help, "testing: add a random 0..this many ms to each packet's delay");
    for (CvarHandle handle : {cvars.loss, cvars.lag, cvars.jitter}) EXPECT_EQ(console[handle].default_value, "0");
}

TEST(SimulatorCvars, RegisterWithTheServersTexts) {
    Console console{"cfg"};
    SimulatorCvars cvars = register_server_simulator_cvars(console);
    EXPECT_EQ(console[cvars.loss].help, "testing: % of outgoing packets thrown away (0-100)");
    EXPECT_EQ(console[cvars.lag].help, "testing: delay outgoing packets by this many ms");
    EXPECT_EQ(console[cvars.jitter].help, "testing: add a random 0..this many ms to each packet's delay");
    for (CvarHandle handle : {cvars.loss, cvars.lag, cvars.jitter}) EXPECT_EQ(console[handle].value, "0");
}

TEST(SimulatorCvars, FeedTheSimulator) {
    Console console{"cfg"};
    SimulatorCvars cvars = register_client_simulator_cvars(console);
    NetSimulator simulator(1);
    set_cvar(console, cvars.loss, "150");
    set_cvar(console, cvars.lag, "100");
    set_cvar(console, cvars.jitter, "2.5");
    set_simulator_from_cvars(simulator, console, cvars);
    EXPECT_EQ(simulator.loss, 1.0f);
    // 100 / 1000 in 32-bit float is a little over 0.1 s.
    EXPECT_EQ(simulator.latency, 100'000'001ns);
    EXPECT_EQ(simulator.jitter, 2500us);

    set_cvar(console, cvars.loss, "-5");
    set_cvar(console, cvars.lag, "-20");
    set_cvar(console, cvars.jitter, "0");
    set_simulator_from_cvars(simulator, console, cvars);
    EXPECT_EQ(simulator.loss, 0.0f);
    EXPECT_EQ(simulator.latency, 0ns);
    // No loss draw is made: one step per datagram.
    RecordingSender sender;
    uint64_t expected = simulator.rng;
    xorshift64_step(expected);
    simulator.send(sender, bytes_of("x"), destination, start);
    EXPECT_EQ(simulator.rng, expected);
    EXPECT_EQ(sender.sent.size(), 1u);
}

}  // namespace
}  // namespace varlo
