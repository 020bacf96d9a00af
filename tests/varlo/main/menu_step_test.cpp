// The frame's hand-off to the menus on the harness: the UI font that
// follows cg_font, the menu frame's references, the sounds of pointing at
// and clicking widgets, a join request, the header lines and the console's
// per-frame work after the game's input.

#include "varlo/ui_step/menu_step.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "tests/support/font_fixtures.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "ui/embedded_font_files.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"
#include "varlo/ui_step/input_routing.hpp"
#include "varlo/menu/overlays.hpp"
#include "varlo/menu/replay_viewer.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;

// The name has to be one the console already knows, because the lookup's result is dereferenced
// without a test.
void set(ClientApp& app, std::string_view name, std::string_view value) {
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

// One started client together with all it needs to run frames one at a time. A test changes the
// client through app, calls frame() and then reads what that frame left behind in the client, on
// its console or in seen.
struct Menus {
    // The connect and say commands get handlers that only note the command, so no test here opens
    // a connection through them. The handlers keep this object's address, so a Menus must stay
    // where it was built.
    explicit Menus(std::vector<std::string> arguments = {}) : app(harness.started(std::move(arguments))) {
        for (const char* name : {"connect", "say"}) {
            handlers[name] = [this](ClientApp&, const GameCommand& command) { seen.push_back(command); };
        }
    }
    // Queues one frame's input, runs exactly that frame and only then moves the clock on by 16 ms,
    // so clock.now() read before a call is the time the frame itself sees. A failed ASSERT leaves
    // only this function: the test goes on, with the clock not advanced.
    void frame(WindowState input = {}) {
        harness.display.input.push_back(std::move(input));
        Result<FrameEnd> end = run_frame(*app, handlers);
        ASSERT_TRUE(end.has_value()) << end.error();
        harness.clock.advance(16ms);
    }
    // Counts over all the console's lines, so a message printed again later adds to the count
    // instead of replacing it. The text may stand anywhere in a line.
    std::size_t lines_with(std::string_view text) const {
        const std::vector<std::string> lines = console_lines(*app);
        return static_cast<std::size_t>(std::ranges::count_if(
            lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::filesystem::path fonts() const { return harness.data_folder() / "fonts"; }
    // Makes the folder first, since opening a file in a missing folder fails without a word.
    // Binary mode keeps the font's bytes as they are on platforms that translate line ends.
    void write_font(const std::string& name, std::string_view bytes) const {
        std::filesystem::create_directories(fonts());
        std::ofstream(fonts() / name, std::ios::binary) << bytes;
    }
    // A user's font is entered under "custom " and its file name, so x.ttf is looked for as
    // "custom x.ttf". The built-in fonts can't be mistaken for it.
    bool user_font_installed(const std::string& name) const {
        const ui::FontDefinitions& fonts = app->ui->fonts();
        return fonts.font_data.contains("custom " + name);
    }

    // Declared before app because the constructor starts the client from it. Members are destroyed
    // in reverse order, so the client also goes before the harness.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
    // The commands in the order their handlers got them. Nothing clears the list, so a test
    // compares everything since its start.
    std::vector<GameCommand> seen;
};

// A view of the embedded bytes without a copy. The span is a local, but the view points at the
// data behind it, not at the span.
std::string_view plex_bytes() {
    const std::span<const unsigned char> bytes = ui::embedded::plex_mono_regular_file();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(MenuStep, TheFontIsLoadedOncePerTrimmedChange) {
    Menus menus;
    menus.write_font("x.ttf", plex_bytes());
    set(*menus.app, "cg_font", " x.ttf ");
    // The spaces around the name are trimmed before the file is looked for and before the font
    // gets its key.
    menus.frame();
    EXPECT_TRUE(menus.user_font_installed("x.ttf"));
    // Without the file a second load would fail: only a load would notice.
    std::filesystem::remove(menus.fonts() / "x.ttf");
    set(*menus.app, "cg_font", "x.ttf");
    // The cvar's text did change, from " x.ttf " to "x.ttf", but trimmed it is the same name. Two
    // frames show that neither the one after the change nor a later one reads the file again.
    menus.frame();
    menus.frame();
    EXPECT_EQ(menus.lines_with("can't read the font"), 0u);
    EXPECT_TRUE(menus.user_font_installed("x.ttf"));
}

TEST(MenuStep, TheFirstFrameInstallsTheFontAConfigNamed) {
    Menus menus;
    menus.write_font("x.ttf", plex_bytes());
    set(*menus.app, "cg_font", "x.ttf");
    // Setting the cvar installs nothing by itself: the font comes with the next frame.
    EXPECT_FALSE(menus.user_font_installed("x.ttf"));
    menus.frame();
    EXPECT_TRUE(menus.user_font_installed("x.ttf"));
    set(*menus.app, "cg_font", "");
    // An empty value counts as a change too, and takes the user's font out again.
    menus.frame();
    EXPECT_FALSE(menus.user_font_installed("x.ttf"));
}

TEST(MenuStep, AnOpenTypeFontWithCffOutlinesIsAccepted) {
    Menus menus;
    // Without the file the rest would test nothing, so a failure to make it ends the test here.
    ASSERT_TRUE(testing::make_cff_font(menus.fonts() / "x.otf"));
    std::ifstream file(menus.fonts() / "x.otf", std::ios::binary);
    std::string signature(4, '\0');
    file.read(signature.data(), 4);
    // An OpenType file with CFF outlines starts with the tag OTTO, which sets it apart from one
    // with TrueType outlines. A short read would leave zero bytes in the string and fail here.
    ASSERT_EQ(signature, "OTTO");
    set(*menus.app, "cg_font", "x.otf");
    menus.frame();
    EXPECT_TRUE(menus.user_font_installed("x.otf"));
    // Any complaint about the font would name the file, so no line with its name means no
    // complaint.
    EXPECT_EQ(menus.lines_with("x.otf"), 0u);
}

TEST(MenuStep, AFontProblemIsPrintedOncePerChange) {
    Menus menus;
    // The ending and the first four bytes both say WOFF, so this file doesn't show which of the
    // two gets it refused.
    menus.write_font("x.woff", std::string("wOFF") + std::string(64, '\0'));
    set(*menus.app, "cg_font", "x.woff");
    menus.frame();
    menus.frame();
    // Two frames ran with the same value and there is one line: the refused name is remembered as
    // well, and isn't tried again in each frame.
    EXPECT_EQ(menus.lines_with("x.woff isn't a font file (.ttf / .otf): using ibm plex mono"), 1u);

    set(*menus.app, "cg_font", "missing.ttf");
    menus.frame();
    menus.frame();
    // The reason between the path and the fallback differs from system to system, so only the
    // line's two ends are compared.
    const std::string prefix = "can't read the font " + (menus.fonts() / "missing.ttf").string() + ": ";
    EXPECT_EQ(menus.lines_with(prefix), 1u);
    const std::vector<std::string> lines = console_lines(*menus.app);
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
        return line.starts_with(prefix) && line.ends_with(": using ibm plex mono");
    }));
    EXPECT_FALSE(menus.user_font_installed("missing.ttf"));

    set(*menus.app, "cg_font", "x.woff");
    menus.frame();
    // The count covers the whole console: one line from the first time and one from now. Going
    // back to x.woff after missing.ttf is a change, although that name was refused before.
    EXPECT_EQ(menus.lines_with("x.woff isn't a font file"), 2u) << "a new change prints again";
}

// Three buttons side by side in a window at the top left.
void three_buttons(ui::UiContext&, MenuFrame&, MenuParts&, Instant) {
    // Place and size are fixed because the tests point at the buttons by coordinates.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 100));
    ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoDecoration);
    for (const char* label : {"one", "two", "three"}) {
        // Each button is 100 wide with a gap of 20, so neighbours start 120 apart. That is why the
        // pointer goes from 50 to 170 to 290, landing on the same spot of each.
        ImGui::Button(label, ImVec2(100, 40));
        ImGui::SameLine(0, 20);
    }
    ImGui::End();
}

// Only the cursor is filled in. The buttons field carries changes, not states, so a frame given
// just this input leaves a pressed button pressed.
WindowState pointer_at(std::int32_t x, std::int32_t y) {
    WindowState input;
    input.cursor = std::pair{x, y};
    return input;
}

// The slots are those of the latest frame only, so a test has to read them after each frame it
// cares about.
std::size_t sounds(const ClientApp& app, std::string_view slot) {
    return static_cast<std::size_t>(std::ranges::count(app.ui_paint.sound_slots, slot));
}

TEST(MenuStep, PointingAtEachNewButtonSoundsOnceAndAClickSounds) {
    Menus menus({"--menu"});
    menus.app->menu_frame = three_buttons;
    // The pointer starts below the window, which is 100 high, and the window exists for two frames
    // before anything is pointed at. Dear ImGui finds the window under the pointer among those it
    // already knows from earlier frames.
    menus.frame(pointer_at(300, 300));
    menus.frame(pointer_at(300, 300));
    std::size_t pointed = 0;
    // One frame for each button, its sounds added up at once because the next frame replaces the
    // list. A total of 3 means one sound for each newly pointed button.
    for (const std::int32_t x : {50, 170, 290}) {
        menus.frame(pointer_at(x, 25));
        pointed += sounds(*menus.app, "point at");
    }
    EXPECT_EQ(pointed, 3u);
    for (int frame = 0; frame < 3; ++frame) {
        // One pixel away from the last position but still on the third button: a new button makes
        // the sound, not a moving pointer.
        menus.frame(pointer_at(291, 26));
        EXPECT_EQ(sounds(*menus.app, "point at"), 0u) << "resting on the button";
    }
    // At 390 the pointer is to the right of the third button but still inside the window, which is
    // 400 wide.
    menus.frame(pointer_at(390, 25));
    EXPECT_EQ(sounds(*menus.app, "point at"), 0u) << "between buttons nothing is pointed at";
    menus.frame(pointer_at(290, 25));
    EXPECT_EQ(sounds(*menus.app, "point at"), 1u) << "back on it after leaving";

    // The click sounds when it is finished, as the button acts: let go over
    // the button it went down on.
    WindowState click = pointer_at(290, 25);
    // Button 0 goes down; in Dear ImGui that is the left one.
    click.buttons = {{0, true}};
    menus.frame(click);
    EXPECT_EQ(sounds(*menus.app, "click"), 0u) << "only pressed";
    WindowState up = pointer_at(290, 25);
    up.buttons = {{0, false}};
    menus.frame(up);
    EXPECT_EQ(sounds(*menus.app, "click"), 1u);
    // A frame with no button change: the click's sound belongs to the frame of the release and
    // isn't repeated.
    menus.frame(pointer_at(290, 25));
    EXPECT_EQ(sounds(*menus.app, "click"), 0u);

    // Pressed on one button and let go beside it: no click.
    menus.frame(click);
    // The press is still held while the pointer leaves the button, so the release in the next
    // frame happens over no widget.
    menus.frame(pointer_at(390, 25));
    WindowState elsewhere = pointer_at(390, 25);
    elsewhere.buttons = {{0, false}};
    menus.frame(elsewhere);
    EXPECT_EQ(sounds(*menus.app, "click"), 0u);
}

TEST(MenuStep, ThePointerReachesTheUiAtTheDisplaysScale) {
    Menus menus({"--menu"});
    // Set before the first frame, so the pointer and the painting both start out with this scale.
    menus.harness.display.dpi_scale = 1.5f;
    ImVec2 seen;
    // The position is read inside the frame, where widgets would read it. The display's pixels are
    // divided by the scale: 300 / 1.5 is 200 and 150 / 1.5 is 100.
    menus.app->menu_frame = [&](ui::UiContext&, MenuFrame&, MenuParts&, Instant) { seen = ImGui::GetIO().MousePos; };
    menus.frame(pointer_at(300, 150));
    EXPECT_FLOAT_EQ(seen.x, 200.0f);
    EXPECT_FLOAT_EQ(seen.y, 100.0f);
    EXPECT_FLOAT_EQ(menus.app->ui_paint.pixels_per_point, 1.5f);
}

// The client's own overlay sizes on a scale-2 screen: every one holds the
// built-in font's Cyrillic and Latin Extended letters and a U+FFFD, and the
// atlas stays within 16 MB.
TEST(MenuStep, OnAScaleTwoScreenEveryOverlaySizeHoldsEveryScriptWithinTheAtlasBudget) {
    Menus menus({"--menu"});
    menus.harness.display.dpi_scale = 2.0f;
    menus.frame();
    ASSERT_FLOAT_EQ(menus.app->ui_paint.pixels_per_point, 2.0f);
    // Dear ImGui's GetIO reads whichever context is current, so this client's own has to be chosen
    // before the atlas is looked at outside a frame.
    ImGui::SetCurrentContext(menus.app->ui->imgui());
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Counted at four bytes a pixel. An atlas of 2048 x 2048 comes to 16,777,216 bytes, exactly
    // the budget, and would still pass.
    const std::size_t bytes = static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight) * 4;
    std::printf("font atlas %d x %d, %.1f MB\n", atlas.TexWidth, atlas.TexHeight, static_cast<double>(bytes) / (1 << 20));
    EXPECT_LE(bytes, std::size_t{16} << 20);
    for (const ui::BakedFontSize size : overlay_font_sizes()) {
        const ImFont* font = menus.app->ui->font(size.family, size.points);
        ASSERT_NE(font, nullptr);
        // The font is rasterized at the screen's pixels, not enlarged when drawn: at scale 2 a
        // size of 14 points has to be 28 pixels high.
        EXPECT_FLOAT_EQ(font->FontSize, 2.0f * size.points);
        for (const ImWchar c : {ImWchar{0x0414}, ImWchar{0x0439}, ImWchar{0x0141}, ImWchar{0x011f}, ImWchar{0xfffd}}) {
            // FindGlyph would answer with the fallback glyph for a missing letter and hide the
            // gap. This variant returns null instead.
            EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << c << " at " << size.points;
        }
    }
}

