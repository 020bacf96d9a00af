/*
 * Checks which lines read_console_lines puts in its channel, first from a scripted source on the
 * test's own thread, then through ConsoleInputThread on a real pipe. read_all lets the reader run
 * to its end before it takes any line out, so those tests need no timing. The thread tests receive
 * while the reader is running, with a deadline that keeps a failure from hanging. A line gets
 * through if it is valid UTF-8 and no longer than max_console_line_bytes.
 */
#include "varlo-ds/console_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A byte source that hands out its text in pieces of at most `piece` bytes,
// then the end it was given.
struct PieceSource {
    std::string text;
    std::size_t piece = 4096;
    InputEnd end = InputEnd::ended;
    std::size_t reads = 0;

    // The end comes only on a read after the last byte has gone out, never together with text.
    // With piece 1, "\r\n" takes two reads, so the reader has to remember the carriage return
    // between them.
    InputRead operator()(std::span<char> buffer) {
        ++reads;
        if (text.empty()) return end;
        const std::size_t count = std::min({piece, buffer.size(), text.size()});
        std::memcpy(buffer.data(), text.data(), count);
        text.erase(0, count);
        return count;
    }
};

// Everything the reader sent for the input, and whether it closed the
// channel after.
struct ReadOutcome {
    Lines lines;
    bool closed = false;
};

// std::ref makes the reader draw from this function's own copy of the source. closed is noted
// before the lines are drained, since a closed channel still hands out what was sent to it.
ReadOutcome read_all(PieceSource source) {
    Channel<std::string> channel;
    read_console_lines(std::ref(source), channel);
    ReadOutcome outcome{.lines = {}, .closed = channel.closed()};
    while (std::optional<std::string> line = channel.try_receive()) outcome.lines.push_back(*line);
    return outcome;
}

TEST(ConsoleInput, SplitsLinesAtLineFeedsWithOrWithoutCarriageReturns) {
    struct Case {
        const char* input;
        Lines lines;
    };
    // Only the one carriage return directly before a line feed is taken off: "a\r\r\n" keeps its
    // first, and "last\r" keeps its own because no line feed follows. Empty input gives no line,
    // but a bare line feed gives an empty one.
    const Case cases[] = {
        {"status\r\nquit\n", {"status", "quit"}},
        {"status", {"status"}},
        {"status\nquit", {"status", "quit"}},
        {"", {}},
        {"\n\n", {"", ""}},
        {"   \n", {"   "}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
        {"last\r", {"last\r"}},
        {"say \xc3\xa9t\xc3\xa9\n", {"say \xc3\xa9t\xc3\xa9"}},
    };
    // Whole, and a byte at a time: where the reads cut the input never
    // shows in the lines.
    for (std::size_t piece : {std::size_t{4096}, std::size_t{1}}) {
        for (const Case& c : cases) {
            ReadOutcome outcome = read_all({.text = c.input, .piece = piece});
            EXPECT_EQ(outcome.lines, c.lines) << c.input << " in pieces of " << piece;
            EXPECT_TRUE(outcome.closed) << c.input;
        }
    }
}

TEST(ConsoleInput, ALineThatIsNotUtf8IsDroppedAndTheLinesAfterItStillCome) {
    struct Case {
        const char* input;
        Lines lines;
    };
    const Case cases[] = {
        {"status\n\xff\xfe\nquit\n", {"status", "quit"}},
        {"status\nbad \xff byte\nquit\n", {"status", "quit"}},
        // A character cut by the line feed is no character.
        {"say \xc3\nquit\n", {"quit"}},
        {"quit\n\xff", {"quit"}},
    };
    for (const Case& c : cases) {
        ReadOutcome outcome = read_all({.text = c.input, .piece = 3});
        EXPECT_EQ(outcome.lines, c.lines) << c.input;
        EXPECT_TRUE(outcome.closed) << c.input;
    }
}

TEST(ConsoleInput, AnOverlongLineIsDroppedUpToItsLineFeed) {
    const std::string longest(max_console_line_bytes, 'a');
    // The first line is exactly at the limit and passes; the b makes the second one too long. The
    // last is too long as well and has no line feed, so the end of the input must not let it
    // through.
    ReadOutcome outcome = read_all({.text = longest + "\n" + longest + "b\r\nquit\n" + longest + "c", .piece = 1000});
    EXPECT_EQ(outcome.lines, (Lines{longest, "quit"}));
}

TEST(ConsoleInput, AStoppedReaderDropsItsHalfLine) {
    // With InputEnd::ended the leftover "qu" would count as a last line; stopped and failed
    // discard it.
    ReadOutcome outcome = read_all({.text = "status\nqu", .end = InputEnd::stopped});
    EXPECT_EQ(outcome.lines, Lines{"status"});
    EXPECT_TRUE(outcome.closed);
    outcome = read_all({.text = "status\nqu", .end = InputEnd::failed});
    EXPECT_EQ(outcome.lines, Lines{"status"});
}

TEST(ConsoleInput, StopsWhenNobodyReceives) {
    PieceSource source{.text = "a\nb\n", .piece = 2};
    Channel<std::string> channel;
    channel.close();
    read_console_lines(std::ref(source), channel);
    EXPECT_FALSE(channel.try_receive().has_value());
    // The first read takes "a\n", and as the closed channel refuses that line, the reader stops
    // with "b\n" unread.
    EXPECT_EQ(source.text, "b\n");
    EXPECT_EQ(source.reads, 1u);
}

// The thread over a real pipe: lines come as they are written, and stop()
// ends it while it waits for input that never comes.
TEST(ConsoleInputThread, StopEndsAWaitingReaderAndJoinsIt) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Channel<std::string> lines;
    ConsoleInputThread thread;
    thread.start(lines, ends[0]);
    ASSERT_EQ(::write(ends[1], "status\n\xff\nqu", 11), 11);
    Waited<std::string> first = lines.receive_until(std::chrono::steady_clock::now() + 30s);
    ASSERT_EQ(first.index(), 0u);
    EXPECT_EQ(std::get<0>(first), "status");
    EXPECT_TRUE(thread.running());
    thread.stop();
    EXPECT_FALSE(thread.running());
    EXPECT_TRUE(lines.closed());
    EXPECT_FALSE(lines.try_receive().has_value());
    thread.stop();  // a second stop is nothing
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ConsoleInputThread, EndsByItselfWhenThePipeCloses) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Channel<std::string> lines;
    ConsoleInputThread thread;
    thread.start(lines, ends[0]);
    ASSERT_EQ(::write(ends[1], "a\nb", 3), 3);
    ::close(ends[1]);
    std::vector<std::string> got;
    for (;;) {
        Waited<std::string> next = lines.receive_until(std::chrono::steady_clock::now() + 30s);
        // A passed deadline also leaves the loop here, but only a closed channel meets the check.
        if (next.index() != 0) {
            EXPECT_TRUE(std::holds_alternative<ChannelClosed>(next));
            break;
        }
        got.push_back(std::get<0>(next));
    }
    EXPECT_EQ(got, (Lines{"a", "b"}));
    thread.stop();
    ::close(ends[0]);
}

}  // namespace
}  // namespace varlo
