// The server app's screen, headless: what each state of the server and of
// the app shows, which buttons are on, and the actions clicks and typing
// hand back.

#include "varlo-launcher/server_process/server_screen.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ui_driver.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo-launcher/server_process/server_lines.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using ui::testing::UiDriver;

constexpr std::string_view version = "0.0.4-p17";

class ServerScreen : public ::testing::Test {
protected:
    // The reveal settings need values, but frame() sets the start of the reveal so far back that
    // no test sees a text half shown.
    ServerScreen() : driver(1000, 680) {
        reveal.rate = 900.0f;
        reveal.lead = 0.15f;
        reveal.duration = 0.6f;
        facts.version = std::string(version);
    }
    ~ServerScreen() override { stop_child(); }

    // One frame, the texts long settled; the action it handed back.
    std::optional<ServerAppAction> frame() {
        std::optional<ServerAppAction> action;
        // The flag is cleared before each frame, so it tells whether the last frame called the
        // form's function and not whether some earlier one did.
        form_drawn = false;
        driver.frame([&](ui::UiContext& context, Instant now) {
            // The reveal lasts well under the 100 s, so the labels are complete in the first
            // frame.
            reveal.start = now - 100s;
            action = server_screen(context, reveal, now, process, facts, prompt, [&] {
                form_drawn = true;
                ui::label(context, "the form");
            });
        });
        return action;
    }

    const ui::WidgetRecord* widget(std::string_view label) { return ui::find_widget(driver.context, label); }
    bool shows(std::string_view label) { return widget(label) != nullptr; }
    // A label that isn't on the screen fails the test here. Expecting false therefore means that
    // the button is shown and off, not that it is missing.
    bool enabled(std::string_view label) {
        const ui::WidgetRecord* found = widget(label);
        EXPECT_NE(found, nullptr) << label;
        return found != nullptr && !found->disabled;
    }
    // The action of a click on that widget, over the frames a click takes.
    // The layout settles first: a panel takes its height from the frame before.
    std::optional<ServerAppAction> click(std::string_view label) {
        frame();
        frame();
        driver.click(label);
        std::optional<ServerAppAction> action;
        // The press and the release need frames of their own. The loop stops at the first action
        // so that a later frame can't overwrite it with none.
        for (int i = 0; i < 3 && !action; ++i) action = frame();
        return action;
    }

    // A child that stands for a running server: a process reading its input.
    void start_child() {
        ChildStart start;
        start.program = "/bin/cat";
        start.input = ChildStream::pipe;
        start.output = ChildStream::null;
        Result<ChildProcess> child = ChildProcess::start(start);
        // An ASSERT in a helper leaves the helper and not the test. The callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that they don't go on without a child.
        ASSERT_TRUE(child) << child.error();
        process.child.emplace(RunningServer{std::move(*child), Receiver<ServerOutput>(Channel<ServerOutput>()),
                                            Instant{}, std::nullopt, std::nullopt, Instant{}, 0});
    }
    void stop_child() {
        if (!process.child) return;
        // cat ends when its input does. Without this the wait below would never return.
        process.child->process.close_input();
        (void)process.child->process.wait();
        // The screen takes a present child for a running server, so it must go once the process
        // has ended.
        process.child.reset();
    }

    UiDriver driver;
    ui::RevealState reveal;
    ServerProcess process;
    ServerScreenFacts facts;
    std::string prompt;
    bool form_drawn = false;
};

TEST_F(ServerScreen, NoVersionSaysWhatIsMissingAndCannotStart) {
    facts.version.reset();
    frame();
    EXPECT_TRUE(shows("varlo server · no version installed"));
    EXPECT_TRUE(shows("stopped"));
    EXPECT_TRUE(shows("missing: a version of varlo. install one in the launcher (or run varlo-launcher --install "
                      "<build folder>)"));
    EXPECT_FALSE(enabled("> start server"));
    // With no child the prompt belongs to the launcher itself; with one it reads varlo-ds>
    // instead.
    EXPECT_TRUE(shows("server>"));
    EXPECT_FALSE(form_drawn);
}

