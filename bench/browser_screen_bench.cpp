// The browser's list and screen with many servers: visible_servers sorted
// by name and by ping (target 0.3 ms of CPU at 3000 entries), and one whole
// frame of the browser filling a headless toolkit at 1280 x 720, from the
// frame's start to its converted output (target 1 ms of CPU at 3000). Both
// also at 300 and 30,000 entries.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "common/version_tag.hpp"
#include "ui/toolkit.hpp"
#include "varlo/browser/browser_filters.hpp"
#include "varlo/browser/browser_window.hpp"

namespace {

using namespace varlo;

ServerBrowser browser_of(std::size_t count) {
    ServerBrowser browser;
    browser.source = ServerSource::community;
    for (std::size_t i = 0; i < count; ++i) {
        const SocketAddress address = SocketAddress::ipv4(
            {127, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)},
            27950);
        ServerEntry& entry = add_entry(browser, address);
        entry.listed = true;
        ServerEntryInfo info;
        info.name = fmt::format("{} Duel Server #{}", (i * 7919) % 1000, i);
        info.map = i % 2 == 0 ? "q3dm17" : "pul1duel";
        info.mode = i % 3 == 0 ? "practice" : "lgduel";
        info.netmode = "q3";
        info.version = std::string(version_tag);
        info.players = static_cast<std::uint32_t>(i % 3);
        info.max_players = 2;
        info.tick = 250;
        entry.info = info;
        entry.ping = std::chrono::microseconds((i * 104729) % 200000);
    }
    return browser;
}

void BM_VisibleServers(benchmark::State& state, BrowserColumn column) {
    ServerBrowser browser = browser_of(static_cast<std::size_t>(state.range(0)));
    browser.sort_column = column;
    for (auto _ : state) benchmark::DoNotOptimize(visible_servers(browser));
}
BENCHMARK_CAPTURE(BM_VisibleServers, by_name, BrowserColumn::name)->Arg(300)->Arg(3000)->Arg(30000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VisibleServers, by_ping, BrowserColumn::ping)->Arg(300)->Arg(3000)->Arg(30000)
    ->Unit(benchmark::kMicrosecond);

void BM_BrowserFrame(benchmark::State& state) {
    ServerBrowser browser = browser_of(static_cast<std::size_t>(state.range(0)));
    browser.in_main_menu = true;
    ui::UiContext context = ui::UiContext::create();
    const auto frame = [&] {
        context.begin_frame({}, 1280, 720, 1.0f, 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 720.0f));
        ImGui::Begin("servers tab", nullptr, ImGuiWindowFlags_NoDecoration);
        benchmark::DoNotOptimize(server_browser_window(context, browser));
        ImGui::End();
        return context.end_frame();
    };
    // The font atlas is built in the first frame.
    (void)frame();
    for (auto _ : state) benchmark::DoNotOptimize(frame());
}
BENCHMARK(BM_BrowserFrame)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
