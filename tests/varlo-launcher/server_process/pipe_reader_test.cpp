// A reader thread over a real child's pipe: what its lines become and the
// end mark after the last one.

#include "varlo-launcher/server_process/server_output.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/wait_until.hpp"

namespace varlo {
namespace {

// Everything one reader sends for the output of `script`, up to its end mark.
std::vector<std::string> lines_of(const std::string& script) {
    ChildStart start;
    start.program = "/bin/sh";
    start.arguments = {"-c", script};
    start.output = ChildStream::pipe;
    Result<ChildProcess> child = ChildProcess::start(start);
    EXPECT_TRUE(child) << child.error();
    if (!child) return {};
    Channel<ServerOutput> channel;
    Receiver<ServerOutput> receiver(channel);
    // The reader thread owns the pipe's end from here on; lines_of sees the output through the
    // channel alone.
    EXPECT_TRUE(start_pipe_reader(child->take_output(), channel));
    std::vector<std::string> lines;
    bool ended = false;
    // A line that arrives in the same batch after the end mark still fails the test, because the
    // loop finishes the batch before ended is returned.
    EXPECT_TRUE(test::wait_until([&] {
        for (ServerOutput& output : drain_lines(receiver)) {
            EXPECT_FALSE(ended) << "a line after the end mark";
            if (std::holds_alternative<ServerOutputEnd>(output)) {
                ended = true;
            } else {
                lines.push_back(std::get<std::string>(output));
            }
        }
        return ended;
    }));
    // Waiting after the end mark also reaps the child. The scripts must therefore exit with 0.
    EXPECT_EQ(child->wait(), 0);
    return lines;
}

TEST(PipeReader, LinesLoseTheirTrailingWhiteSpaceOnly) {
    // The carriage return, the two blanks and the tab go, while the blanks before "indented" stay.
    // The empty line comes as "", and "last" comes without a newline after it.
    EXPECT_EQ(lines_of("printf 'x\\r\\nx  \\n  indented\\t\\n\\nlast'"),
              (std::vector<std::string>{"x", "x", "  indented", "", "last"}));
}

TEST(PipeReader, UnicodeBlanksAtTheEndGoAndBadBytesBecomeReplacementCharacters) {
    // The octal bytes 342 200 203 are U+2003, a blank of three bytes that is trimmed whole. Byte
    // 377 can't occur in UTF-8 and becomes one U+FFFD.
    EXPECT_EQ(lines_of("printf 'caf\\303\\251\\342\\200\\203\\nbad \\377 byte\\n'"),
              (std::vector<std::string>{"caf\u00e9", "bad \ufffd byte"}));
}

// Lines cut by the 8 KiB reads come whole.
TEST(PipeReader, LongOutputComesLineByLineInOrder) {
    const std::vector<std::string> lines = lines_of("seq 1 20000");
    ASSERT_EQ(lines.size(), 20000u);
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], std::to_string(i + 1));
}

TEST(PipeReader, AnEndlessLineComesInPieces) {
    // No newline comes before 150000 characters, so the reader cuts twice at the limit. The
    // newline from echo ends the third piece and adds no empty line.
    const std::vector<std::string> lines = lines_of("head -c 150000 /dev/zero | tr '\\0' a; echo");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), output_line_limit);
    EXPECT_EQ(lines[1].size(), output_line_limit);
    EXPECT_EQ(lines[2].size(), 150000u - 2 * output_line_limit);
}

TEST(PipeReader, NothingPrintedIsOnlyTheEndMark) { EXPECT_TRUE(lines_of("true").empty()); }

TEST(TrimEnd, KeepsLeadingBlanks) {
    // The trim crosses a mix of U+3000, carriage return and newline in one go.
    EXPECT_EQ(trim_end_white_space("  a b \u3000\r\n"), "  a b");
    EXPECT_EQ(trim_end_white_space(" \t"), "");
}

}  // namespace
}  // namespace varlo