TEST_F(ServerScreen, AVersionWithoutItsServerOffersWhatTheBackendKnows) {
    // The releases are still unset, which means that the backend has not answered yet. The text
    // says so until a list or a failure comes.
    facts.listing_read_running = false;
    frame();
    EXPECT_TRUE(shows("varlo server · version 0.0.4-p17"));
    EXPECT_TRUE(shows("missing: varlo-ds (the dedicated server) in version 0.0.4-p17"));
    EXPECT_TRUE(shows("checking the varlo servers..."));
    EXPECT_FALSE(shows("reading the server's settings..."));

    facts.servers_unreachable = true;
    frame();
    EXPECT_TRUE(shows("can't download it: varlo servers not reachable"));
    EXPECT_FALSE(enabled("> start server"));

    const std::vector<Release> others{{"0.0.3", 1000, "ab"}};
    // A list outranks the failure flag, which is still set: the screen now speaks of the version
    // missing from the list and no longer of unreachable servers.
    facts.releases = &others;
    frame();
    EXPECT_TRUE(shows("version 0.0.4-p17 isn't on the varlo servers: build it and install it with varlo-launcher "
                      "--install <build folder>"));
}

TEST_F(ServerScreen, TheDownloadButtonNamesTheVersionAndItsSize) {
    // Sizes are shown in decimal megabytes: 55,000,000 bytes are 55 mb, where units of 1,048,576
    // would give 52.
    const std::vector<Release> releases{{"0.0.3", 1000, "ab"}, {std::string(version), 55'000'000, "cd"}};
    facts.releases = &releases;
    frame();
    const std::string button = "download version 0.0.4-p17 again, with varlo-ds (55 mb)";
    ASSERT_TRUE(enabled(button));
    EXPECT_FALSE(shows("downloading..."));
    // The release is found by its version and handed back whole, so the second entry is expected
    // here and not the first.
    EXPECT_EQ(click(button), ServerAppAction(DownloadVersion{releases[1]}));

    facts.downloading = true;
    frame();
    // The button stays in place but off, so a second click can't start the same download again.
    EXPECT_FALSE(enabled(button));
    EXPECT_TRUE(shows("downloading..."));
}

TEST_F(ServerScreen, AFailedListingShowsItsTextAndNoForm) {
    facts.program_present = true;
    facts.listing = ListingShown::failed;
    // The text of the error comes from the facts; the screen puts its own words in front of it.
    facts.listing_error = "varlo-ds didn't list its settings (is this version too old?)";
    frame();
    EXPECT_TRUE(shows("can't read the server's settings: varlo-ds didn't list its settings (is this version too old?)"));
    EXPECT_FALSE(form_drawn);
    EXPECT_FALSE(enabled("> start server"));
}

TEST_F(ServerScreen, AReadyListingShowsTheFormAndStartsTheServer) {
    facts.program_present = true;
    facts.listing = ListingShown::reading;
    facts.listing_read_running = true;
    frame();
    EXPECT_TRUE(shows("reading the server's settings..."));
    // The program is there, but a start must wait for the settings to be read.
    EXPECT_FALSE(enabled("> start server"));

    // listing_read_running is still true here. The ready listing is what brings the form and turns
    // the start button on.
    facts.listing = ListingShown::ready;
    frame();
    EXPECT_TRUE(form_drawn);
    EXPECT_TRUE(shows("the form"));
    // The log is empty, so there is no earlier run to show.
    EXPECT_FALSE(shows("last run"));
    EXPECT_FALSE(shows("missing: varlo-ds (the dedicated server) in version 0.0.4-p17"));
    ASSERT_TRUE(enabled("> start server"));
    EXPECT_EQ(click("> start server"), ServerAppAction(StartServer{}));
}