TEST(MenuStep, AJoinRequestConnectsInTheSameFrame) {
    Menus menus({"--menu"});
    menus.app->menu_frame = [](ui::UiContext&, MenuFrame& frame, MenuParts&, Instant) {
        // The menu hands the request over as an address, and the frame turns it into a connect
        // command with the address as text.
        frame.join_request = SocketAddress::ipv4({127, 0, 0, 1}, 27950);
        frame.overlay_commands.push_back("say from the menu");
    };
    menus.frame();
    // Both commands reach their handlers within the one frame, the overlay's own first and the
    // connect after it. The overlay's line is split into its name and three arguments.
    EXPECT_EQ(menus.seen,
              (std::vector<GameCommand>{{"say", {"from", "the", "menu"}}, {"connect", {"127.0.0.1:27950"}}}));
}

TEST(MenuStep, ThePlayingDemoReachesTheReplayControlsOnlyWhileOnePlays) {
    Menus menus;
    std::vector<std::optional<PlayingDemo>> seen;
    menus.app->menu_frame = [&](ui::UiContext&, MenuFrame& frame, MenuParts&, Instant) {
        // The demo is copied out, so the checks after the frame don't depend on a pointer handed
        // out during it.
        seen.push_back(frame.playing_demo != nullptr ? std::optional(*frame.playing_demo) : std::nullopt);
    };
    menus.frame();
    Playback playback = testing::playback_named("duel");
    playback.length_us = 90'000'000;
    playback.current_time_us = 30'000'000;
    playback.speed = 2;
    // The camera is filled in after this assignment, which would otherwise overwrite it.
    menus.app->server_view = new_server_view(std::move(playback), menus.harness.clock.now());
    SpectatorCamera& camera = menus.app->server_view.camera;
    camera.active = true;
    camera.follows_player = true;
    camera.followed = 3;
    menus.app->third_person = true;
    menus.app->viewed_players.following = true;
    menus.frame();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::nullopt);
    ASSERT_TRUE(seen[1]);
    EXPECT_EQ(seen[1]->name, "duel");
    // The playback counts microseconds and the controls get seconds: 30,000,000 becomes 30 and
    // 90,000,000 becomes 90.
    EXPECT_FLOAT_EQ(seen[1]->current_seconds, 30.0f);
    EXPECT_FLOAT_EQ(seen[1]->length_seconds, 90.0f);
    EXPECT_FLOAT_EQ(seen[1]->speed, 2.0f);
    EXPECT_EQ(seen[1]->view_mode, 2) << "following in third person";
    EXPECT_EQ(seen[1]->followed, 3);
}

