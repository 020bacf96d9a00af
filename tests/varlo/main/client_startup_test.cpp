/*
 * Starts the client inside a test harness and checks what start-up leaves behind: console lines,
 * files in the data folder, uploaded meshes, models, queued commands, server lists and cvar
 * values. A test prepares its harness first, by writing data files or making the display or audio
 * refuse, because the checks are about what start-up makes of them. It then calls started() for a
 * client pointer, or start() when it wants the error text. The harness is declared before the
 * client, so it outlives the client and can still be asked about it after release.
 */
#include "varlo/main/client_startup.hpp"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "common/cvar.hpp"
#include "platform/file_io.hpp"
#include "server/sim/game_state.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "tests/varlo/players/model_folders.hpp"
#include "ui/builtin_font.hpp"
#include "varlo/main/data_folder_setup.hpp"

namespace varlo {
namespace {

using testing::ClientHarness;
using testing::console_lines;

// Compares whole lines, so a line that merely begins with the text does not count.
bool has_line(const ClientApp& app, std::string_view line) {
    const std::vector<std::string> lines = console_lines(app);
    return std::ranges::find(lines, line) != lines.end();
}

TEST(ClientStartup, FirstLineIsTheVersion) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(console_lines(*app).front(), "varlo 0.0.4-p17");
}

TEST(ClientStartup, MakesTheDataFolderAndItsBuiltinFiles) {
    ClientHarness harness;
    // The client is a temporary and is gone once this statement ends, so the checks below look at
    // files on disk and not at a running client.
    ASSERT_NE(harness.started(), nullptr);
    for (std::string_view folder : data_sub_folders()) {
        EXPECT_TRUE(std::filesystem::is_directory(harness.data_folder() / folder)) << folder;
    }
    // The loop above follows the list itself and would not notice a folder dropped from it; the
    // fixed count does.
    EXPECT_EQ(data_sub_folders().size(), 10u);
    Result<std::string> png = read_whole_file(harness.data_folder() / "shadows/square.png");
    ASSERT_TRUE(png.has_value()) << png.error();
    EXPECT_EQ(png->size(), 226u);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument asks for four bytes per pixel whatever the file holds, while channels
    // receives the file's own count. So the check for 4 channels shows that the png itself carries
    // alpha.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png->data()),
                                            static_cast<int>(png->size()), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(channels, 4);
    // Wrong pixels are counted, so a bad image gives one failure instead of up to 4096. A right
    // pixel is black with alpha 200. Pixel i starts at byte i * 4: i = 65, the second pixel of the
    // second row, is at byte 260.
    int wrong = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        const stbi_uc* p = pixels + i * 4;
        if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 200) ++wrong;
    }
    stbi_image_free(pixels);
    EXPECT_EQ(wrong, 0);

    Result<std::string> licence = read_whole_file(harness.data_folder() / "fonts/ibm-plex-mono-license.txt");
    ASSERT_TRUE(licence.has_value()) << licence.error();
    EXPECT_EQ(licence->size(), 4456u);
    EXPECT_EQ(std::count(licence->begin(), licence->end(), '\n'), 93);
    // Shows that the first line break is a carriage return plus newline. With plain newlines the
    // right side would be npos + 1, which wraps to 0 and does not match a newline further in.
    EXPECT_EQ(licence->find("\n"), licence->find("\r\n") + 1);
    EXPECT_EQ(*licence, ui::builtin_font_licence_text());
}

// Both files exist before start-up and hold neither a png nor the licence, so a file already there
// is kept even when its content is not what start-up would write.
TEST(ClientStartup, LeavesAnEditedBuiltinFileAlone) {
    ClientHarness harness;
    harness.write_data_file("shadows/square.png", "my own shadow");
    harness.write_data_file("fonts/ibm-plex-mono-license.txt", "my own notes");
    ASSERT_NE(harness.started(), nullptr);
    EXPECT_EQ(read_whole_file(harness.data_folder() / "shadows/square.png").value(), "my own shadow");
    EXPECT_EQ(read_whole_file(harness.data_folder() / "fonts/ibm-plex-mono-license.txt").value(), "my own notes");
}

