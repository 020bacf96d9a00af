/*
 * Runs the server app's window frame by frame through a UI driver and checks its state, the text
 * it shows and the settings file it writes. The app gets its background work through spawners,
 * which here hand out receivers on the fixture's own channels: a test sends the reply a worker
 * would have sent, and the next frame takes it. Typed lines go through the prompt, while some
 * actions are applied directly. Files that the app should find at its start must be laid down
 * before open().
 */
#include "varlo-launcher/server_app/server_app_frame.hpp"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/wait_until.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/ui_driver.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo-launcher/server_app/server_app_screen.hpp"
#include "varlo-launcher/server_app/serverapp_cfg.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using ui::testing::UiDriver;

constexpr std::string_view version = "0.0.4-p17";

class ServerAppFrameTest : public ::testing::Test {
protected:
    ServerAppFrameTest() : driver_(1000, 680) {}
    ~ServerAppFrameTest() override {
        // Ends a server that is still running when a test stops early. The app is null in a test
        // that never called open().
        if (app_) close_server_process(app_->process);
    }

    // A version with its client and install record, and with its server
    // when asked.
    void install_version(bool with_server) {
        // In these tests a version is installed once it has its client and a .installed record,
        // even an empty one.
        testing::write_file(launcher_ / "versions" / std::string(version) / "varlo", "client");
        testing::write_file(launcher_ / "versions" / std::string(version) / ".installed", "");
        if (with_server) testing::write_file(server_file(), "server");
    }

    // A server that echoes its input and ends at "quit".
    void install_running_server() {
        // The plain server file comes first and the script then takes its place. The script must
        // also be made executable, or starting it would fail.
        install_version(true);
        testing::write_file(server_file(),
                            "#!/bin/sh\necho 'stub server up'\n"
                            "while read line; do echo \"] $line\"; [ \"$line\" = quit ] && exit 0; done\n");
        std::filesystem::permissions(server_file(), std::filesystem::perms(0755));
    }
    std::filesystem::path server_file() const { return launcher_ / "versions" / std::string(version) / "varlo-ds"; }
    std::filesystem::path cfg_path() const { return home_ / ".varlo" / "cfg" / "serverapp.cfg"; }

    void open() {
        app_ = std::make_unique<ServerApp>(open_server_app(
            {
                .launcher_folder = launcher_.path(),
                .panel = {},
                .cfg_path = cfg_path(),
                .spawners =
                    {
                        .news = [this]() -> Result<Receiver<NewsReply>> { return Receiver<NewsReply>(news_); },
                        .listing = [this](const std::filesystem::path& file) -> Result<Receiver<ServerInfoReply>> {
                            listing_reads_.push_back(file);
                            // Each request gets a new channel, so a listing has to be sent after
                            // the request it answers: one sent before open() would go to the
                            // channel replaced here.
                            listing_ = Channel<ServerInfoReply>();
                            return Receiver<ServerInfoReply>(listing_);
                        },
                        .download = [this](const std::filesystem::path& folder,
                                           const Release& release) -> Result<Receiver<DownloadResult>> {
                            EXPECT_EQ(folder, launcher_.path());
                            downloads_.push_back(release);
                            // As with the listing, a result must be sent after the action that
                            // starts the download. The news, in contrast, keep one channel for the
                            // whole test.
                            download_ = Channel<DownloadResult>();
                            return Receiver<DownloadResult>(download_);
                        },
                    },
            },
            driver_.now));
    }

    FrameEnd frame(bool close_requested = false) {
        // The frame runs inside the driver's callback, so its answer is carried out through this
        // variable.
        FrameEnd end = FrameEnd::go_on;
        driver_.frame([&](ui::UiContext& context, Instant now) {
            end = server_app_frame(context, *app_, {.now = now, .seconds = 0.0, .close_requested = close_requested});
        });
        return end;
    }

    // The prompt takes the focus in the frame after one without it.
    FrameEnd type_line(std::string_view line) {
        frame();
        frame();
        driver_.type(std::string(line));
        frame();
        driver_.press(ui::Key::Enter);
        const FrameEnd end = frame();
        if (end == FrameEnd::close) return end;
        return frame();
    }

    // The file's identity: every write replaces it by a new file.
    ino_t cfg_inode() const {
        struct stat facts {};
        // Zero stands for no file, which lets a test tell "never written" from "written again".
        if (::stat(cfg_path().c_str(), &facts) != 0) return 0;
        return facts.st_ino;
    }