TEST(MenuStep, DuringAConnectionAttemptTheMenuFrameGetsTheConsoleWindow) {
    Menus menus;
    struct Seen {
        bool console_window;
        std::optional<float> connect_age;
    };
    std::vector<Seen> seen;
    menus.app->menu_frame = [&](ui::UiContext&, MenuFrame& frame, MenuParts&, Instant) {
        seen.push_back({frame.show_console_window, frame.loading_seconds});
    };
    menus.frame();
    // The attempt is dated 1.5 s back. The clock moves on only after a frame, so the next frame
    // sees that same age.
    menus.app->connect_started = menus.harness.clock.now() - 1500ms;
    menus.app->awaiting_join_ticket = true;
    menus.frame();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].console_window);
    // With no attempt under way there is no age at all, rather than an age of zero.
    EXPECT_FALSE(seen[0].connect_age);
    EXPECT_TRUE(seen[1].console_window);
    ASSERT_TRUE(seen[1].connect_age);
    EXPECT_NEAR(*seen[1].connect_age, 1.5f, 1e-3);
}

TEST(MenuStep, TheGameMenuGetsItsScreenOutsideReplaysMode) {
    struct Seen {
        // The screen's address is kept only to compare it between frames. The maps and the backend
        // are copied, as they stood in that frame.
        const MenuScreen* screen;
        std::vector<std::string> maps;
        std::string backend;
    };
    std::vector<Seen> seen;
    // Both clients below write to the same list, so the indices run on: 0 to 3 are the game menu's
    // frames and 4 is the replay client's.
    const auto record = [&](ui::UiContext&, MenuFrame& frame, MenuParts&, Instant) {
        if (frame.menu_screen == nullptr) {
            seen.push_back({nullptr, {}, {}});
        } else {
            seen.push_back({frame.menu_screen, frame.menu_screen->map_list, frame.menu_screen->backend_base});
        }
    };
    Menus menus({"--menu"});
    menus.app->menu_frame = record;
    menus.frame();
    menus.frame();
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_NE(seen[0].screen, nullptr);
    EXPECT_EQ(seen[0].maps, menus.app->known_maps);
    EXPECT_EQ(seen[0].backend, menus.app->menu_backend);
    EXPECT_EQ(seen[1].screen, seen[0].screen) << "kept while the menu stays up";

    menus.app->menu_screen->tab = MenuTab::settings;
    menus.app->menu_screen->leaderboard_wanted = true;
    // Cleared first, so that finding it set after the frame can only come from the menu's wish.
    // The frame moves the wish: the screen's flag goes out as the client's comes on.
    menus.app->leaderboard_wanted = false;
    menus.app->local_game_running = true;
    menus.frame();
    EXPECT_FALSE(menus.app->menu_screen->leaderboard_wanted);
    EXPECT_TRUE(menus.app->leaderboard_wanted) << "the menu's wish goes out with the frame loop's request";
    menus.app->local_game_running = false;
    // The check below compares with known_maps as it stands after the next frame, so a list the
    // screen kept from its first opening would show up as a difference.
    menus.app->known_maps.clear();
    menus.frame();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].screen, seen[0].screen) << "one screen for the run";
    EXPECT_EQ(menus.app->menu_screen->tab, MenuTab::settings) << "its tab kept";
    EXPECT_EQ(seen[3].maps, menus.app->known_maps) << "the maps the frame loop listed at the opening";

    Menus replays({"+replays"});
    replays.app->menu_frame = record;
    replays.frame();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[4].screen, nullptr);
}