// The failure text comes back unchanged, as "create the window: no display". Each round has a new
// harness, since the window's failure would otherwise still be set in the renderer's round.
TEST(ClientStartup, AFailingWindowOrRendererIsFatal) {
    for (const char* part : {"window", "renderer"}) {
        ClientHarness harness;
        harness.display.failures[part] = std::string("create the ") + part + ": no display";
        Result<std::unique_ptr<ClientApp>> app = harness.start();
        ASSERT_FALSE(app.has_value());
        EXPECT_EQ(app.error(), std::string("create the ") + part + ": no display");
    }
}

// Unlike the window's error, this one gains a prefix on its way out: "out of memory" becomes
// "upload the world: out of memory".
TEST(ClientStartup, AFailingWorldUploadIsFatal) {
    ClientHarness harness;
    harness.display.failures["upload"] = "out of memory";
    Result<std::unique_ptr<ClientApp>> app = harness.start();
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error(), "upload the world: out of memory");
}

TEST(ClientStartup, UploadsTheSquareWorld) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    // Has to be an ASSERT, because the next line reads element 0, which an empty list does not
    // have.
    ASSERT_EQ(harness.display.uploaded_meshes.size(), 1u);
    EXPECT_GT(harness.display.uploaded_meshes[0], 0u);
    EXPECT_EQ(app->known_maps, std::vector<std::string>{"square"});
}

// Both modes are refused here; the next test refuses one and still gets an output. Having no sound
// is reported in the console but does not stop start-up.
TEST(ClientStartup, RunsWithoutSoundWhenTheDeviceFails) {
    ClientHarness harness;
    harness.audio->refuse_low_latency = true;
    harness.audio->refuse_standard = true;
    harness.audio->refusal_text = "no such device";
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->audio_output.has_value());
    const std::vector<std::string> lines = console_lines(*app);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) { return line.starts_with("no sound: "); }));
}

// With low latency refused, start-up falls back to standard mode. At 48000 hz the 10.0 ms period
// is 480 frames and the 20.0 ms buffer 960.
TEST(ClientStartup, KeepsTheSoundOutputWhenItStartsAndSaysWhichDeviceItOpened) {
    ClientHarness harness;
    harness.audio->refuse_low_latency = true;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->audio_output.has_value());
    const std::vector<std::string> lines = console_lines(*app);
    EXPECT_EQ(std::ranges::count(lines, "sound: 48000 hz, 2 channels, standard mode, period 10.0 ms, buffer 20.0 ms"), 1);
}

// The default models come from the data folder (or the game files): here
// "keel" without a bright skin, no "santa", and both weapons.
TEST(ClientStartup, ReportsEachDefaultModel) {
    ClientHarness harness;
    testing::write_player_folder(harness.data_folder(), {.name = "keel"});
    testing::write_weapon_folder(harness.data_folder(), "gauntlet", false, false);
    testing::write_weapon_folder(harness.data_folder(), "lightning", false, true);
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    const std::vector<std::string> lines = console_lines(*app);
    // Counts matches instead of looking for one, so a model reported twice fails too.
    auto line_starting = [&](std::string_view prefix) {
        return std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(prefix); });
    };
    EXPECT_EQ(line_starting("player model keel loaded ("), 1);
    EXPECT_EQ(line_starting("player model keel: no bright skin ("), 1);
    EXPECT_EQ(line_starting("player model santa: "), 1);
    // santa has a console line but no entry here: a missing model is reported and left out of the
    // list.
    ASSERT_EQ(app->player_models.size(), 1u);
    EXPECT_EQ(app->player_models[0].name, "keel");
    EXPECT_EQ(app->player_models[0].bright, nullptr);
    EXPECT_TRUE(app->knife_model.has_value());
    EXPECT_TRUE(app->lightning_model.has_value());
    EXPECT_GT(harness.display.textures_made, 0u) << "their textures went to the renderer";
}

// No model folder is written, and that is no error: start-up still returns a client.
TEST(ClientStartup, RunsOnWithoutAnyModel) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->player_models.empty());
    EXPECT_FALSE(app->knife_model.has_value());
    EXPECT_FALSE(app->lightning_model.has_value());
}

