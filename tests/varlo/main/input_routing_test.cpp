// Where the frame's keys, text, buttons, wheel and mouse motion go, on the
// harness: whole frames where the result shows in the client's state or in
// the game commands that reached their handlers, and the game half called
// on its own where the queued texts themselves are the result.

#include "varlo/ui_step/input_routing.hpp"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

// The window input of a case is written with designated initializers naming
// only the fields the case uses; GCC 12 warns about the others even though
// each has its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

// Letter keys carry their uppercase ASCII code as virtual key, so 0x57 is 'W'.
constexpr std::uint16_t vk_w = 0x57;
constexpr std::uint16_t vk_d = 0x44;
constexpr std::uint16_t vk_k = 0x4B;

// With repeat left false the event counts as a fresh press; true marks the auto-repeat of a key
// that is already down, which much of the routing treats differently.
KeyEvent press(std::uint16_t key, bool repeat = false) { return KeyEvent{key, true, repeat}; }
KeyEvent release(std::uint16_t key) { return KeyEvent{key, false}; }

// The lookup result is dereferenced unchecked, so the name has to be a cvar that the client's
// console knows.
void set(ClientApp& app, std::string_view name, std::string_view value) {
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

// A client in its offline game with handlers that note the commands
// reaching them.
struct Routing {
    // The handlers capture this, so a Routing must stay where it was built. They note the command
    // and do nothing else: a recorded "disconnect" or "vote" leaves the client's state as it was.
    Routing(std::vector<std::string> arguments = {}) : app(harness.started(std::move(arguments))) {
        for (const char* name : {"say", "vote", "serverbrowser", "replays", "disconnect", "follow", "specview"}) {
            handlers[name] = [this](ClientApp&, const GameCommand& command) { seen.push_back(command); };
        }
    }

    // Runs one whole frame over the given input, then moves the harness clock by 16 ms. A failed
    // ASSERT here returns from this helper, not from the test that called it, and leaves the clock
    // where it was.
    void frame(WindowState input = {}) {
        harness.display.input.push_back(std::move(input));
        Result<FrameEnd> end = run_frame(*app, handlers);
        ASSERT_TRUE(end.has_value()) << end.error();
        harness.clock.advance(16ms);
    }
    // Puts the events into a single frame in the order given; cases that need a key in a later
    // frame call this again.
    void keys(std::vector<KeyEvent> events) {
        WindowState input;
        input.keys = std::move(events);
        frame(std::move(input));
    }
    std::vector<std::string> seen_names() const {
        std::vector<std::string> names;
        for (const GameCommand& command : seen) names.push_back(command.name);
        return names;
    }
    // The game half alone over the input; what it queued, taken out.
    std::vector<GameCommand> game_half(WindowState input, OpenBeforeRouting before = {}) {
        // Bypasses the display queue and the handlers, so nothing is noted in seen. The queue is
        // copied and then cleared so that the next call returns just its own commands, and
        // input_active is kept as the previous value that call starts from.
        app->frame_input = std::move(input);
        game_input(*app, before);
        std::vector<GameCommand> queued(app->commands.begin(), app->commands.end());
        app->commands.clear();
        app->input_active_before = app->input_active;
        return queued;
    }

    // Has to be declared before app: members are built in this order and destroyed in reverse, so
    // the harness exists when it starts the client and outlives it.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
    std::vector<GameCommand> seen;
};

TEST(InputRouting, OpeningTheConsoleLetsGoOfEveryHeldActionAndStopsTheBinds) {
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    routing.keys({press(vk_w), press(vk_d)});
    ASSERT_TRUE(app.held.forward);
    ASSERT_TRUE(app.held.moveright);
    // These three are set by hand rather than through keys, to show that losing the input resets
    // them along with the actions held by binds.
    app.push_to_talk = true;
    app.scoreboard = true;
    app.wheel_jump = true;

    // The console key's frame on its own, to see the texts it queues.
    app.frame_input.keys = {press(vk_console)};
    // The UI half runs first and opens the console; the game half then finds it open over the same
    // key events. It queues one release for each of the two held actions, and the expected list
    // fixes their order: forward before moveright.
    std::vector<ui::InputEvent> ui_input;
    std::vector<GameCommand> frame_commands;
    ui_key_routing(app, false, false, ui_input, frame_commands);
    ASSERT_TRUE(app.console_keys.open);
    const std::vector<GameCommand> queued = routing.game_half(app.frame_input);
    EXPECT_EQ(queued, (std::vector<GameCommand>{{"-forward", {}}, {"-moveright", {}}}));
    EXPECT_EQ(app.held, HeldActions{});
    EXPECT_FALSE(app.push_to_talk);
    EXPECT_FALSE(app.scoreboard);
    EXPECT_FALSE(app.wheel_jump);
    // A key may stay in the map with an empty list, so either form counts as nothing held.
    EXPECT_TRUE(app.binds.held.empty() ||
                std::ranges::all_of(app.binds.held, [](const auto& entry) { return entry.second.empty(); }));

    // Both halves of the pair are ignored under the open console. After it closes, the same pair
    // does set forward, so the earlier silence came from the console and not from a stale held
    // state.
    routing.keys({release(vk_w), press(vk_w)});
    EXPECT_FALSE(app.held.forward) << "no bind runs while the console is open";
    routing.keys({press(vk_console)});
    ASSERT_FALSE(app.console_keys.open);
    routing.keys({release(vk_w), press(vk_w)});
    EXPECT_TRUE(app.held.forward);
}

TEST(InputRouting, AutoRepeatsNeitherToggleTheConsoleNorRunBindsOrMenuKeys) {
    Routing routing;
    ClientApp& app = *routing.app;
    ASSERT_TRUE(bind_key(app.binds, "k", "say hi"));
    routing.keys({press(vk_console, true)});
    EXPECT_FALSE(app.console_keys.open);
    routing.keys({press(vk_k, true), press(vk_f1, true)});
    EXPECT_TRUE(routing.seen.empty());
    // The same two keys as fresh presses are the counter-check: they show that the bind exists and
    // that F1, with no vote running, opens the server browser.
    routing.keys({press(vk_k)});
    routing.keys({press(vk_f1)});
    EXPECT_EQ(routing.seen_names(), (std::vector<std::string>{"say", "serverbrowser"}));
}

TEST(InputRouting, HeldUpAndDownWalkTheConsoleHistory) {
    Routing routing;
    ClientApp& app = *routing.app;
    // Walking up goes from the newest entry: the first press gives "c", then the three repeats
    // give "b", "a" and "a" again, as the cursor stops at 0 instead of wrapping.
    app.console.history = {"a", "b", "c"};
    app.console_keys.open = true;
    routing.keys({press(vk_up)});
    EXPECT_EQ(app.console_keys.input, "c");
    routing.keys({press(vk_up, true), press(vk_up, true), press(vk_up, true)});
    EXPECT_EQ(app.console_keys.input, "a");
    EXPECT_EQ(app.console_keys.history_cursor, 0u);
    routing.keys({press(vk_down, true)});
    EXPECT_EQ(app.console_keys.input, "b");
    // From "b" at index 1 the first press reaches "c", and the second steps past the newest entry,
    // which empties the line and the cursor.
    routing.keys({press(vk_down), press(vk_down)});
    EXPECT_EQ(app.console_keys.input, "");
    EXPECT_FALSE(app.console_keys.history_cursor);

    // Enter clears the line, appends its text to the history and runs it, with the first word as
    // the command name and the rest as arguments.
    app.console_keys.input = "say typed";
    routing.keys({press(vk_enter)});
    EXPECT_EQ(app.console_keys.input, "");
    EXPECT_EQ(app.console.history.back(), "say typed");
    EXPECT_EQ(routing.seen, (std::vector<GameCommand>{{"say", {"typed"}}}));
}

// A slow frame holds both the last typed letters and Enter: the line takes
// the letters first, so the command is the whole line, once; what is typed
// in the next frames starts the next line.
TEST(InputRouting, EnterTakesTheLineWithTheTextTypedInItsFrame) {
    Routing routing;
    ClientApp& app = *routing.app;
    app.console_keys.open = true;
    routing.frame();
    routing.frame();  // the line's field has the keyboard from here on
    routing.frame(WindowState{.text = "say ab"});
    EXPECT_EQ(app.console_keys.input, "say ab");
    // The field already holds "say ab", and this frame's "cdef" joins it before Enter is handled.
    // Were Enter taken first, "say ab" would run and "cdef" would be left in the line.
    routing.frame(WindowState{.keys = {press(vk_enter)}, .text = "cdef"});
    EXPECT_EQ(routing.seen, (std::vector<GameCommand>{{"say", {"abcdef"}}}));
    EXPECT_EQ(app.console.history.back(), "say abcdef");
    EXPECT_EQ(app.console_keys.input, "");
    routing.frame(WindowState{.text = "say x"});
    EXPECT_EQ(app.console_keys.input, "say x");
    routing.frame(WindowState{.keys = {press(vk_enter)}});
    EXPECT_EQ(routing.seen.back(), (GameCommand{"say", {"x"}}));
}

TEST(InputRouting, AHeldBackspaceKeepsDeletingInTheChatLine) {
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    app.chat_line = "abcd";
    // One press and two repeats delete three letters in a single frame, leaving "a". Editing keys
    // thus accept auto-repeats, unlike binds and menu keys.
    routing.keys({press(vk_backspace), press(vk_backspace, true), press(vk_backspace, true)});
    EXPECT_EQ(app.chat_line, "a");
}

// The vote keys need a connected server: a real one on loopback.
TEST(InputRouting, F1VotesDuringAnUnansweredVoteAndOpensTheBrowserOnceVoted) {
    Routing routing;
    ClientApp& app = *routing.app;
    UdpSocket socket = test::bound_loopback_socket();
    // Read before the socket is moved into the server, since the client needs the port afterwards.
    const uint16_t port = socket.local_address()->port;
    NetServer server = create_net_server(std::move(socket), 4, std::string(version_tag), port).value();
    // The client's frames poll the connection on the harness clock, so it is
    // made on that clock too (another time base would look like a timeout).
    const Instant now = routing.harness.clock.now();
    NetClient client =
        NetClient::open("127.0.0.1:" + std::to_string(port), "me", version_tag, generate_keypair(), std::nullopt)
            .value();
    // The handshake needs both sides polled in turn. The protocol time stays fixed at now while
    // the sleep gives real time for the packets to arrive; after 2000 rounds of at least 1 ms each
    // the loop gives up, and the assertion below reports it.
    for (int round = 0; round < 2000 && !client.is_connected(); ++round) {
        (void)client.poll(now);
        (void)poll_server_socket(server, now);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(client.is_connected());
    app.server_view = new_server_view(std::move(client), routing.harness.clock.now());
    // The server is not polled by this case after the loop, so the state of a running game is put
    // in place by hand.
    app.server_view.first_snapshot_seen = true;

    // The end lies 10 s ahead while each frame takes 16 ms, so the vote outlasts the three key
    // presses. F2 still answers after F1 because the noting handler leaves voted unset; setting it
    // below is what turns F1 back into the browser key.
    app.server_view.vote.status = VoteStatus{.end = routing.harness.clock.now() + 10s};
    routing.keys({press(vk_f1)});
    routing.keys({press(vk_f2)});
    app.server_view.vote.status->voted = true;
    routing.keys({press(vk_f1)});
    EXPECT_EQ(routing.seen, (std::vector<GameCommand>{{"vote", {"yes"}}, {"vote", {"no"}}, {"serverbrowser", {}}}));

    routing.seen.clear();
    // The status is still present but its end has passed: a leftover vote must not hold on to F1.
    app.server_view.vote.status = VoteStatus{.end = routing.harness.clock.now() - 1s};
    routing.keys({press(vk_f1)});
    EXPECT_EQ(routing.seen_names(), (std::vector<std::string>{"serverbrowser"})) << "the vote has ended";
}

// A demo is a game too: its recorded vote is answered with F1 and F2 (the
// answer goes nowhere, but the keys are the vote's while it runs).
TEST(InputRouting, F1AndF2AnswerAVoteWhileADemoPlays) {
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    app.server_view = new_server_view(testing::playback_named("a demo"), routing.harness.clock.now());
    app.server_view.vote.status = VoteStatus{.end = routing.harness.clock.now() + 10s};
    routing.keys({press(vk_f2)});
    EXPECT_EQ(routing.seen, (std::vector<GameCommand>{{"vote", {"no"}}}));
}

TEST(InputRouting, EscapeCancelsAConnectionAttempt) {
    Routing routing;
    ClientApp& app = *routing.app;
    // A pending attempt takes Escape before the menu does: the key becomes a "disconnect" command
    // and the escape menu stays closed.
    app.connect_started = routing.harness.clock.now();
    app.awaiting_join_ticket = true;
    routing.keys({press(vk_escape)});
    EXPECT_EQ(routing.seen_names(), (std::vector<std::string>{"disconnect"}));
    EXPECT_FALSE(app.escape_menu_open);
}

TEST(InputRouting, EscapeClosesTheLoadConfigWindowThenTheConsoleThenTheBrowser) {
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    // All three are open at once, so the order of closing shows their priority. One Escape closes
    // one layer and is then used up; if it went on to the next, the console would already be
    // closed after the first press.
    app.pending_config = PendingConfig{};
    app.console_keys.open = true;
    app.browser.window_open = true;
    routing.keys({press(vk_escape)});
    EXPECT_FALSE(app.pending_config);
    EXPECT_TRUE(app.console_keys.open);
    routing.keys({press(vk_escape)});
    EXPECT_FALSE(app.console_keys.open);
    EXPECT_TRUE(app.browser.window_open);
    routing.keys({press(vk_escape)});
    EXPECT_FALSE(app.browser.window_open);
    EXPECT_FALSE(app.escape_menu_open);
    routing.keys({press(vk_escape)});
    EXPECT_TRUE(app.escape_menu_open) << "nothing else is open: the escape menu";
    routing.keys({press(vk_escape)});
    EXPECT_FALSE(app.escape_menu_open);
}

TEST(InputRouting, TheEscapeMenuClosesWhenAChatLineOpens) {
    Routing routing;
    ClientApp& app = *routing.app;
    app.escape_menu_open = true;
    app.escape_menu = create_escape_menu(Instant{});
    app.escape_menu->previous_tab = 2;
    // An empty string is an open chat line with nothing typed; a closed one is the empty optional.
    // Opening it is enough to close the menu, without any key.
    app.chat_line = "";
    routing.frame();
    EXPECT_FALSE(app.escape_menu_open);
    EXPECT_EQ(app.escape_menu->previous_tab, no_previous_tab) << "so the next opening refreshes its tab";
}

TEST(InputRouting, TheChatLineSaysRunsAndFilters) {
    struct Case {
        const char* typed;
        std::vector<GameCommand> sent;
    };
    // One character over the 150 that the chat line keeps, to show the cut at its edge.
    const std::string long_line(151, 'x');
    // A leading slash runs the rest as a command; other text is trimmed and said as one argument,
    // and a blank line sends nothing but still closes. The filter drops the backtick, the tilde
    // and control characters, including the two-byte U+0085, and keeps the accented letter. The
    // literal is split because a hex escape swallows following hex digits: "\x85d" would be read
    // as one escape.
    for (const Case& c : {Case{"/say x", {{"say", {"x"}}}}, Case{"  word  ", {{"say", {"word"}}}}, Case{"   ", {}},
                          Case{"a`b~c\xC2\x85"
                               "d\x7F"
                               "e\x1F"
                               "f\xC3\xA9",
                               {{"say", {"abcdef\xC3\xA9"}}}}}) {
        // A new client for each case, so that seen holds this case's commands alone.
        Routing routing;
        ClientApp& app = *routing.app;
        routing.frame();
        app.chat_line = "";
        WindowState input;
        input.text = c.typed;
        input.keys = {press(vk_enter)};
        routing.frame(std::move(input));
        EXPECT_EQ(routing.seen, c.sent) << c.typed;
        EXPECT_FALSE(app.chat_line) << c.typed;
    }
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    app.chat_line = "";
    WindowState input;
    input.text = long_line;
    routing.frame(std::move(input));
    EXPECT_EQ(app.chat_line, std::string(150, 'x'));
    // Escape discards the 150 typed characters: the line closes and no command is sent.
    WindowState escape;
    escape.keys = {press(vk_escape)};
    routing.frame(std::move(escape));
    EXPECT_FALSE(app.chat_line);
    EXPECT_TRUE(routing.seen.empty());
    EXPECT_FALSE(app.escape_menu_open) << "the chat line's Escape opens no menu";
}

TEST(InputRouting, AChatFrameRunsNoKeyBinds) {
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    app.chat_line = "";
    // The frame carries a key event but no text, so the line stays empty while the bind of W is
    // still held back.
    routing.keys({press(vk_w)});
    EXPECT_FALSE(app.held.forward);
    EXPECT_EQ(app.chat_line, "") << "the typed text, not the key, writes the line";
}

TEST(InputRouting, MouseLookFollowsCentimetresPerTurnAndCountsPerInch) {
    struct Case {
        float cm360, dpi, k;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The factor is degrees per count: 30 cm is 11.81 inches, at 800 counts per inch 9449 counts,
    // so 360 degrees give about 0.0381. Distances below 0.1 cm are raised to 0.1 and counts below
    // 1 to 1, which keeps the divisor above zero; NaN ends at the same floors.
    for (const Case& c : {Case{30, 800, 360.0f / (30.0f / 2.54f * 800.0f)}, Case{0, 800, 360.0f / (0.1f / 2.54f * 800)},
                          Case{30, 0, 360.0f / (30.0f / 2.54f)}, Case{nan, nan, 360.0f / (0.1f / 2.54f)},
                          Case{-5, -5, 360.0f / (0.1f / 2.54f)}}) {
        EXPECT_FLOAT_EQ(mouse_look_factor(c.cm360, c.dpi), c.k) << c.cm360 << " " << c.dpi;
    }
}

TEST(InputRouting, TheYawStaysInAFullTurnAndThePitchWithin89Degrees) {
    struct Case {
        float yaw, pitch;
        std::int32_t dx, dy;
        float k;
        float want_yaw, want_pitch;
    };
    // Moving right lowers the yaw and moving down raises the pitch: 10 - 100 * 0.0381 = 6.19 and
    // 50 * 0.0381 = 1.905. The third case is the rounding trap: -1e-6 plus 360 rounds to exactly
    // 360 as a float, which is outside the range and has to become 0. The last two use huge deltas
    // to reach the pitch limits.
    for (const Case& c :
         {Case{10, 0, 100, 50, 0.0381f, 6.19f, 1.905f}, Case{10, 0, -100, -50, 0.0381f, 13.81f, -1.905f},
          Case{0, 0, 1, 0, 1e-6f, 0, 0}, Case{0, 80, 1'000'000'000, 1'000'000'000, 0.0381f, -1, 89},
          Case{0, -80, -1'000'000'000, -1'000'000'000, 9144.0f, -1, -89}}) {
        float yaw = c.yaw;
        float pitch = c.pitch;
        const RawMouseDelta delta{0, c.dx, c.dy};
        apply_mouse_look(yaw, pitch, std::span(&delta, 1), c.k);
        EXPECT_GE(yaw, 0.0f);
        EXPECT_LT(yaw, 360.0f);
        // A negative want_yaw means that the exact angle is not checked, just the range above;
        // after a billion counts float rounding decides the remainder.
        if (c.want_yaw >= 0) {
            EXPECT_NEAR(yaw, c.want_yaw, 1e-3) << c.dx;
        }
        EXPECT_NEAR(pitch, c.want_pitch, 1e-3) << c.dy;
    }
}

TEST(InputRouting, TheMouseTurnsTheViewOnlyWhileTheGameHasTheInput) {
    Routing routing;
    ClientApp& app = *routing.app;
    set(app, "m_cm360", "0");
    set(app, "m_dpi", "0");
    routing.frame();
    app.view_yaw = 100;
    WindowState moved;
    moved.raw_mouse = {{1, 0, 0}};
    moved.raw_mouse[0].dx = -1;
    routing.frame(moved);
    // Both cvars at 0 fall to their floors, so one count turns 9144 degrees, or 144 beyond whole
    // turns. The single count to the left takes the yaw from 100 to 244; since 144 is no full
    // turn, the later comparison with the chat line open can tell a turn from no turn.
    const float k = 360.0f / (0.1f / 2.54f);
    EXPECT_NEAR(app.view_yaw, std::fmod(100.0f + k, 360.0f), 1e-2);
    const float turned = app.view_yaw;
    app.chat_line = "";
    routing.frame(moved);
    EXPECT_NE(app.view_yaw, turned) << "the chat line keeps the mouse look";
    // Closed again before the console opens, so that the console alone accounts for the view
    // standing still.
    app.chat_line.reset();
    app.console_keys.open = true;
    const float before = app.view_yaw;
    routing.frame(moved);
    EXPECT_EQ(app.view_yaw, before);
}

TEST(InputRouting, TheWheelRoundsHalvesAwayFromZeroOrJumps) {
    struct Case {
        float wheel;
        const char* cl_wheel;
        std::vector<GameCommand> queued;
        bool jump;
    };
    const GameCommand down{"say", {"down"}};
    const GameCommand up{"say", {"up"}};
    // The wheel is rounded to whole steps and the bind runs once per step: -2.6 gives three, -2.4
    // two, 0.5 one and 0.49 none. NaN counts as no step. The jump setting ignores case but must
    // match the whole word, so "jumps" still runs the binds; a real match raises the flag instead,
    // and 0.4 rounds to no step and so raises nothing.
    for (const Case& c : {Case{-2.6f, "", {down, down, down}, false}, Case{-2.4f, "", {down, down}, false},
                          Case{0.5f, "", {up}, false}, Case{0.49f, "", {}, false},
                          Case{std::numeric_limits<float>::quiet_NaN(), "", {}, false}, Case{-2.6f, "JUMP", {}, true},
                          Case{0.4f, "jUmP", {}, false}, Case{-2.6f, "jumps", {down, down, down}, false}}) {
        Routing routing;
        ClientApp& app = *routing.app;
        routing.frame();
        ASSERT_TRUE(bind_key(app.binds, "mwheeldown", "say down"));
        ASSERT_TRUE(bind_key(app.binds, "mwheelup", "say up"));
        set(app, "cl_wheel", c.cl_wheel);
        WindowState input;
        input.wheel = c.wheel;
        EXPECT_EQ(routing.game_half(input), c.queued) << c.wheel << " " << c.cl_wheel;
        EXPECT_EQ(app.wheel_jump, c.jump) << c.wheel << " " << c.cl_wheel;
    }
}

TEST(InputRouting, MouseButtonsFollowWhileSpectatingAndPinTheScoreboard) {
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    app.server_view.spectating = true;
    WindowState clicks;
    // Presses act and releases do not: four events give two commands, button 0 following the next
    // player and button 1 the previous one.
    clicks.buttons = {{0, true}, {0, false}, {1, true}, {1, false}};
    EXPECT_EQ(routing.game_half(clicks), (std::vector<GameCommand>{{"follow", {"next"}}, {"follow", {"prev"}}}));
    // With the camera on a player, the press of space queues specview; its release adds nothing.
    app.server_view.camera.follows_player = true;
    WindowState space;
    space.keys = {press(vk_space), release(vk_space)};
    EXPECT_EQ(routing.game_half(space),
              (std::vector<GameCommand>{{"specview", {}}}));

    app.server_view.spectating = false;
    app.scoreboard = true;
    WindowState right_click;
    // The same button that meant "previous" while spectating now pins the open scoreboard, and no
    // command is queued for it.
    right_click.buttons = {{1, true}};
    EXPECT_TRUE(routing.game_half(right_click).empty());
    EXPECT_TRUE(app.scoreboard_pointer.active);
    // A further pass without events, run with the pin already set.
    routing.game_half({});
    EXPECT_FALSE(app.input_active) << "the pinned scoreboard has the pointer";
}

TEST(InputRouting, ThePinnedScoreboardLetsGoOnEscapeOrTab) {
    Routing routing;
    ClientApp& app = *routing.app;
    routing.frame();
    app.scoreboard = true;
    app.scoreboard_pointer = {true, 3};
    // A held Tab sends repeats, and these must not undo the pin. The fresh press does, and it also
    // puts the selection back to 0.
    routing.keys({press(vk_tab, true)});
    EXPECT_TRUE(app.scoreboard_pointer.active);
    EXPECT_EQ(app.scoreboard_pointer.selection, 3);
    routing.keys({press(vk_tab)});
    EXPECT_FALSE(app.scoreboard_pointer.active);
    EXPECT_EQ(app.scoreboard_pointer.selection, 0);
    EXPECT_FALSE(app.escape_menu_open);

    app.scoreboard_pointer = {true, 3};
    // Once pinned, the pointer does not depend on the scoreboard flag, so clearing the flag leaves
    // it active; a second press of button 1 is needed to let go.
    app.scoreboard = false;
    routing.frame();
    EXPECT_TRUE(app.scoreboard_pointer.active) << "pinned, the scoreboard stays up";
    routing.frame(WindowState{.buttons = {{1, true}}});
    EXPECT_FALSE(app.scoreboard_pointer.active);
}

TEST(InputRouting, TheCursorIsCapturedWhileTheGameHasTheInput) {
    Routing routing;
    ClientApp& app = *routing.app;
    // A reference to the display's own record, so later checks see the calls made by the frames in
    // between.
    std::vector<bool>& captures = routing.harness.display.cursor_captures;
    routing.frame();
    EXPECT_EQ(captures, (std::vector<bool>{true}));
    routing.frame();
    EXPECT_EQ(captures.size(), 1u) << "no change, no call";
    // A resize makes the capture call again although the state is still true, hence the second
    // true in a row.
    routing.frame(WindowState{.resized = std::pair<std::uint32_t, std::uint32_t>{800, 600}});
    EXPECT_EQ(captures, (std::vector<bool>{true, true}));
    routing.frame(WindowState{.focus = false});
    EXPECT_EQ(captures, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(app.input_active);
    // Regaining focus captures the cursor again and adds the fourth entry; opening the console
    // then releases it for the fifth.
    routing.frame(WindowState{.focus = true});
    app.console_keys.open = true;
    routing.frame();
    EXPECT_EQ(captures, (std::vector<bool>{true, true, false, true, false}));
}

TEST(InputRouting, TheKeyCaptureNamesTheFirstNamedFreshPress) {
    struct Case {
        WindowState frame;
        std::optional<std::string> name;
    };
    // Escape, repeats and releases are passed over, so the first case falls through to "d" and the
    // second to button 3, which is named counting from one: "mouse4". The wheel needs no full step
    // here: 0.2 already names "mwheelup", while the game's binds would round it to nothing.
    for (const Case& c : {Case{WindowState{.keys = {press(vk_escape), press(vk_w, true), press(vk_d)}}, "d"},
                          Case{WindowState{.keys = {press(vk_escape)}, .buttons = {{1, false}, {3, true}}}, "mouse4"},
                          Case{WindowState{.wheel = 0.2f}, "mwheelup"}, Case{WindowState{.wheel = -3}, "mwheeldown"},
                          Case{WindowState{.keys = {release(vk_w)}}, std::nullopt}}) {
        EXPECT_EQ(key_capture(c.frame), c.name);
    }
}

}  // namespace
}  // namespace varlo
