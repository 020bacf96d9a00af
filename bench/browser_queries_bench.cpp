// The browser's two busiest frames. Taking a 4096-record master list: the
// addresses read, the entries made and 4096 real queries sent on loopback
// to a socket that never reads (target 10 ms); the query socket hands them
// to its own sending thread in one batch, and the frame goes on while the
// system sends them (the socket's close, outside the timing, waits for
// the last). One frame's intake and
// resend scan with 4096 queries in flight and 256 answers waiting (target
// 0.5 ms of CPU).
#include <benchmark/benchmark.h>

#include <vector>

#include <fmt/format.h>

#include "net/query_socket.hpp"
#include "net/server_query.hpp"
#include "platform/fatal.hpp"
#include "platform/loop_clock.hpp"
#include "varlo/browser/master_list.hpp"
#include "varlo/browser/server_queries.hpp"

namespace {

using namespace varlo;

constexpr std::size_t listed = 4096;
constexpr std::size_t answers = 256;

UdpSocket never_reading_socket() {
    Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
    if (!socket) fatal(socket.error());
    return std::move(*socket);
}

void BM_TakeA4096RecordList(benchmark::State& state) {
    SystemLoopClock clock;
    const UdpSocket sink = never_reading_socket();
    const std::uint16_t port = sink.local_address()->port;
    std::vector<Listed> records;
    for (std::size_t i = 0; i < listed; ++i) {
        records.push_back({fmt::format("127.0.{}.{}:{}", 1 + i / 250, 1 + i % 250, port), i % 3 == 0});
    }
    // Only 127.0.0.1 reaches the socket; every record still costs a real send.
    records.front().addr = fmt::format("127.0.0.1:{}", port);
    for (auto _ : state) {
        state.PauseTiming();
        ServerBrowser browser = create_server_browser({}, {}, open_query_socket(), 1, clock);
        Channel<ServerListResult> fetch;
        browser.list_fetch = fetch;
        (void)fetch.send(records);
        state.ResumeTiming();
        take_server_list(browser);
        benchmark::DoNotOptimize(browser.entries.size());
        state.PauseTiming();
        browser = ServerBrowser{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TakeA4096RecordList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntakeAndResendScan(benchmark::State& state) {
    SystemLoopClock clock;
    ServerBrowser browser;
    std::vector<SocketAddress> addresses;
    for (std::size_t i = 0; i < listed; ++i) {
        const SocketAddress address =
            SocketAddress::ipv4({127, 0, static_cast<std::uint8_t>(1 + i / 250), static_cast<std::uint8_t>(1 + i % 250)},
                                27950);
        addresses.push_back(address);
        ServerEntry& entry = add_entry(browser, address);
        entry.query_number = static_cast<std::uint32_t>(i);
        entry.sends = 1;
    }
    std::vector<std::vector<std::uint8_t>> waiting;
    for (std::size_t i = 0; i < answers; ++i) {
        waiting.push_back(info_packet(static_cast<std::uint32_t>(i * 16),
                                      "name\\a duel server\\map\\q3dm17\\mode\\lgduel\\players\\1\\max\\2\\tick\\250"
                                      "\\netmode\\q3\\ranked\\1\\password\\0\\version\\0.1.0-p1"));
    }
    const Instant now = clock.now();
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& [address, entry] : browser.entries) entry.sent_at = now;
        std::size_t next = 0;
        state.ResumeTiming();
        take_info_answers(
            browser,
            [&](std::span<std::uint8_t> buffer) -> Received {
                if (next == waiting.size()) return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::WouldBlock, ""});
                const std::vector<std::uint8_t>& datagram = waiting[next];
                std::copy(datagram.begin(), datagram.end(), buffer.begin());
                return ReceivedDatagram{datagram.size(), addresses[16 * next++]};
            },
            now + std::chrono::milliseconds(20));
        ask_again(browser, now + std::chrono::milliseconds(20));
    }
}
BENCHMARK(BM_IntakeAndResendScan)->Unit(benchmark::kMicrosecond);

}  // namespace
