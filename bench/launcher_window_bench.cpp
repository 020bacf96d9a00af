// The launcher window's frame, headless: the panels with 20 releases (most
// of them older versions not installed), two installed versions and a
// 64 KiB news text, while the reveal runs and once it settled; and the
// check whether a process shows a window, which the game start's watch
// makes every frame, on the kept X connection (needs a display: run under
// tools/run_with_xvfb; without one the case is skipped).

#include <SDL.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/sdl/window.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "ui/fonts.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/window/launcher_frame.hpp"

namespace varlo {
namespace {

struct HeadlessLauncher {
    testing::TempFolder home;
    testing::TempFolder launcher_folder;
    testing::ScopedEnv env;
    LauncherServices services;
    Channel<AccountState> account;
    Channel<NewsReply> news;
    LauncherWindow window;
    ui::UiContext context = ui::UiContext::create();

    HeadlessLauncher() {
        env.set("HOME", home.path().string());
        services.spawn_account = [this] { return Result<Receiver<AccountState>>(Receiver(account)); };
        services.spawn_news = [this] { return Result<Receiver<NewsReply>>(Receiver(news)); };
        services.shows_window = [](std::uint32_t) { return false; };
        services.window_rect = [] { return WindowRect{0, 0, 900, 540}; };
        PanelSettings settings;
        settings.saved = PanelChoices{};
        window = open_launcher_state(launcher_folder.path(), settings, {}, Clock::now(), services);
        window.installed = {"0.0.5-p3", "0.0.4-p17"};
        std::vector<Release> releases;
        for (int i = 0; i < 20; ++i)
            releases.push_back({fmt::format("0.0.{}-p{}", 25 - i, i), 150'000'000u + static_cast<std::uint64_t>(i),
                                std::string(64, 'a')});
        std::string text;
        while (text.size() < 64 * 1024) text += fmt::format("news line {} with some words in it\n", text.size());
        news.send(NewsReplyKinds::News{text});
        news.send(NewsReplyKinds::Releases{releases});
        account.send(AccountStateKinds::Online{7, "ana", "1500"});
        ui::install_fonts(context, std::nullopt);
    }

    void frame(Instant now) {
        context.begin_frame({}, 900, 540, 1.0f, 0.016f);
        benchmark::DoNotOptimize(
            launcher_frame(context, window, {now, seconds_between(window.start, now), false}, services));
        benchmark::DoNotOptimize(context.end_frame());
    }
};

void BM_LauncherFrameWhileTheRevealRuns(benchmark::State& state) {
    HeadlessLauncher launcher;
    for (int i = 0; i < 3; ++i) launcher.frame(Clock::now());  // fonts built, replies taken
    for (auto _ : state) {
        // Always 0.3 s into the reveal.
        const Instant now = Clock::now();
        launcher.window.reveal.start = now - std::chrono::milliseconds(300);
        launcher.frame(now);
    }
}
BENCHMARK(BM_LauncherFrameWhileTheRevealRuns)->Unit(benchmark::kMicrosecond);

// Ten seconds in, the news is still being revealed (900 characters a
// second), 9,000 characters of it scrambled in each frame.
void BM_LauncherFrameTenSecondsIn(benchmark::State& state) {
    HeadlessLauncher launcher;
    launcher.window.reveal.start = Clock::now() - std::chrono::seconds(10);
    for (int i = 0; i < 3; ++i) launcher.frame(Clock::now());
    for (auto _ : state) launcher.frame(Clock::now());
}
BENCHMARK(BM_LauncherFrameTenSecondsIn)->Unit(benchmark::kMicrosecond);

// Long after the reveal: every text as it is.
void BM_LauncherFrameSettled(benchmark::State& state) {
    HeadlessLauncher launcher;
    launcher.window.reveal.start = Clock::now() - std::chrono::seconds(600);
    for (int i = 0; i < 3; ++i) launcher.frame(Clock::now());
    for (auto _ : state) launcher.frame(Clock::now());
}
BENCHMARK(BM_LauncherFrameSettled)->Unit(benchmark::kMicrosecond);

void BM_VisibleWindowCheck(benchmark::State& state) {
    if (SDL_getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display: run under tools/run_with_xvfb");
        return;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    Result<Window> window = create_window(200, 100);
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    show_window(*window);
    const std::uint32_t own = current_process_id();
    // Until the server reports the window viewable.
    for (int tries = 0; tries < 2000 && !process_has_visible_window(own); ++tries) {
        pump_window_messages(*window);
        SDL_Delay(1);
    }
    if (!process_has_visible_window(own)) {
        state.SkipWithError("the window never showed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(process_has_visible_window(own));
}
BENCHMARK(BM_VisibleWindowCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varlo
