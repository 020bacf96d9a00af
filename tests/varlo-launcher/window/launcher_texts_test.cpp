// The launcher window's pure rules: sizes in megabytes, the capture's
// timing, the scaled client area, the account line, the news cut, the
// message line.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varlo-launcher/window/capture_rule.hpp"
#include "varlo-launcher/window/launcher_panels.hpp"
#include "varlo-launcher/window/launcher_state.hpp"
#include "varlo-launcher/window/megabytes.hpp"
#include "varlo-launcher/window/message_line_view.hpp"
#include "varlo-launcher/window/window_loop.hpp"

namespace varlo {
namespace {

// Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4. The last
// row is the largest 64-bit value, which must round up to ...710. Adding half a megabyte before
// dividing would overflow there and wrap round to a small number.
TEST(Megabytes, NearestWholeNumberHalvesToEven) {
    const struct {
        std::uint64_t bytes;
        std::string text;
    } cases[] = {{0, "0"},
                 {499'999, "0"},
                 {500'000, "0"},
                 {500'001, "1"},
                 {1'500'000, "2"},
                 {2'500'000, "2"},
                 {3'500'000, "4"},
                 {1'499'999, "1"},
                 {500'000'000, "500"},
                 {18'446'744'073'709'551'615u, "18446744073710"}};
    for (const auto& c : cases) EXPECT_EQ(megabytes_text(c.bytes), c.text) << c.bytes;
}

// The limit is 1 s, or 6 s while waiting, and the limit itself is not yet due. So 1.001 s is due
// when nothing is waited for and not due otherwise, and past 6 s waiting no longer holds the
// capture back.
TEST(CaptureRule, StrictlyAfterOneSecondAndAtMostSixWhileWaiting) {
    const struct {
        double seconds;
        bool waiting;
        bool due;
    } cases[] = {{0.3, false, false}, {1.0, false, false}, {1.001, false, true}, {1.001, true, false},
                 {6.0, true, false},  {6.001, true, true}, {30.0, false, true}};
    for (const auto& c : cases) EXPECT_EQ(capture_is_due(c.seconds, c.waiting), c.due) << c.seconds << c.waiting;
}

TEST(ScaledClientSize, TruncatedAndSaturated) {
    EXPECT_EQ(scaled_client_size(900, 540, 1.0f), (std::pair<std::uint32_t, std::uint32_t>{900, 540}));
    EXPECT_EQ(scaled_client_size(900, 540, 1.5f), (std::pair<std::uint32_t, std::uint32_t>{1350, 810}));
    // 540 × 1.33 is 718.2, and the fraction is dropped.
    EXPECT_EQ(scaled_client_size(900, 540, 1.33f), (std::pair<std::uint32_t, std::uint32_t>{1197, 718}));
    // Results outside the range go to its nearest end, 0 here and the largest 32-bit value below.
    // A plain cast from float would be undefined for both.
    EXPECT_EQ(scaled_client_size(900, 540, -1.0f), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    EXPECT_EQ(scaled_client_size(900, 540, 1e30f),
              (std::pair<std::uint32_t, std::uint32_t>{4'294'967'295u, 4'294'967'295u}));
}

// The title shows three numbers, without the -p part that version names have.
TEST(LauncherTitle, TheShortBuildText) { EXPECT_EQ(launcher_title(), "varlo launcher 0.0.4"); }

TEST(AccountLineTexts, EveryStateAsItReadsFromTheLeft) {
    using State = AccountStateKinds;
    using Texts = std::vector<StyledText>;
    EXPECT_EQ(account_line_texts(State::Connecting{}), (Texts{{"connecting\u2026", TextStyle::weak}}));
    EXPECT_EQ(account_line_texts(State::Offline{}),
              (Texts{{"offline \u00b7 varlo servers not reachable", TextStyle::weak}}));
    EXPECT_EQ(account_line_texts(State::NotSignedIn{}),
              (Texts{{"online \u00b7 not signed in (the game signs you in through steam)", TextStyle::weak}}));
    // A missing number and an empty last field leave no gap: their texts are left out. With both
    // present, the row below puts "1500" ahead of "#12", which is not the order of the fields.
    EXPECT_EQ(account_line_texts(State::Online{std::nullopt, "ana", ""}),
              (Texts{{"ana", TextStyle::strong}, {"online", TextStyle::plain}}));
    EXPECT_EQ(account_line_texts(State::Online{12, "ana", "1500"}), (Texts{{"ana", TextStyle::strong},
                                                                           {"1500", TextStyle::plain},
                                                                           {"#12", TextStyle::plain},
                                                                           {"online", TextStyle::plain}}));
}

TEST(NewsDisplayText, AtMostTheFirst64KibCutBetweenCharacters) {
    EXPECT_EQ(news_display_text("short news"), "short news");
    // A text of exactly the limit is not cut and gets no ellipsis. The long strings are compared
    // inside EXPECT_TRUE, so a failure does not print them in full.
    const std::string exactly(news_box_limit, 'n');
    EXPECT_TRUE(news_display_text(exactly) == exactly);
    // A two-byte character across the limit goes whole.
    const std::string across = std::string(news_box_limit - 1, 'n') + "\u00e9" + "more";
    // The first byte of the é is the last one within the limit and its second byte falls outside.
    // The cut moves back by one byte, so no half character is left, and the ellipsis comes on top
    // of the limit.
    EXPECT_TRUE(news_display_text(across) == std::string(news_box_limit - 1, 'n') + "\u2026");
    const std::string ten_mib(10 * 1024 * 1024, 'x');
    EXPECT_TRUE(news_display_text(ten_mib) == std::string(news_box_limit, 'x') + "\u2026");
}

TEST(MessageLineView, ErrorsInWhiteOthersInGreyNothingWhenEmpty) {
    EXPECT_EQ(message_line_text({"it broke", true}), "error: it broke");
    EXPECT_EQ(message_line_colour({"it broke", true}), IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(message_line_text({"installed 0.0.5-p1", false}), "installed 0.0.5-p1");
    EXPECT_EQ(message_line_colour({"installed 0.0.5-p1", false}), IM_COL32(140, 140, 140, 255));
    // An empty text gives nothing even when marked as an error, so "error: " never stands alone.
    EXPECT_EQ(message_line_text({"", true}), "");
}

}  // namespace
}  // namespace varlo