    TempFolder launcher_;
    TempFolder home_;
    UiDriver driver_;
    Channel<NewsReply> news_;
    Channel<ServerInfoReply> listing_;
    Channel<DownloadResult> download_;
    std::vector<std::filesystem::path> listing_reads_;
    std::vector<Release> downloads_;
    // Declared last, so the app is destroyed before the channels, the driver and the folders it
    // was opened with.
    std::unique_ptr<ServerApp> app_;
};

// "square" comes first here though "aggressor" sorts before it, so picking "square" shows that the
// listing's own order counts.
ServerInfo listing() { return parse_server_info("cvar net_port 27950 \"udp port\"\nmap square\nmap aggressor\n"); }

// The info stays in its reading state as no listing was asked for, but the window must not claim
// that one is being read.
TEST_F(ServerAppFrameTest, WithoutAVersionNothingIsRead) {
    open();
    frame();
    EXPECT_FALSE(app_->version.has_value());
    EXPECT_TRUE(listing_reads_.empty());
    EXPECT_TRUE(std::holds_alternative<InfoReading>(app_->info));
    EXPECT_TRUE(driver_.shows("varlo server · no version installed"));
    EXPECT_TRUE(driver_.shows("stopped"));
    EXPECT_FALSE(driver_.shows("reading the server's settings..."));
}

// Versions compare by number and not as text: 0.0.10-p1 is newer than 0.0.4-p17, although "4"
// sorts after "1".
TEST_F(ServerAppFrameTest, TheVersionIsPanelCfgsPickWhenInstalledElseTheNewest) {
    for (std::string_view name : {"0.0.3-p2", "0.0.10-p1", "0.0.4-p17"}) {
        testing::write_file(launcher_ / "versions" / std::string(name) / "varlo", "client");
        testing::write_file(launcher_ / "versions" / std::string(name) / ".installed", "");
    }
    const auto version_for = [&](std::optional<std::string> picked) {
        PanelSettings panel;
        panel.picked_version = std::move(picked);
        // The news spawner fails on purpose, and opening still has to yield a version. The listing
        // spawner can stay empty because none of these versions holds a server to ask.
        return open_server_app({.launcher_folder = launcher_.path(), .panel = panel, .cfg_path = cfg_path(),
                                .spawners = {.news = [] { return Result<Receiver<NewsReply>>(failure("none")); },
                                             .listing = {},
                                             .download = {}}},
                               driver_.now)
            .version;
    };
    EXPECT_EQ(version_for("0.0.3-p2"), "0.0.3-p2");
    EXPECT_EQ(version_for("0.0.9-p1"), "0.0.10-p1");
    EXPECT_EQ(version_for(std::nullopt), "0.0.10-p1");
}

// The client alone is enough for the version to be shown, but without varlo-ds in its folder there
// is nothing to list settings.
TEST_F(ServerAppFrameTest, AVersionWithoutItsServerIsNotAsked) {
    install_version(false);
    open();
    frame();
    EXPECT_EQ(app_->version, std::string(version));
    EXPECT_TRUE(listing_reads_.empty());
    EXPECT_TRUE(driver_.shows("varlo server · version 0.0.4-p17"));
}

TEST_F(ServerAppFrameTest, TheFirstListedMapIsWrittenInTheFrameTheListingCame) {
    install_version(true);
    open();
    // The listing is requested while opening, before any frame has run.
    ASSERT_EQ(listing_reads_, (std::vector<std::filesystem::path>{server_file()}));
    frame();
    EXPECT_TRUE(driver_.shows("reading the server's settings..."));
    EXPECT_EQ(cfg_inode(), 0u) << "nothing changed yet: nothing written";
    listing_.send(listing());
    frame();
    // No map was set, so the first listed one is taken. That makes the settings differ from the
    // saved ones, and the same frame writes them.
    EXPECT_EQ(app_->settings.map, "square");
    EXPECT_EQ(testing::file_text(cfg_path()), std::string(serverapp_cfg_header) + "map \"square\"\n");
    EXPECT_TRUE(driver_.shows("port"));
    // Unchanged frames write nothing.
    const ino_t written = cfg_inode();
    frame();
    frame();
    EXPECT_EQ(cfg_inode(), written);
    // A changed setting is written once: the next frame replaces the file, and the one after it
    // leaves the file alone.
    app_->settings.changed["net_port"] = "27960";
    frame();
    const ino_t rewritten = cfg_inode();
    EXPECT_NE(rewritten, written);
    frame();
    EXPECT_EQ(cfg_inode(), rewritten);
    EXPECT_EQ(testing::file_text(cfg_path()),
              std::string(serverapp_cfg_header) + "net_port \"27960\"\nmap \"square\"\n");
}

