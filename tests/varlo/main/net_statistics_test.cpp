// The test conditions written into the connection's simulator and the
// network graph's text: its exact form, its rates over the window, and when
// a client on a real server end makes it.

#include "varlo/online/net_statistics.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

// Values go in as text, just as they are typed, which lets the cases below give "nan" or numbers
// out of range.
void set(ClientApp& app, std::string_view name, std::string_view value) {
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

TEST(NetGraphText, RatesOverTheWindowInTheGraphsForm) {
    // The counters are running totals, and only the difference between two readings may show in
    // the text. Starting from values other than zero would expose a total used by mistake.
    const NetCounters then{.packets_received = 1000,
                           .packets_sent = 500,
                           .bytes_received = 10'000,
                           .bytes_sent = 4000,
                           .packets_lost = 7,
                           .mispredictions = 2};
    NetCounters now = then;
    now.packets_received += 250;
    now.packets_lost += 5;
    now.packets_sent += 250;
    now.bytes_received += 256'000;
    now.bytes_sent += 12'800;
    now.mispredictions += 3;
    // Over one second 256,000 bytes / 1024 give 250.0 KB/s and 12,800 give 12.5. The loss is 5 of
    // the 250 + 5 packets due, 1.96 %, shown as 2.0. The ping is cut down to whole milliseconds,
    // so a nanosecond short of 25 shows as 24.
    EXPECT_EQ(net_graph_text(then, now, 1.0, 24'999'999ns, 8.4),
              "\nnet ping 24 ms  in 250/s 250.0 KB/s  out 250/s 12.5 KB/s\nnet loss in 2.0%  corrections 3/s  interp 8 ms");
    // The same counts over 2.5 s: 250 packets become 100/s and 3 corrections become 1.2, shown as
    // 1. The loss is a share of the packets and not a rate, so it stays at 2.0 %.
    EXPECT_EQ(net_graph_text(then, now, 2.5, std::nullopt, 20),
              "\nnet ping -  in 100/s 100.0 KB/s  out 100/s 5.0 KB/s\nnet loss in 2.0%  corrections 1/s  interp 20 ms");
    // No packets came and none were lost, so the share would be 0 / 0; it has to read as 0.0 %.
    EXPECT_EQ(net_graph_text(then, then, 1.0, std::nullopt, 0),
              "\nnet ping -  in 0/s 0.0 KB/s  out 0/s 0.0 KB/s\nnet loss in 0.0%  corrections 0/s  interp 0 ms");
    // Nothing came and some were lost: everything was lost, whatever the
    // window's length.
    NetCounters all_lost = then;
    all_lost.packets_lost += 5;
    for (const double seconds : {1.0, 2.5}) {
        EXPECT_EQ(net_graph_text(then, all_lost, seconds, std::nullopt, 0),
                  "\nnet ping -  in 0/s 0.0 KB/s  out 0/s 0.0 KB/s\nnet loss in 100.0%  corrections 0/s  "
                  "interp 0 ms")
            << seconds;
    }
}

TEST(TestConditions, LossIsAShareOfOneAndLagsAreMilliseconds) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    NetSimulator simulator(1);
    struct Case {
        const char* loss;
        const char* lag;
        const char* jitter;
        float expected_loss;
        std::chrono::nanoseconds expected_lag;
        std::chrono::nanoseconds expected_jitter;
    };
    // The loss is typed in percent and held between 0 and 1: 150 gives 1, 25 gives 0.25 and -5
    // gives 0. A negative lag becomes zero, and so does "nan" for the loss or the jitter.
    for (const Case& c : {Case{"150", "100", "5", 1.0f, 100ms, 5ms}, Case{"-5", "-20", "0", 0.0f, 0ms, 0ms},
                          Case{"25", "12.5", "nan", 0.25f, 12500us, 0ms}, Case{"nan", "0", "1", 0.0f, 0ms, 1ms}}) {
        set(*app, "net_fakeloss", c.loss);
        set(*app, "net_fakelag", c.lag);
        set(*app, "net_fakejitter", c.jitter);
        // One simulator goes through all the cases, so each call has to overwrite all three
        // values: the second case must bring the lag of 100 ms back to 0.
        apply_test_conditions(simulator, app->console, app->cvars.net_fakeloss, app->cvars.net_fakelag,
                              app->cvars.net_fakejitter);
        // Exact equality works here because 0, 0.25 and 1 have exact float values.
        EXPECT_EQ(simulator.loss, c.expected_loss) << c.loss;
        // Milliseconds pass through 32-bit seconds: within a microsecond.
        EXPECT_NEAR(static_cast<double>(simulator.latency.count()), static_cast<double>(c.expected_lag.count()), 1000)
            << c.lag;
        EXPECT_NEAR(static_cast<double>(simulator.jitter.count()), static_cast<double>(c.expected_jitter.count()),
                    1000)
            << c.jitter;
    }
}

