/*
 * Queues commands on a started client, runs one command step over them and checks what changed.
 * Words the step answers itself, such as held actions, captures, binds and quit, show in the
 * client's own state, while the rest go to a table of handlers that only record what they receive.
 * The client and the record both last through a test, so a later run starts from the state the
 * earlier one left. The last test starts a second client to follow words from the command line
 * into the same step.
 */
#include "varlo/main/app/game_commands.hpp"

#include <gtest/gtest.h>

#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/shutdown.hpp"

namespace varlo {
namespace {

using testing::ClientHarness;

// Records every command that reached a family's handler.
struct RecordingHandlers {
    std::vector<GameCommand> seen;
    // The handlers keep a pointer to this object, so it must outlive the table and stay where it
    // is. Words outside these five have no handler here.
    GameCommandHandlers table() {
        GameCommandHandlers handlers;
        for (const char* name : {"god", "noclip", "strafehelper", "say", "connect"}) {
            handlers[name] = [this](ClientApp&, const GameCommand& command) { seen.push_back(command); };
        }
        return handlers;
    }
};

class GameCommands : public ::testing::Test {
protected:
    // Starting the client may leave commands queued; clearing them means a test runs only its own.
    // If the start fails, the fatal check keeps the test body from running.
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        app->commands.clear();
    }

    CommandStepEnd run(std::vector<GameCommand> commands) {
        for (GameCommand& command : commands) app->commands.push_back(std::move(command));
        return run_game_commands(*app, recording.table());
    }

    // Declared before the client so that it is destroyed after it.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    RecordingHandlers recording;
};

TEST_F(GameCommands, APressAndReleaseInOneFrameLeaveTheActionOff) {
    // Commands apply in queue order, so the release undoes the press within the same step. Words
    // after a held action have no effect.
    run({{"+forward", {}}, {"-forward", {}}, {"+attack", {"ignored"}}, {"+moveleft", {}}});
    EXPECT_EQ(app->held, (HeldActions{.moveleft = true, .attack = true}));
    EXPECT_TRUE(app->commands.empty());
}

TEST_F(GameCommands, HeldFormsBecomeThePlainCommandWithOneOrZero) {
    // The sign alone decides the argument and typed ones are discarded: "+god 0" arrives as god 1,
    // and "-noclip 1 2" as noclip 0.
    run({{"+god", {"0"}}, {"-noclip", {"1", "2"}}, {"+strafehelper", {}}});
    EXPECT_EQ(recording.seen, (std::vector<GameCommand>{{"god", {"1"}}, {"noclip", {"0"}}, {"strafehelper", {"1"}}}));
}

TEST_F(GameCommands, AnUnknownWordIsDroppedSilently) {
    const std::size_t lines = app->console.output_lines.size();
    run({{"+nothing", {}}, {"servermap", {"x"}}});
    EXPECT_EQ(app->console.output_lines.size(), lines);
    EXPECT_TRUE(recording.seen.empty());
    EXPECT_EQ(app->held, HeldActions{});
}

TEST_F(GameCommands, CaptureTakesTheFirstWordAndTheLastRequestWins) {
    run({{"capture", {"a", "b"}}});
    EXPECT_EQ(app->capture_request, "a");
    // The second request has no word, so it falls back to the name "capture" and still replaces
    // "first".
    run({{"capture", {"first"}}, {"capture", {}}});
    EXPECT_EQ(app->capture_request, "capture");
    run({});
    EXPECT_EQ(app->capture_request, std::nullopt) << "a request lasts one frame";
}

TEST_F(GameCommands, FlagCommands) {
    // The chat line is optional text: opening it gives an empty line, which differs from no line
    // at all.
    run({{"+scores", {}}, {"+voicerecord", {}}, {"lookat", {}}, {"toggleconsole", {}}, {"messagemode", {}}});
    EXPECT_TRUE(app->scoreboard);
    EXPECT_TRUE(app->push_to_talk);
    EXPECT_TRUE(app->lookat_request);
    EXPECT_TRUE(app->console_keys.open);
    EXPECT_EQ(app->chat_line, "");
    app->chat_line = "half typed";
    // The signed words clear their flags and toggleconsole flips back. The lookat request goes
    // without any command, because it lasts for one step only.
    run({{"-scores", {}}, {"-voicerecord", {}}, {"toggleconsole", {}}, {"messagemode", {}}});
    EXPECT_FALSE(app->scoreboard);
    EXPECT_FALSE(app->push_to_talk);
    EXPECT_FALSE(app->lookat_request);
    EXPECT_FALSE(app->console_keys.open);
    EXPECT_EQ(app->chat_line, "half typed") << "an open chat line keeps its text";
}

TEST_F(GameCommands, BindCommandsChangeTheBindsThatTheConfigSaves) {
    const std::string defaults = config_text_now(*app);
    const std::size_t lines = app->console.output_lines.size();
    // The words after the key are joined into one bound text. With the key alone, bind changes
    // nothing and prints the current text, which is the single new console line.
    run({{"bind", {"f5", "say", "hi"}}, {"bind", {"f5"}}});
    ASSERT_EQ(app->console.output_lines.size(), lines + 1);
    EXPECT_EQ(app->console.output_lines.back(), "f5 = \"say hi\"");
    EXPECT_TRUE(recording.seen.empty()) << "the binds answer for their own words";
    EXPECT_NE(config_text_now(*app).find("bind f5 \"say hi\""), std::string::npos);

    run({{"unbind", {"f5"}}});
    EXPECT_EQ(config_text_now(*app).find("say hi"), std::string::npos);
    run({{"unbindall", {}}});
    // This shows that the binds really differ from the defaults, without which the check after
    // bindreset would prove nothing.
    EXPECT_NE(config_text_now(*app), defaults);
    const std::size_t before_list = app->console.output_lines.size();
    run({{"bindreset", {}}, {"bindlist", {}}});
    EXPECT_EQ(config_text_now(*app), defaults) << "the defaults are back";
    EXPECT_GT(app->console.output_lines.size(), before_list) << "one line per default bind";
    run({{"bindmode", {"movedown", "toggle"}}});
    EXPECT_NE(config_text_now(*app), defaults) << "the bind modes are saved";
}

TEST_F(GameCommands, QuitStopsTheStepAtOnce) {
    // What came before quit has already run; what follows it, handler word or held action, does
    // not.
    EXPECT_EQ(run({{"say", {"before"}}, {"quit", {}}, {"say", {"after"}}, {"+forward", {}}}), CommandStepEnd::quit);
    EXPECT_EQ(recording.seen, (std::vector<GameCommand>{{"say", {"before"}}}));
    EXPECT_FALSE(app->held.forward);
}

// The queue is filled by the console: a bound "+forward" and a typed line
// reach the step as the console hands them back.
TEST_F(GameCommands, CommandLineTextReachesTheStep) {
    // The fixture empties its client's queue, so this test needs one that still holds its starting
    // commands.
    ClientHarness other;
    // On the command line '+' only starts a command: "+god 0" is god 0.
    std::unique_ptr<ClientApp> started = other.started({"+god", "0", "++forward", "+capture", "shot", "extra"});
    ASSERT_NE(started, nullptr);
    RecordingHandlers seen;
    EXPECT_EQ(run_game_commands(*started, seen.table()), CommandStepEnd::went_on);
    EXPECT_EQ(seen.seen, (std::vector<GameCommand>{{"god", {"0"}}}));
    // Only the first '+' is taken off, so "++forward" still arrives as the press "+forward".
    EXPECT_TRUE(started->held.forward);
    EXPECT_EQ(started->capture_request, "shot");
}

}  // namespace
}  // namespace varlo