TEST_F(ServerAppFrameTest, AMapReadBackStaysAndCapitalsAreLowered) {
    install_version(true);
    // Names are lowered on reading, so SV_HOSTNAME arrives as sv_hostname. The net_port line has
    // two values and is dropped.
    testing::write_file(cfg_path(), "map \"aggressor\"\nSV_HOSTNAME \"my server\"\nnet_port 1 2\n");
    open();
    EXPECT_EQ(app_->settings.map, "aggressor");
    EXPECT_EQ(app_->settings.changed, (std::map<std::string, std::string>{{"sv_hostname", "my server"}}));
    // What was just read counts as saved, so opening alone gives no reason to write the file
    // again.
    EXPECT_EQ(app_->saved_settings, app_->settings);
    listing_.send(listing());
    frame();
    EXPECT_EQ(app_->settings.map, "aggressor");
}

TEST_F(ServerAppFrameTest, AFailedWriteIsShownOnceAndNotRepeated) {
    install_version(true);
    // A plain file stands where the folder should be, so the settings file cannot be created below
    // it. The map taken from the listing is what makes the frame try to write.
    testing::write_file(home_ / ".varlo", "a file where the folder goes");
    open();
    listing_.send(listing());
    frame();
    const MessageLine expected{"can't save " + cfg_path().string() + ": Not a directory", true};
    EXPECT_EQ(app_->process.status, expected);
    EXPECT_TRUE(driver_.shows("error: " + expected.text));
    // Clearing the status shows whether the error comes back. It does not, because the same
    // settings are not tried again in the next frame.
    app_->process.status = {};
    frame();
    EXPECT_EQ(app_->process.status, MessageLine{});
}

TEST_F(ServerAppFrameTest, AFailedListingIsShown) {
    install_version(true);
    open();
    listing_.send(failure("varlo-ds listed no settings (is this version too old?)"));
    frame();
    frame();
    EXPECT_TRUE(driver_.shows("can't read the server's settings: varlo-ds listed no settings (is this version too old?)"));
    EXPECT_FALSE(driver_.shows("port"));
}

TEST_F(ServerAppFrameTest, LinesTypedWithoutAServer) {
    // A server file that cannot run: a start shows in its failure.
    install_version(true);
    open();
    // The server file has no execute bit, and without one even root cannot run it.
    const MessageLine start_failed{"can't start " + server_file().string() + ": Permission denied", true};
    struct Case {
        std::string_view typed;
        MessageLine status;
    };
    // Blanks around a line are dropped and the rest must match a command as a whole and in exact
    // case: "  ?  " is help, while "START" and "stop now" are unknown.
    const Case cases[] = {
        {"help", {std::string(server_help_text), false}},
        {"  ?  ", {std::string(server_help_text), false}},
        {"START", {"unknown command \"START\" (type help)", true}},
        {"stop now", {"unknown command \"stop now\" (type help)", true}},
        {" start ", start_failed},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a status left by the line before cannot pass for this one's.
        app_->process.status = {};
        EXPECT_EQ(type_line(c.typed), FrameEnd::go_on) << c.typed;
        EXPECT_EQ(app_->process.status, c.status) << c.typed;
        EXPECT_EQ(app_->prompt_input, "");
    }
    // With no server running, "exit" and "quit" both close the window.
    EXPECT_EQ(apply_server_app_action(*app_, TypedLine{"exit"}, driver_.now), FrameEnd::close);
    EXPECT_EQ(type_line("quit"), FrameEnd::close);
}