TEST(NetworkStatistics, OnlineTheConditionsApplyEveryFrameAndTheTextComesOnceASecond) {
    UdpSocket socket = test::bound_loopback_socket();
    // Read before the socket is moved into the server, while it still belongs to the test.
    const uint16_t port = socket.local_address()->port;
    NetServer server = create_net_server(std::move(socket), 4, std::string(version_tag), port).value();
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    Instant now = Instant{} + 1000s;
    app->server_view = new_server_view(
        NetClient::open("127.0.0.1:" + std::to_string(port), "me", version_tag, generate_keypair(), std::nullopt)
            .value(),
        now);
    // Points into the server view, so it holds only as long as that view isn't replaced.
    NetClient& client = *online_client(app->server_view);

    set(*app, "net_fakelag", "30");
    app->frame_start = now;
    network_statistics(*app);
    EXPECT_NEAR(static_cast<double>(client.simulator().latency.count()), 30e6, 1000) << "also while connecting";
    // The conditions are applied before the connection stands, but the counting window waits for
    // it.
    EXPECT_FALSE(app->server_view.statistics_window.has_value());

    // Real sockets need real time, so each round sleeps 1 ms although the time passed in stands
    // still. After 2000 rounds the loop gives up and the ASSERT below reports it.
    for (int round = 0; round < 2000 && !client.is_connected(); ++round) {
        (void)client.poll(now);
        (void)poll_server_socket(server, now);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(client.is_connected());
    // The first call with a connection only opens the window at this time; there is nothing yet to
    // compare with.
    network_statistics(*app);
    ASSERT_TRUE(app->server_view.statistics_window.has_value());
    EXPECT_EQ(app->server_view.statistics_window->started, now);

    app->interpolation_delay_ms = 8;
    app->frame_start = now + 999ms;
    network_statistics(*app);
    // At 999 ms the second isn't full, so there is no text yet.
    EXPECT_EQ(app->server_view.net_text, "");
    app->frame_start = now + 2500ms;
    network_statistics(*app);
    // The rates depend on what really went over the socket, so only the fixed start and end of the
    // text are checked.
    EXPECT_TRUE(app->server_view.net_text.starts_with("\nnet ping ")) << app->server_view.net_text;
    EXPECT_TRUE(app->server_view.net_text.ends_with("interp 8 ms")) << app->server_view.net_text;
    // The new window starts at the time of this call, 2.5 s in, and not at the end of the first
    // full second.
    EXPECT_EQ(app->server_view.statistics_window->started, now + 2500ms);

    set(*app, "net_fakelag", "0");
    // No time has passed since the last call, so no new text is due, yet the changed lag still
    // reaches the simulator.
    network_statistics(*app);
    EXPECT_EQ(client.simulator().latency, 0ms);
}

TEST(NetworkStatistics, NothingWithoutAConnection) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    // A demo is a source without a network client, so there are no counters to read: no window
    // opens and the text stays empty.
    app->server_view = new_server_view(testing::playback_named("demo"), harness.clock.now());
    network_statistics(*app);
    EXPECT_FALSE(app->server_view.statistics_window.has_value());
    EXPECT_EQ(app->server_view.net_text, "");
}

}  // namespace
}  // namespace varlo