TEST_F(ServerScreen, RunningWithNobody) {
    facts.program_present = true;
    facts.listing = ListingShown::ready;
    facts.net_port = "27950";
    ASSERT_NO_FATAL_FAILURE(start_child());
    frame();
    EXPECT_TRUE(shows("running · udp port 27950 · 0 player(s)"));
    EXPECT_TRUE(shows("nobody yet"));
    EXPECT_TRUE(shows("players"));
    EXPECT_TRUE(shows("log"));
    EXPECT_TRUE(shows("varlo-ds>"));
    EXPECT_FALSE(form_drawn);
    EXPECT_FALSE(shows("> start server"));
    // The three blanks are part of the label: they bring its 13 characters to the 16 of "> restart
    // server", so the two buttons are equally wide.
    EXPECT_TRUE(enabled("> stop server   "));
    EXPECT_TRUE(enabled("> restart server"));
    // The screen hands back the action and stops nothing itself. The child still runs, which is
    // why the restart button can be clicked next.
    EXPECT_EQ(click("> stop server   "), ServerAppAction(StopServer{}));
    EXPECT_EQ(click("> restart server"), ServerAppAction(RestartServer{}));

    // The count is the length of this list, and its entries are shown as they stand.
    process.players = {"client 0: ann (not signed in)  ping 12", "client 1: bo (7656)  ping 30"};
    frame();
    EXPECT_TRUE(shows("running · udp port 27950 · 2 player(s)"));
    EXPECT_TRUE(shows("client 0: ann (not signed in)  ping 12"));
    EXPECT_TRUE(shows("client 1: bo (7656)  ping 30"));
    EXPECT_FALSE(shows("nobody yet"));
}

TEST_F(ServerScreen, StoppingTurnsBothButtonsOff) {
    ASSERT_NO_FATAL_FAILURE(start_child());
    // The child is still present while it stops, so the screen keeps its running form and prompt
    // and changes just the state text and the buttons.
    process.child->stop_requested_at = Clock::now();
    frame();
    EXPECT_TRUE(shows("stopping..."));
    EXPECT_TRUE(shows("varlo-ds>"));
    EXPECT_FALSE(enabled("> stop server   "));
    EXPECT_FALSE(enabled("> restart server"));
    // A button that is off gives no action in any of the three frames after the click.
    EXPECT_EQ(click("> stop server   "), std::nullopt);
}

TEST_F(ServerScreen, TheMessageLineShowsOnlyWhenItHasText) {
    frame();
    frame();
    // The place of the prompt without a message is kept for comparison. Two frames come first
    // because heights are taken from the frame before.
    const ImRect bare = widget("server>")->rect;
    // A status that is an error gets "error: " in front of it; the plain one further down is shown
    // as it is.
    process.status = {"boom", true};
    frame();
    frame();
    EXPECT_TRUE(shows("error: boom"));
    // The message must not push the prompt down; half a pixel is left for rounding.
    EXPECT_LT(widget("server>")->rect.Min.y, bare.Min.y + 0.5f);
    process.status = {"server stopped", false};
    frame();
    EXPECT_TRUE(shows("server stopped"));
    process.status = {};
    frame();
    frame();
    EXPECT_FALSE(shows("server stopped"));
    // Once the status is empty its line takes no room, and the prompt is back where it was.
    EXPECT_NEAR(widget("server>")->rect.Min.y, bare.Min.y, 0.5f);
}

TEST_F(ServerScreen, ALineTypedAtThePromptIsTheAction) {
    frame();
    frame();
    // Nothing was clicked before the typing, so the prompt must hold the keyboard focus by itself.
    driver.type("status");
    frame();
    EXPECT_EQ(prompt, "status");
    driver.press(ui::Key::Enter);
    std::optional<ServerAppAction> action;
    for (int i = 0; i < 3 && !action; ++i) action = frame();
    EXPECT_EQ(action, ServerAppAction(TypedLine{"status"}));
    // The text went into the action and the prompt was emptied for the next line.
    EXPECT_EQ(prompt, "");
}