TEST(ClientStartup, PutsTheLocalPlayerInSlotZeroFacingItsSpawn) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    const Player* local = player(*app->game, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(app->view_pitch, 0.0f);
    const auto& spawns = app->game->world.spawns;
    // The player may start at any of the world's spawns, so the yaw is compared with each. Exact
    // equality means the view takes the spawn's yaw over unrounded.
    EXPECT_TRUE(std::ranges::any_of(spawns, [&](const Spawn& spawn) { return spawn.yaw == app->view_yaw; }));
    EXPECT_TRUE(app->local_game_running) << "shown first without --menu";
    EXPECT_TRUE(app->show_game_first);
}

// config.cfg comes first, then autoexec.cfg, then the + commands of the command line. Commands
// wait in the queue in that order, while timescale 0.5 is applied during start-up and leaves no
// entry. Among the arguments, "last" belongs to +replays and -console begins an option of its own.
TEST(ClientStartup, QueuesConfigsThenTheCommandLine) {
    ClientHarness harness;
    harness.write_data_file("cfg/config.cfg", "replays; timescale 0.5\n");
    harness.write_data_file("cfg/autoexec.cfg", "replays first\n");
    std::unique_ptr<ClientApp> app = harness.started({"--menu", "+replays", "last", "-console"});
    ASSERT_NE(app, nullptr);
    std::vector<std::string> queued;
    for (const GameCommand& command : app->commands) {
        queued.push_back(command.name + (command.args.empty() ? "" : " " + command.args[0]));
    }
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(queued, (std::vector<std::string>{"replays", "replays first", "replays last"}));
    EXPECT_EQ(app->console[app->cvars.timescale].value, "0.5") << "settings take effect at once";
    EXPECT_EQ(app->launch.command_text, "replays last");
    EXPECT_TRUE(app->launch.console_open);
    EXPECT_TRUE(app->console_keys.open);
}

TEST(ClientStartup, TitleFollowsTheReplaysCommand) {
    struct Case {
        const char* autoexec;
        std::vector<std::string> arguments;
        bool replays;
        bool game_first;
    };
    for (const Case& c :
         {Case{"replays\n", {}, true, false}, Case{"", {}, false, true}, Case{"", {"--menu"}, false, false}}) {
        ClientHarness harness;
        harness.write_data_file("cfg/autoexec.cfg", c.autoexec);
        std::unique_ptr<ClientApp> app = harness.started(c.arguments);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->replays_mode, c.replays) << c.autoexec;
        EXPECT_EQ(app->window_title, c.replays ? "varlo replays" : "varlo");
        EXPECT_EQ(app->show_game_first, c.game_first);
    }
}

TEST(ClientStartup, AsksTheAccountThreadToCheckTheSession) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started({"+set", "cl_backend", "https://example.test/"});
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(harness.account_requests.has_value());
    // try_receive takes the request out, so the second call below finding none shows that start-up
    // sent just one.
    std::optional<AccountTask> first = harness.account_requests->try_receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->request, AccountRequest(AccountRequest::CheckSession{}));
    // The slash at the end of the cl_backend value is dropped.
    EXPECT_EQ(first->base, "https://example.test");
    EXPECT_FALSE(harness.account_requests->try_receive().has_value());
    app.reset();
    EXPECT_TRUE(harness.account_requests->closed()) << "releasing the client ends the account thread";
}

TEST(ClientStartup, ReadsTheServerListsAndOpensTheQuerySocket) {
    ClientHarness harness;
    // The carriage return and the outer spaces are trimmed, the empty line and the one that does
    // not parse are skipped, a repeated address is kept twice, and the last line counts without a
    // newline.
    harness.write_data_file("favourites.txt", "192.0.2.1:27950\r\nnot an address\n\n  [::1]:27951  \n192.0.2.1:27950");
    harness.write_data_file("history.txt", "198.51.100.2:1\n");
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    std::array<uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    EXPECT_EQ(app->browser.favourites, (std::vector<SocketAddress>{SocketAddress::ipv4({192, 0, 2, 1}, 27950),
                                                                   SocketAddress::ipv6(loopback6, 27951),
                                                                   SocketAddress::ipv4({192, 0, 2, 1}, 27950)}));
    EXPECT_EQ(app->browser.history, std::vector<SocketAddress>{SocketAddress::ipv4({198, 51, 100, 2}, 1)});
    EXPECT_TRUE(app->browser.query_socket.has_value());
    EXPECT_EQ(app->browser.query_counter, harness.process_id);
}