// Whether the toolkit window of that title was drawn in the last frame.
bool window_drawn(const ClientApp& app, const char* title) {
    // Window lookup works on the current context, and each client has its own.
    ImGui::SetCurrentContext(app.ui->imgui());
    const ImGuiWindow* window = ImGui::FindWindowByName(title);
    // Dear ImGui keeps a window's record after the window is no longer submitted, so finding it
    // proves nothing about the last frame. A window that was never begun gives null.
    return window != nullptr && window->Active;
}

TEST(MenuStep, TheConsoleWindowTakesThePlaceOfTheMenu) {
    Menus menus({"--menu"});
    menus.frame();
    EXPECT_FALSE(window_drawn(*menus.app, "console"));
    EXPECT_TRUE(menus.app->menu_screen.has_value());
    // Drawing the menu is what moves this away from its starting value, so it serves as the sign
    // that the menu was drawn.
    EXPECT_NE(menus.app->menu_screen->previous_tab, no_previous_tab) << "the menu was drawn";

    WindowState grave;
    // Only the key going down is sent. The frame after it has no key events, so the console stays
    // open by its own state and not by a held key.
    grave.keys = {KeyEvent{.key = vk_console, .down = true}};
    menus.frame(grave);
    EXPECT_TRUE(menus.app->console_keys.open);
    EXPECT_TRUE(window_drawn(*menus.app, "console"));
    menus.frame();
    EXPECT_TRUE(window_drawn(*menus.app, "console")) << "it stays until closed";
}

