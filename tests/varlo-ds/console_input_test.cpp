#include "varlo-ds/console_input.hpp"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using Lines = std::vector<std::string>;

// Everything the reader sent for the input, and whether it closed the
// channel after.
struct ReadOutcome {
    Lines lines;
    bool closed = false;
};

ReadOutcome read_all(const std::string& input) {
    std::istringstream stream(input);
    Channel<std::string> channel;
    read_console_lines(stream, channel);
    ReadOutcome outcome{.lines = {}, .closed = channel.closed()};
    while (std::optional<std::string> line = channel.try_receive()) outcome.lines.push_back(*line);
    return outcome;
}

TEST(ConsoleInput, SplitsLinesAtLineFeedsWithOrWithoutCarriageReturns) {
    struct Case {
        const char* input;
        Lines lines;
    };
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
    for (const Case& c : cases) {
        ReadOutcome outcome = read_all(c.input);
        EXPECT_EQ(outcome.lines, c.lines) << c.input;
        EXPECT_TRUE(outcome.closed) << c.input;
    }
}

TEST(ConsoleInput, BytesThatAreNotUtf8EndTheReadingAfterTheLinesBefore) {
    ReadOutcome outcome = read_all("status\nbad \xff byte\nquit\n");
    EXPECT_EQ(outcome.lines, Lines{"status"});
    EXPECT_TRUE(outcome.closed);
}

TEST(ConsoleInput, StopsWhenNobodyReceives) {
    std::istringstream stream("a\nb\n");
    Channel<std::string> channel;
    channel.close();
    read_console_lines(stream, channel);
    EXPECT_FALSE(channel.try_receive().has_value());
    std::string rest;
    std::getline(stream, rest);
    EXPECT_EQ(rest, "b");
}

}  // namespace
}  // namespace varlo