// The bytes ff fe are not valid utf-8 and spoil the whole file: even the good address before them
// is not kept.
TEST(ClientStartup, AServerListThatIsNotTextGivesNone) {
    ClientHarness harness;
    harness.write_data_file("favourites.txt", "192.0.2.1:27950\n\xff\xfe\n");
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->browser.favourites.empty());
}

// The classic folder's archives come after the data folder, the greatest
// name first; what is not a zip is left out silently.
TEST(ClientStartup, SearchesTheClassicArchivesGreatestNameFirst) {
    ClientHarness harness;
    const std::filesystem::path classic = harness.home / "classic";
    const std::filesystem::path baseq3 = classic / "baseq3";
    using testing::write_pk3;
    // The search goes zz, pak01, pak00. So a.txt comes from zz, although stored there as A.txt,
    // because case is ignored, and only00.txt is found in the last archive.
    write_pk3(baseq3 / "pak00.pk3", {{"a.txt", "pak00"}, {"only00.txt", "00"}});
    write_pk3(baseq3 / "pak01.pk3", {{"a.txt", "pak01"}, {"B.TXT", "first"}, {"b.txt", "second"}});
    write_pk3(baseq3 / "zz.pk3", {{"A.txt", "zz"}});
    // Neither this file nor the folder named like an archive is counted, hence the 3 packages
    // below.
    testing::write_file(baseq3 / "broken.PK3", "not a zip");
    std::filesystem::create_directories(baseq3 / "x.pk3");
    harness.write_data_file("qlpath.txt", classic.string());
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(has_line(*app, "quake live found: " + classic.string() + " (3 packages)"));
    auto text = [&](std::string_view path) {
        std::optional<std::vector<uint8_t>> bytes = read_game_file(app->game_files, path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
    };
    EXPECT_EQ(text("a.txt"), "zz");
    EXPECT_EQ(text("b.txt"), "second") << "the later of two equal names wins";
    EXPECT_EQ(text("only00.txt"), "00");
    // Written after start-up and still found, so the data folder is looked into when a file is
    // read.
    harness.write_data_file("a.txt", "data folder");
    EXPECT_EQ(text("a.txt"), "data folder") << "the data folder comes first";
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

using testing::ClientHarness;

// Throws for an unknown name, which fails the test. The reference points into the app's console,
// so the app must outlive it.
const Cvar& cvar_named(const ClientApp& app, std::string_view name) {
    std::optional<CvarHandle> handle = find_cvar(app.console, name);
    if (!handle) throw std::runtime_error("no cvar " + std::string(name));
    return app.console[*handle];
}

// The practice values are set before the configs, so a config may change
// them again; a config's setting never changes a default.
TEST(ClientStartup, PracticeValuesComeBeforeTheConfigs) {
    ClientHarness harness;
    harness.write_data_file("cfg/config.cfg", "cl_menubeam 0\ng_range_lg 1000\n");
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    // The config does not mention g_damage_lg, so the practice value 3 stands over the default 8,
    // while g_range_lg goes from practice 768 to the config's 1000.
    EXPECT_EQ(cvar_named(*app, "g_damage_lg").value, "3");
    EXPECT_EQ(cvar_named(*app, "g_damage_lg").default_value, "8");
    EXPECT_EQ(cvar_named(*app, "g_range_lg").value, "1000");
    EXPECT_EQ(cvar_named(*app, "cl_menubeam").value, "0");
    EXPECT_EQ(cvar_named(*app, "cl_menubeam").default_value, "1");
    EXPECT_EQ(app->console.cvars.size(), 274u);
}

}  // namespace
}  // namespace varlo
