/*
 * Runs clean_broadcast_text over a table of raw texts and checks each result against the expected
 * one, for valid UTF-8, and for fitting in a single reliable message once broadcast_message has
 * wrapped it.
 */
#include "server/host/broadcast_text.hpp"

#include <string>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "net/connection.hpp"
#include "server/host/host_messages.hpp"

namespace varlo {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(BroadcastText, CleanedCutAndFitForOneReliableMessage) {
    struct Case {
        std::string raw;
        std::string clean;
    };
    // The last row shows the byte limit falling between characters: 1 + 245 * 4 = 981 bytes, and
    // one more emoji would make 985, past the 984 left.
    const Case cases[] = {
        {"server restarts in 5 minutes", "server restarts in 5 minutes"},
        {std::string(400, 'a'), std::string(300, 'a')},
        {"  line\nbreak\r\x1b[31m\u0085 ", "line break  [31m"},
        {"\n\t\x01", ""},
        // 300 characters of three bytes fit: 900 bytes
        {repeat("€", 400), repeat("€", 300)},
        // of four bytes they do not: 984 bytes are left after "broadcast "
        {repeat("😀", 300), repeat("😀", 246)},
        {"a" + repeat("😀", 299), "a" + repeat("😀", 245)},
    };
    for (const Case& row : cases) {
        std::string clean = clean_broadcast_text(row.raw);
        EXPECT_EQ(clean, row.clean) << row.raw;
        EXPECT_LE(broadcast_message(clean).size(), max_reliable_message_size);
        EXPECT_TRUE(is_valid_utf8(clean));
    }
}

}  // namespace
}  // namespace varlo