TEST_F(ServerScreen, TheStoppedScreenShowsTheLastRunsFinalLines) {
    facts.program_present = true;
    facts.listing = ListingShown::ready;
    for (int i = 1; i <= 20; ++i) push_log_line(process, "line " + std::to_string(i));
    push_log_line(process, "server stopped (exit code: 1)");
    frame();
    EXPECT_TRUE(shows("last run"));
    EXPECT_FALSE(shows("line 9"));
    for (int i = 10; i <= 20; ++i) EXPECT_TRUE(shows("line " + std::to_string(i))) << i;
    EXPECT_TRUE(shows("server stopped (exit code: 1)"));
    EXPECT_TRUE(form_drawn);
    // The last run stands above the form, so the reason for a stop is seen first.
    EXPECT_LT(widget("line 20")->rect.Min.y, widget("the form")->rect.Min.y);
}

// Only the rows in sight are laid out; the view follows the newest line
// until scrolled up, and again once back at the end.
TEST_F(ServerScreen, TheLogViewLaysOutOnlyWhatIsInSightAndSticksToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(start_child());
    for (int i = 1; i <= 2000; ++i) push_log_line(process, "line " + std::to_string(i));
    frame();
    frame();
    // Counts the log rows recorded in the last frame, which are those that were laid out.
    auto rows = [&] {
        int count = 0;
        for (const ui::WidgetRecord& record : ui::frame_widgets(driver.context).widgets)
            count += record.label.starts_with("line ") ? 1 : 0;
        return count;
    };
    // The log holds 2000 lines, but the window has room for a few dozen. A count near 2000 would
    // mean that the whole log is laid out in each frame.
    EXPECT_GT(rows(), 5);
    EXPECT_LT(rows(), 60);
    EXPECT_TRUE(shows("line 2000"));
    // The log is full, so this line also pushes out the oldest. The view must follow the end
    // although the number of lines stays at 2000.
    push_log_line(process, "line 2001");
    frame();
    frame();
    EXPECT_TRUE(shows("line 2001"));

    driver.point_at(widget("line 2001")->rect.GetCenter());
    // A positive turn scrolls up, away from the newest line. The pointer must be over the log for
    // the wheel to reach it.
    driver.wheel(10.0f);
    frame();
    frame();
    EXPECT_FALSE(shows("line 2001"));
    push_log_line(process, "line 2002");
    frame();
    frame();
    // Scrolled up, the view stays where the user left it when a line is added.
    EXPECT_FALSE(shows("line 2002"));
    const ImVec2 inside = ui::frame_widgets(driver.context).widgets.back().rect.GetCenter();
    driver.point_at(inside);
    // The wheel is turned down until the newest line comes into sight; the bound keeps a view that
    // never gets there from hanging the test.
    for (int i = 0; i < 200 && !shows("line 2002"); ++i) {
        driver.wheel(-10.0f);
        frame();
    }
    EXPECT_TRUE(shows("line 2002"));
    // Nothing but having reached the end turns the following on again: this line shows without
    // another turn of the wheel.
    push_log_line(process, "line 2003");
    frame();
    frame();
    EXPECT_TRUE(shows("line 2003"));
}

TEST(ServerTexts, TheHelpTextAndTheStates) {
    EXPECT_EQ(server_help_text,
              "commands: start · help · quit. while the server runs, what you type goes to its console (status, kick "
              "<client>, say <text>, map <name>, any setting; quit stops it)");
    EXPECT_EQ(server_title_text(std::nullopt), "varlo server · no version installed");
    EXPECT_EQ(server_title_text("1.2"), "varlo server · version 1.2");
    ServerProcess process;
    // Without a child the state is "stopped" and the port is left out, even when one is given.
    EXPECT_EQ(server_state_text(process, "27950"), "stopped");
}

}  // namespace
}  // namespace varlo