// The same word means two things: while the server runs, a typed "quit" is passed on to it, and
// once it has ended "quit" closes the window. The prompt tells which holds, "varlo-ds>" or
// "server>".
TEST_F(ServerAppFrameTest, StartedFromThePromptAndStoppedThroughIt) {
    install_running_server();
    open();
    listing_.send(listing());
    frame();
    EXPECT_EQ(type_line("start"), FrameEnd::go_on);
    ASSERT_TRUE(app_->process.child.has_value());
    EXPECT_EQ(app_->process.status, (MessageLine{"server starting", false}));
    // The settings were written before the start.
    EXPECT_EQ(testing::file_text(cfg_path()), std::string(serverapp_cfg_header) + "map \"square\"\n");
    EXPECT_TRUE(driver_.shows("varlo-ds>"));
    // "quit" goes to the server, which ends; the window stays.
    EXPECT_EQ(type_line("  quit "), FrameEnd::go_on);
    // The end of the server is noticed by a frame, so the wait has to keep running frames.
    EXPECT_TRUE(test::wait_until([&] {
        frame();
        return !app_->process.child.has_value();
    }));
    EXPECT_EQ(app_->process.status, (MessageLine{"server stopped", false}));
    const std::vector<std::string> log(app_->process.log.begin(), app_->process.log.end());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "server stopped (exit code: 0)");
    // The stub echoes each line behind "] ", so this entry shows that "quit" arrived there without
    // the blanks typed around it.
    EXPECT_NE(std::find(log.begin(), log.end(), "] quit"), log.end());
    frame();
    EXPECT_TRUE(driver_.shows("server>"));
    EXPECT_EQ(type_line("quit"), FrameEnd::close);
}

TEST_F(ServerAppFrameTest, TheCloseBoxEndsTheWindow) {
    open();
    EXPECT_EQ(frame(true), FrameEnd::close);
}

TEST_F(ServerAppFrameTest, NewsRepliesAreTaken) {
    install_version(false);
    open();
    const std::vector<Release> releases{{"0.0.4-p17", 55'000'000, "ab"}};
    // Both replies wait in the channel, and one frame has to take them all: the releases come
    // second and are checked after a single frame.
    news_.send(NewsReply::News{"hello"});
    news_.send(NewsReply::Releases{releases});
    frame();
    EXPECT_EQ(app_->releases, releases);
    EXPECT_FALSE(app_->servers_unreachable);
    news_.send(NewsReply::BackendUnreachable{});
    frame();
    EXPECT_TRUE(app_->servers_unreachable);
}

TEST_F(ServerAppFrameTest, ADownloadIsAnnouncedAndASecondOneIgnored) {
    install_version(false);
    open();
    const Release release{std::string(version), 123'456'789, "ab"};
    apply_server_app_action(*app_, DownloadVersion{release}, driver_.now);
    EXPECT_EQ(app_->process.status, (MessageLine{"downloading 0.0.4-p17 (123 mb)...", false}));
    // Ignored because the first download has not ended; the recorded requests still hold only that
    // one.
    apply_server_app_action(*app_, DownloadVersion{{"0.0.5-p1", 999'999, "cd"}}, driver_.now);
    EXPECT_EQ(downloads_, (std::vector<Release>{release}));
    // Sizes are shown in millions of bytes: 123,456,789 gives 123, and 999,999 gives 1 rather than
    // 0.
    EXPECT_EQ(download_announcement({"x", 999'999, ""}), "downloading x (1 mb)...");

    // It came without a server.
    download_.send(DownloadResult::Installed{std::string(version)});
    frame();
    EXPECT_EQ(app_->process.status,
              (MessageLine{"version 0.0.4-p17 on the varlo servers has no varlo-ds yet (made before it was added): "
                           "build it and install it with varlo-launcher --install <build folder>",
                           true}));
    // Installing a version without a server must not start a listing.
    EXPECT_TRUE(listing_reads_.empty());

    // A failure's own text.
    apply_server_app_action(*app_, DownloadVersion{release}, driver_.now);
    download_.send(DownloadResult::Failed{"can't download 0.0.4-p17: timed out"});
    frame();
    EXPECT_EQ(app_->process.status, (MessageLine{"can't download 0.0.4-p17: timed out", true}));

    // It brought the server: the listing is read.
    apply_server_app_action(*app_, DownloadVersion{release}, driver_.now);
    // The server has to be in place before the result is sent, since the frame that takes the
    // result looks for it.
    testing::write_file(server_file(), "server");
    download_.send(DownloadResult::Installed{std::string(version)});
    frame();
    EXPECT_EQ(app_->process.status, (MessageLine{"installed 0.0.4-p17 with its varlo-ds", false}));
    EXPECT_EQ(listing_reads_, (std::vector<std::filesystem::path>{server_file()}));
    // The first, the failed and the last download; the ignored one never reached the spawner.
    EXPECT_EQ(downloads_.size(), 3u);
}

}  // namespace
}  // namespace varlo