TEST(MenuStep, TheEscapeWindowsRectangleIsTakenOutAfterTheFrame) {
    Menus menus;
    menus.app->menu_frame = [](ui::UiContext&, MenuFrame& frame, MenuParts&, Instant) {
        frame.escape_drawn = true;
        // Set during the frame and gone after it, while the escape menu itself stays: the
        // rectangle lasts for one frame only.
        frame.escape_menu_state.window_rectangle = std::array<float, 4>{1, 2, 3, 4};
    };
    menus.frame();
    ASSERT_TRUE(menus.app->escape_menu.has_value());
    EXPECT_FALSE(menus.app->escape_menu->window_rectangle);
}

TEST(MenuStep, TheHeaderLinesFollowTheSource) {
    Menus menus;
    // Without any source the map line is still there, and later sources change only the lines
    // around it.
    EXPECT_EQ(header_status_lines(*menus.app), (std::vector<std::string>{"offline", "map square"}));
    menus.app->server_view = new_server_view(testing::playback_named("duel one"), menus.harness.clock.now());
    EXPECT_EQ(header_status_lines(*menus.app), (std::vector<std::string>{"demo duel one", "map square"}));

    // Online: the player count is the server's score rows; no ping before
    // the connection measured one.
    UdpSocket quiet = test::bound_loopback_socket();
    const std::string address = "127.0.0.1:" + std::to_string(quiet.local_address()->port);
    menus.app->server_view = new_server_view(
        NetClient::open(address, "me", version_tag, generate_keypair(), std::nullopt).value(), menus.harness.clock.now());
    // Three blank rows are enough, since only their number goes into the line.
    menus.app->server_view.score_rows.resize(3);
    EXPECT_EQ(header_status_lines(*menus.app),
              (std::vector<std::string>{"server " + address, "map square", "players 3", "ping -"}));
}

TEST(MenuStep, ReplaysModeKeepsTheViewerOpen) {
    Menus menus({"+replays"});
    menus.frame();
    EXPECT_TRUE(menus.app->replay_viewer.open);
    // Closed by hand, as a user could do; the next frame has to open it again.
    menus.app->replay_viewer.open = false;
    menus.frame();
    EXPECT_TRUE(menus.app->replay_viewer.open);
}

TEST(MenuStep, TheConsoleFrameRunsWaitsAfterTheGameInput) {
    Menus menus;
    menus.frame();
    // Commands that are ready at once come back from the call and are queued here by hand. The say
    // stands behind the wait, so the console has to hold it over the coming frames.
    for (GameCommand& command : execute_text(menus.app->console, "wait 2; say later", menus.harness.clock.now())) {
        menus.app->commands.push_back(std::move(command));
    }
    menus.frame();
    EXPECT_TRUE(menus.seen.empty());
    menus.frame();
    menus.frame();
    // The frame right after the typing gives nothing, and two more have run by now. The test
    // leaves open which of them sent the command, but it came exactly once.
    EXPECT_EQ(menus.seen, (std::vector<GameCommand>{{"say", {"later"}}}));
}

}  // namespace
}  // namespace varlo
