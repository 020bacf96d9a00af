#include "varlo-launcher/server_app/server_app_frame.hpp"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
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

// A child that records what the window asked of it.
class RecordingChild final : public ServerChild {
public:
    struct Calls {
        int starts = 0;
        int stops = 0;
        int updates = 0;
        int closes = 0;
        std::vector<std::string> lines;
        bool running = false;
    };
    explicit RecordingChild(Calls& calls) : calls_(calls) {}
    void start_server(ServerApp&, Instant) override { ++calls_.starts; }
    void stop_server(ServerApp&, Instant) override { ++calls_.stops; }
    void send_console_line(ServerApp&, std::string_view line) override { calls_.lines.emplace_back(line); }
    void update_server_process(ServerApp&, Instant) override { ++calls_.updates; }
    void close_server_process(ServerApp&) override { ++calls_.closes; }
    ServerChildView view() const override {
        ServerChildView shown;
        shown.running = calls_.running;
        return shown;
    }

private:
    Calls& calls_;
};

class ServerAppFrameTest : public ::testing::Test {
protected:
    ServerAppFrameTest() : driver_(1000, 680) {}

    // A version with its client and install record, and with its server
    // when asked.
    void install_version(bool with_server) {
        testing::write_file(launcher_ / "versions" / std::string(version) / "varlo", "client");
        testing::write_file(launcher_ / "versions" / std::string(version) / ".installed", "");
        if (with_server) testing::write_file(server_file(), "server");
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
                            listing_ = Channel<ServerInfoReply>();
                            return Receiver<ServerInfoReply>(listing_);
                        },
                        .download = [this](const std::filesystem::path& folder,
                                           const Release& release) -> Result<Receiver<DownloadResult>> {
                            EXPECT_EQ(folder, launcher_.path());
                            downloads_.push_back(release);
                            download_ = Channel<DownloadResult>();
                            return Receiver<DownloadResult>(download_);
                        },
                    },
                .child = std::make_unique<RecordingChild>(calls_),
            },
            driver_.now));
    }

    FrameEnd frame(bool close_requested = false) {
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
    RecordingChild::Calls calls_;
    std::unique_ptr<ServerApp> app_;
};

ServerInfo listing() { return parse_server_info("cvar net_port 27950 \"udp port\"\nmap square\nmap aggressor\n"); }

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
    ASSERT_EQ(listing_reads_, (std::vector<std::filesystem::path>{server_file()}));
    frame();
    EXPECT_TRUE(driver_.shows("reading the server's settings..."));
    EXPECT_EQ(cfg_inode(), 0u) << "nothing changed yet: nothing written";
    listing_.send(listing());
    frame();
    EXPECT_EQ(app_->settings.map, "square");
    EXPECT_EQ(read_whole_file(cfg_path()).value_or(""), std::string(serverapp_cfg_header) + "map \"square\"\n");
    EXPECT_TRUE(driver_.shows("port"));
    // Unchanged frames write nothing.
    const ino_t written = cfg_inode();
    frame();
    frame();
    EXPECT_EQ(cfg_inode(), written);
    app_->settings.changed["net_port"] = "27960";
    frame();
    const ino_t rewritten = cfg_inode();
    EXPECT_NE(rewritten, written);
    frame();
    EXPECT_EQ(cfg_inode(), rewritten);
    EXPECT_EQ(read_whole_file(cfg_path()).value_or(""),
              std::string(serverapp_cfg_header) + "net_port \"27960\"\nmap \"square\"\n");
}

TEST_F(ServerAppFrameTest, AMapReadBackStaysAndCapitalsAreLowered) {
    install_version(true);
    testing::write_file(cfg_path(), "map \"aggressor\"\nSV_HOSTNAME \"my server\"\nnet_port 1 2\n");
    open();
    EXPECT_EQ(app_->settings.map, "aggressor");
    EXPECT_EQ(app_->settings.changed, (std::map<std::string, std::string>{{"sv_hostname", "my server"}}));
    EXPECT_EQ(app_->saved_settings, app_->settings);
    listing_.send(listing());
    frame();
    EXPECT_EQ(app_->settings.map, "aggressor");
}

