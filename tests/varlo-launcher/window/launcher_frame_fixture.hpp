#pragma once

// The launcher window's frames driven headless: its state opened over fake
// workers (channels the test answers on), a fake visible-window check and
// restart, real versions installed into a launcher folder of the test's,
// HOME a folder of the test's (panel.cfg lands there), frames on the UI
// driver's fake clock.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/ui_driver.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo-launcher/versions/version_staging.hpp"
#include "varlo-launcher/window/launcher_frame.hpp"

namespace varlo::testing {

class LauncherFrames : public ::testing::Test {
protected:
    LauncherFrames() : driver(900, 540) {
        env.set("HOME", home.path().string());
        env.unset("LOCALAPPDATA");
        services.spawn_account = [this] { return Result<Receiver<AccountState>>(Receiver(account)); };
        services.spawn_news = [this] {
            news.emplace_back();
            return Result<Receiver<NewsReply>>(Receiver(news.back()));
        };
        services.spawn_download = [this](const std::filesystem::path&, const Release& release) {
            downloads.push_back(release);
            download = Channel<DownloadResult>();
            return Result<Receiver<DownloadResult>>(Receiver(*download));
        };
        services.shows_window = [this](std::uint32_t pid) { return shown_pid && *shown_pid == pid; };
        services.window_rect = [] { return WindowRect{10, 20, 900, 540}; };
        services.make_shortcut = [this](const std::filesystem::path& file, LaunchTarget target) -> Result<std::string> {
            shortcuts.emplace_back(file, target);
            return std::string("varlo");
        };
        services.open_server_app = [this](const std::filesystem::path&) -> Status {
            ++server_apps;
            return {};
        };
        services.restart_updated = [this](const std::filesystem::path&, std::string_view version) {
            restarted_as = std::string(version);
        };
    }

    ~LauncherFrames() override {
        if (window && window->game_start) (void)window->game_start->process.kill();
    }

    // A version as an install leaves it: its client the given script (a
    // stub that ends at once when none), and a launcher when given.
    void install(const std::string& version, std::string client_script = "#!/bin/sh\nexit 0\n",
                 std::optional<std::string> launcher = std::nullopt) {
        const std::filesystem::path script = scripts.path() / ("client-" + version);
        write_file(script, client_script);
        std::filesystem::permissions(script, std::filesystem::perms(0755));
        Result<VersionStaging> staging = VersionStaging::begin(launcher_folder.path());
        ASSERT_TRUE(staging) << staging.error();
        ASSERT_TRUE(staging->add_copy("varlo", script));
        if (launcher) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(launcher->data());
            ASSERT_TRUE(staging->add_bytes("varlo-launcher", std::span(data, launcher->size())));
        }
        ASSERT_TRUE(staging->install_as(version));
    }

    void open(PanelSettings settings = {}, MessageLine start_line = {}) {
        window = open_launcher_state(launcher_folder.path(), std::move(settings), std::move(start_line), driver.now,
                                     services);
    }

    // One frame, the clock one step on.
    FrameEnd frame(bool close_requested = false) {
        FrameEnd end = FrameEnd::go_on;
        driver.frame([&](ui::UiContext& context, Instant now) {
            end =
                launcher_frame(context, *window, {now, seconds_between(window->start, now), close_requested}, services);
        });
        return end;
    }

    // Frames until the clock passes `seconds` since the start (each on the
    // driver's step); the frame that closed the window, if one did.
    std::optional<double> frames_until(double seconds) {
        while (seconds_between(window->start, driver.now) < seconds) {
            if (frame() == FrameEnd::close) return seconds_between(window->start, driver.now);
        }
        return std::nullopt;
    }

    // A line typed at the prompt and entered, once the prompt holds the
    // focus (asked for in one frame, it has it from the next).
    // Gives the frame that took the line.
    FrameEnd type_line(const std::string& line) {
        frame();
        frame();
        driver.type(line);
        frame();
        driver.press(ui::Key::Enter);
        return frame();
    }

    const ui::WidgetRecord* widget(std::string_view label) { return ui::find_widget(driver.context, label); }
    std::vector<const ui::WidgetRecord*> widgets(std::string_view label) {
        std::vector<const ui::WidgetRecord*> found;
        for (const ui::WidgetRecord& record : ui::frame_widgets(driver.context).widgets)
            if (record.label == label) found.push_back(&record);
        return found;
    }

    std::string panel_cfg() { return read_whole_file(home.path() / ".varlo/panel.cfg").value_or("<none>"); }

    TempFolder home;
    TempFolder launcher_folder;
    TempFolder scripts;
    ScopedEnv env;
    ui::testing::UiDriver driver;
    LauncherServices services;
    Channel<AccountState> account;
    std::vector<Channel<NewsReply>> news;
    std::optional<Channel<DownloadResult>> download;
    std::vector<Release> downloads;
    std::optional<std::uint32_t> shown_pid;
    std::vector<std::pair<std::filesystem::path, LaunchTarget>> shortcuts;
    int server_apps = 0;
    std::optional<std::string> restarted_as;
    std::optional<LauncherWindow> window;
};

}  // namespace varlo::testing
