#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "common/log_text.hpp"

namespace varlo {
namespace {

struct LogCase {
    std::string name;
    std::string text;
    std::string logged;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class LogSafeText : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogSafeText, Escapes) { EXPECT_EQ(log_safe_text(GetParam().text), GetParam().logged); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LogSafeText,
    ::testing::Values(
        LogCase{"PlainTextUnchanged", "bob the b\xc3\xa9st", "bob the b\xc3\xa9st"},
        LogCase{"NewlineCannotStartALine", "x\n  client 3: fake", "x\\x0a  client 3: fake"},
        LogCase{"TerminalEscape", "\x1b[2J", "\\x1b[2J"},
        LogCase{"C1Controls", "a\xc2\x9b" "b\x7f", "a\\x9bb\\x7f"},
        LogCase{"BackslashDoubledSoEscapesAreUnambiguous", "a\\x0a", "a\\\\x0a"},
        LogCase{"LeadingSpacesCannotPassForAStatusLine", "  client 0: x y", "\\x20\\x20client 0: x y"},
        LogCase{"LeadingNonAsciiSpace", "\xe2\x80\x83" "a b", "\\u2003a b"},
        LogCase{"MalformedBytes", "a\xff", "a\xef\xbf\xbd"},
        LogCase{"CappedWithAMark", std::string(250, 'a'), std::string(200, 'a') + "..."},
        LogCase{"ExactlyAtTheCap", std::string(200, 'a'), std::string(200, 'a')}),
    [](const auto& item) { return item.param.name; });

TEST(TerminalSafeLine, EscapesLikeTheLogButKeepsTheLineWholeAndItsIndent) {
    EXPECT_EQ(terminal_safe_line("  bind x \"say hi\""), "  bind x \"say hi\"");
    EXPECT_EQ(terminal_safe_line(std::string(250, 'a')), std::string(250, 'a'));
    EXPECT_EQ(terminal_safe_line("a\r\n\x1b[2Jb\\"), "a\\x0d\\x0a\\x1b[2Jb\\\\");
    EXPECT_EQ(terminal_safe_line("caf\xe9"), "caf\xef\xbf\xbd");
    EXPECT_EQ(terminal_safe_line(""), "");
}

}  // namespace
}  // namespace varlo