TEST_F(ServerAppFrameTest, AFailedWriteIsShownOnceAndNotRepeated) {
    install_version(true);
    testing::write_file(home_ / ".varlo", "a file where the folder goes");
    open();
    listing_.send(listing());
    frame();
    const MessageLine expected{"can't save " + cfg_path().string() + ": Not a directory", true};
    EXPECT_EQ(app_->status, expected);
    EXPECT_TRUE(driver_.shows("error: " + expected.text));
    app_->status = {};
    frame();
    EXPECT_EQ(app_->status, MessageLine{});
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
    install_version(true);
    open();
    struct Case {
        std::string_view typed;
        MessageLine status;
        int starts;
    };
    const Case cases[] = {
        {"help", {std::string(server_app_help), false}, 0},
        {"  ?  ", {std::string(server_app_help), false}, 0},
        {"START", {"unknown command \"START\" (type help)", true}, 0},
        {"stop now", {"unknown command \"stop now\" (type help)", true}, 0},
        {" start ", {}, 1},
    };
    for (const Case& c : cases) {
        app_->status = {};
        calls_.starts = 0;
        EXPECT_EQ(type_line(c.typed), FrameEnd::go_on) << c.typed;
        EXPECT_EQ(app_->status, c.status) << c.typed;
        EXPECT_EQ(calls_.starts, c.starts) << c.typed;
        EXPECT_EQ(app_->prompt_input, "");
    }
    EXPECT_EQ(apply_server_app_action(*app_, TypedLine{"exit"}, driver_.now), FrameEnd::close);
    EXPECT_EQ(type_line("quit"), FrameEnd::close);
}

TEST_F(ServerAppFrameTest, WhileAServerRunsLinesGoToItAndItIsUpdatedEachFrame) {
    install_version(true);
    open();
    calls_.running = true;
    frame();
    EXPECT_EQ(calls_.updates, 1);
    EXPECT_TRUE(driver_.shows("varlo-ds>"));
    EXPECT_EQ(type_line("  quit "), FrameEnd::go_on);
    EXPECT_EQ(calls_.lines, (std::vector<std::string>{"quit"}));
    EXPECT_EQ(apply_server_app_action(*app_, RestartServer{}, driver_.now), FrameEnd::go_on);
    EXPECT_TRUE(app_->restart_pending);
    EXPECT_EQ(calls_.stops, 1);
}

TEST_F(ServerAppFrameTest, ThisBuildsServerChildSaysItCannotStart) {
    install_version(true);
    open();
    app_->child = server_child_of_this_build();
    type_line("start");
    EXPECT_EQ(app_->status, (MessageLine{"starting the server is not in this build yet", true}));
    EXPECT_TRUE(driver_.shows("server>"));
}

TEST_F(ServerAppFrameTest, TheCloseBoxEndsTheWindow) {
    open();
    EXPECT_EQ(frame(true), FrameEnd::close);
}

TEST_F(ServerAppFrameTest, NewsRepliesAreTaken) {
    install_version(false);
    open();
    const std::vector<Release> releases{{"0.0.4-p17", 55'000'000, "ab"}};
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
    EXPECT_EQ(app_->status, (MessageLine{"downloading 0.0.4-p17 (123 mb)...", false}));
    apply_server_app_action(*app_, DownloadVersion{{"0.0.5-p1", 999'999, "cd"}}, driver_.now);
    EXPECT_EQ(downloads_, (std::vector<Release>{release}));
    EXPECT_EQ(download_announcement({"x", 999'999, ""}), "downloading x (1 mb)...");

    // It came without a server.
    download_.send(DownloadResult::Installed{std::string(version)});
    frame();
    EXPECT_EQ(app_->status,
              (MessageLine{"version 0.0.4-p17 on the varlo servers has no varlo-ds yet (made before it was added): "
                           "build it and install it with varlo-launcher --install <build folder>",
                           true}));
    EXPECT_TRUE(listing_reads_.empty());

    // A failure's own text.
    apply_server_app_action(*app_, DownloadVersion{release}, driver_.now);
    download_.send(DownloadResult::Failed{"can't download 0.0.4-p17: timed out"});
    frame();
    EXPECT_EQ(app_->status, (MessageLine{"can't download 0.0.4-p17: timed out", true}));

    // It brought the server: the listing is read.
    apply_server_app_action(*app_, DownloadVersion{release}, driver_.now);
    testing::write_file(server_file(), "server");
    download_.send(DownloadResult::Installed{std::string(version)});
    frame();
    EXPECT_EQ(app_->status, (MessageLine{"installed 0.0.4-p17 with its varlo-ds", false}));
    EXPECT_EQ(listing_reads_, (std::vector<std::filesystem::path>{server_file()}));
    EXPECT_EQ(downloads_.size(), 3u);
}

}  // namespace
}  // namespace varlo
