/*
 * Presses single keys through console_key against a real Console and checks the input line, the
 * history cursor and the commands collected for the game. The open flag, the line and the cursor
 * live in ConsoleKeys and carry over from press to press, so the order of presses within a test
 * matters. Tests set a starting state straight in those fields, on a fresh KeysFixture.
 */
#include <gtest/gtest.h>

#include "common/command_buffer.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/console_ui/console_keys.hpp"

namespace varlo {
namespace {

struct KeysFixture {
    bool key(int virtual_key, bool repeat = false) {
        return console_key(keys, virtual_key, true, repeat, loading, console, game_commands, Instant{});
    }
    testing::TempFolder home;
    Console console{home.path()};
    ConsoleKeys keys;
    bool loading = false;
    std::vector<GameCommand> game_commands;
};

TEST(ConsoleKeys, HistoryWalk) {
    struct Step {
        int key;
        std::string line;
        std::optional<std::size_t> cursor;
    };
    struct Case {
        const char* name;
        std::vector<std::string> history;
        std::vector<Step> steps;
    };
    // With two entries, up goes from no cursor to 1, then to 0, and stays at 0. Down from 1 leaves
    // the history and empties the line. An empty history leaves typed text alone, but down without
    // a cursor in a filled history clears it.
    const Case cases[] = {
        {"up with an empty history", {}, {{up_virtual_key, "typed", std::nullopt}}},
        {"down with an empty history", {}, {{down_virtual_key, "typed", std::nullopt}}},
        {"up three times of two",
         {"first", "second"},
         {{up_virtual_key, "second", 1}, {up_virtual_key, "first", 0}, {up_virtual_key, "first", 0}}},
        {"down from the last", {"first", "second"}, {{up_virtual_key, "second", 1}, {down_virtual_key, "", std::nullopt}}},
        {"down from the first", {"first", "second"},
         {{up_virtual_key, "second", 1}, {up_virtual_key, "first", 0}, {down_virtual_key, "second", 1}}},
        {"down without a cursor", {"first"}, {{down_virtual_key, "", std::nullopt}}},
    };
    for (const Case& c : cases) {
        KeysFixture f;
        f.keys.open = true;
        f.keys.input = "typed";
        f.console.history = c.history;
        for (const Step& step : c.steps) {
            EXPECT_TRUE(f.key(step.key)) << c.name;
            EXPECT_EQ(f.keys.input, step.line) << c.name;
            EXPECT_EQ(f.keys.history_cursor, step.cursor) << c.name;
        }
    }
}

TEST(ConsoleKeys, ConsoleKeyFlipsAndIgnoresRepeats) {
    KeysFixture f;
    EXPECT_TRUE(f.key(console_virtual_key));
    EXPECT_TRUE(f.keys.open);
    // A held key repeats; if repeats flipped too, the console would flicker while the key is down.
    EXPECT_FALSE(f.key(console_virtual_key, true));
    EXPECT_TRUE(f.keys.open);
    EXPECT_TRUE(f.key(console_virtual_key));
    EXPECT_FALSE(f.keys.open);
    EXPECT_TRUE(f.keys.input.empty());
}

TEST(ConsoleKeys, KeysDoNothingWhileClosed) {
    KeysFixture f;
    f.console.history = {"first"};
    EXPECT_FALSE(f.key(up_virtual_key));
    EXPECT_FALSE(f.key(enter_virtual_key));
    EXPECT_FALSE(f.key(escape_virtual_key));
    EXPECT_TRUE(f.keys.input.empty());
}

TEST(ConsoleKeys, EnterSubmitsAndClearsTheCursor) {
    KeysFixture f;
    register_command(f.console, "map", "");
    f.keys.open = true;
    f.console.history = {"map old"};
    // Gives the cursor a value first, so that its absence after Enter means something.
    f.key(up_virtual_key);
    f.keys.input = "  map square  ";
    // Enter is taken even as a repeat, unlike the console key.
    EXPECT_TRUE(f.key(enter_virtual_key, true));
    EXPECT_TRUE(f.keys.input.empty());
    EXPECT_FALSE(f.keys.history_cursor.has_value());
    EXPECT_EQ(f.game_commands, (std::vector<GameCommand>{{"map", {"square"}}}));
    EXPECT_EQ(f.console.history.back(), "map square");
    f.key(up_virtual_key);
    EXPECT_EQ(f.keys.input, "map square");
}

TEST(ConsoleKeys, EscapeCancelsLoadingElseCloses) {
    KeysFixture f;
    register_command(f.console, "disconnect", "");
    f.loading = true;
    // Taken although the console is closed, because something is loading; without loading, a
    // closed console leaves Escape alone.
    EXPECT_TRUE(f.key(escape_virtual_key));
    EXPECT_EQ(f.game_commands, (std::vector<GameCommand>{{"disconnect", {}}}));
    EXPECT_FALSE(f.keys.open);
    f.loading = false;
    f.keys.open = true;
    EXPECT_TRUE(f.key(escape_virtual_key));
    EXPECT_FALSE(f.keys.open);
    // Still the one disconnect from before: closing the console adds none.
    EXPECT_EQ(f.game_commands.size(), 1u);
}

}  // namespace
}  // namespace varlo
