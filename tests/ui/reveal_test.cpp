// The scrambled reveal: the random characters, the budgets over time, the
// rule over shapes, and the same rule applied to the toolkit's own texts as
// they are submitted.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/ui/imgui_harness.hpp"
#include "ui/reveal.hpp"
#include "ui/reveal_scope.hpp"

namespace varlo::ui {
namespace {

using namespace std::chrono_literals;
using testing::run_frame;

// Runs the reveal at chosen moments and compares the resulting strings with exact expected ones.
// The first tests set the budgets by hand and call the text and shape functions directly; later
// ones give a start, a duration and a lead, from which the budgets follow. The scope tests draw
// real frames and read the texts back through a listener, or count the vertices that came out.
// Budgets and the character counter live in RevealState and are spent as texts pass, so the order
// of the texts decides which characters are settled, random or hidden.
const Instant opened{std::chrono::seconds(100)};

// The cast to clock ticks drops fractions, so a time can land just under its decimal value. Checks
// at a threshold therefore step past it, as with 0.3001 and 0.4501.
Instant at(double seconds) {
    return opened + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
}

// Sets the two budgets without any clock: the first revealed characters are settled, those from
// there up to visible are random, and the rest are hidden. The counter stays at its initial value,
// so the first character uses counter 0.
RevealState budgets(std::uint64_t revealed, std::uint64_t visible, std::uint64_t seed = 0) {
    RevealState state;
    state.revealed = revealed;
    state.visible = visible;
    state.seed = seed;
    return state;
}

UiShape text(std::string s) { return UiShape{TextShape{{}, std::move(s), {}}}; }

// Gives null when the shape holds no text, which is also the case once a fully hidden text has
// been replaced by an EmptyShape.
const TextShape* as_text(const UiShape& shape) { return std::get_if<TextShape>(&shape.value); }

TEST(Reveal, TheSameSeedAndCounterGiveTheSameCharacter) {
    EXPECT_EQ(scramble_alphabet.size(), 48u);
    std::string first_ten;
    for (std::uint64_t counter = 0; counter < 10; ++counter) first_ten += scramble_character(0, counter);
    EXPECT_EQ(first_ten, "r|53n1?j+i");
    // A new seed need not change every character: seeds 0 and 1 both give 'r' at counter 0, and
    // seed 2 does not.
    EXPECT_EQ(scramble_character(1, 0), 'r');
    EXPECT_NE(scramble_character(2, 0), 'r');
}

TEST(Reveal, CountsSaturate) {
    EXPECT_EQ(saturate_count(std::nanf("")), 0u);
    EXPECT_EQ(saturate_count(-3.0f), 0u);
    EXPECT_EQ(saturate_count(3.99f), 3u);
    // This float is 2^64, one more than the largest 64-bit count. Converting it directly would be
    // undefined behaviour, so the limit has to be applied before the cast.
    EXPECT_EQ(saturate_count(18446744073709551616.0f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate_count(std::numeric_limits<float>::infinity()), std::numeric_limits<std::uint64_t>::max());
}

TEST(Reveal, ElapsedTimeIsZeroBeforeTheStart) {
    RevealState state;
    state.start = opened;
    // A start that lies in the future counts as no time passed, so no negative time reaches the
    // budgets.
    EXPECT_EQ(reveal_elapsed(state, opened - 1s), 0.0f);
    EXPECT_FLOAT_EQ(reveal_elapsed(state, at(2.25)), 2.25f);
}

TEST(Reveal, SettledThenRandomThenHidden) {
    // Of ten characters three are settled, three random and four hidden. The counter also advances
    // over settled characters, so the first random one uses counter 3, not 0. Both budgets are
    // spent to zero in the state itself.
    RevealState state = budgets(3, 6);
    const std::string shown = scramble_text(state, "abcdefghij");
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.substr(0, 3), "abc");
    for (std::uint64_t i = 3; i < 6; ++i) EXPECT_EQ(shown[i], scramble_character(0, i)) << i;
    EXPECT_EQ(state.counter, 6u);
    EXPECT_EQ(state.visible, 0u);
    EXPECT_EQ(state.revealed, 0u);
}

TEST(Reveal, WithNoLeadTheTextTypesOut) {
    RevealState state;
    state.start = opened;
    state.rate = 10.0f;
    state.lead = 0.0f;
    // At 10 characters a second, 0.55 s gives 5.5, cut down to 5. With no lead the visible budget
    // equals the revealed one, so no random character appears.
    update_reveal(state, at(0.55));
    EXPECT_EQ(state.revealed, 5u);
    EXPECT_EQ(state.visible, 5u);
    EXPECT_EQ(state.seed, 16u);
    EXPECT_EQ(scramble_text(state, "typewriter"), "typew");

    std::vector<UiShape> shapes{text("typewriter")};
    RevealState timed;
    timed.start = opened;
    timed.duration = 1.0f;
    for (const double t : {0.0, 0.13, 0.5, 0.77}) {
        // Shapes are changed in place, so each moment starts from a fresh copy of the whole text.
        std::vector<UiShape> run = shapes;
        scramble_shapes(timed, run, at(t));
        // At 0.0 s the budget is zero and the text has become an EmptyShape; it counts as an empty
        // string here, which is a valid prefix.
        const std::string shown = as_text(run[0]) ? as_text(run[0])->text : "";
        EXPECT_EQ(shown, std::string("typewriter").substr(0, shown.size())) << t;
    }
}

TEST(Reveal, SixTenthsWithALeadOfFifteenHundredthsSettlesAtFortyFiveHundredths) {
    const std::string whole(90, 'x');
    RevealState state;
    state.start = opened;
    // The lead is taken off the duration: 90 characters settle in 0.6 - 0.15 = 0.45 s, and the
    // lead of 0.15 s is worth 30 characters at that rate.
    state.duration = 0.6f;
    state.lead = 0.15f;
    const auto shown_at = [&](double t) {
        std::vector<UiShape> run{text(whole)};
        scramble_shapes(state, run, at(t));
        return as_text(run[0]) ? as_text(run[0])->text : std::string();
    };
    // 200 characters a second: from 0.3 s all 90 are shown, 60 settled.
    EXPECT_LT(shown_at(0.29).size(), 90u);
    // About 60 characters are settled and the lead adds 30, which just reaches the 90 of the text.
    // At 0.29 s it was 58 + 30 = 88, two short.
    const std::string at_three_tenths = shown_at(0.3001);
    ASSERT_EQ(at_three_tenths.size(), 90u);
    EXPECT_EQ(at_three_tenths.substr(0, 60), whole.substr(0, 60));
    EXPECT_NE(at_three_tenths.substr(60), whole.substr(60));
    EXPECT_NE(shown_at(0.44), whole);
    EXPECT_EQ(shown_at(0.4501), whole);
    // Over: nothing is touched any more, the state included.
    const RevealState before = state;
    // The elapsed time has grown from 0.45 s to 5 s, so an update would have moved the seed. Equal
    // fields show that the update was skipped.
    EXPECT_EQ(shown_at(5.0), whole);
    EXPECT_EQ(state.revealed, before.revealed);
    EXPECT_EQ(state.seed, before.seed);
}

TEST(Reveal, WithNoDurationTheShapesAreNeverTouched) {
    RevealState state;
    state.start = opened;
    state.duration = 0.0f;
    std::vector<UiShape> run{text("hello"), text("world")};
    scramble_shapes(state, run, at(0.0));
    EXPECT_EQ(as_text(run[0])->text, "hello");
    EXPECT_EQ(as_text(run[1])->text, "world");
    // The visible budget is still zero, so the texts passed because the reveal was skipped, not
    // because a large budget covered them.
    EXPECT_EQ(state.visible, 0u);
}

TEST(Reveal, SpacesAndNonAsciiAreNeverScrambledOnlyCut) {
    const std::string spaced = "  \u00e9 \u2500\u00fc  ";  // 8 characters
    // With nothing settled, every character is due to be random, so whatever comes through
    // unchanged is exempt by its kind.
    RevealState all = budgets(0, 100);
    EXPECT_EQ(scramble_text(all, spaced), spaced);
    // The budget counts characters, not bytes: four of them are two spaces, the accented letter
    // and a space, which take five bytes in UTF-8. A cut by bytes would lose the last space.
    RevealState cut = budgets(0, 4);
    EXPECT_EQ(scramble_text(cut, spaced), "  \u00e9 ");
    RevealState lines = budgets(0, 100);
    EXPECT_EQ(scramble_text(lines, "\n\n"), "\n\n");
}

TEST(Reveal, TheBudgetsRunOnFromOneTextToTheNext) {
    // The first text takes 10 from both budgets and leaves 5 settled and 10 visible for the
    // second. The counter runs on too, so the second text's character 5 is drawn with counter 15.
    RevealState state = budgets(15, 20);
    std::vector<UiShape> run{text("0123456789"), text("abcdefghij")};
    for (UiShape& shape : run) scramble_shape(state, shape);
    EXPECT_EQ(as_text(run[0])->text, "0123456789");
    const std::string second = as_text(run[1])->text;
    ASSERT_EQ(second.size(), 10u);
    EXPECT_EQ(second.substr(0, 5), "abcde");
    for (std::uint64_t i = 5; i < 10; ++i) EXPECT_EQ(second[i], scramble_character(0, 10 + i)) << i;
}

TEST(Reveal, TextsBeyondTheVisibleBudgetAreGone) {
    RevealState state = budgets(10, 10);
    std::vector<UiShape> run{text("0123456789"), text("hidden"), text("also")};
    for (UiShape& shape : run) scramble_shape(state, shape);
    EXPECT_EQ(as_text(run[0])->text, "0123456789");
    // A text with no visible character is replaced by an EmptyShape instead of staying as a text
    // of length zero.
    EXPECT_TRUE(std::holds_alternative<EmptyShape>(run[1].value));
    EXPECT_TRUE(std::holds_alternative<EmptyShape>(run[2].value));
}

TEST(Reveal, CountsCharactersOfTextsAndLists) {
    // Lists are counted through all their levels: "ab" gives 2, the other shape 0 and the nested
    // text 2, though that one is five bytes long.
    const UiShape list{ShapeList{text("ab"), UiShape{OtherShape{}}, UiShape{ShapeList{text("\u00e9\u2500")}}}};
    EXPECT_EQ(count_text_chars(list), 4u);
    EXPECT_EQ(count_text_chars(UiShape{OtherShape{}}), 0u);
    EXPECT_EQ(count_text_chars(text("\xff\xfe")), 2u) << "a byte that starts no character counts as one";
}

TEST(Reveal, FormattingRunsAreCutToTheShownText) {
    // With five characters shown, the run 0-3 stays, 3-8 is shortened to 3-5, and 6-8 starts past
    // the end and is dropped. No remaining run may point beyond the cut text.
    UiShape shape{TextShape{{4, 5}, "abcdefgh", {{0, 3, 1}, {3, 8, 2}, {6, 8, 3}}}};
    RevealState state = budgets(5, 5);
    scramble_shape(state, shape);
    const TextShape& cut = *as_text(shape);
    EXPECT_EQ(cut.text, "abcde");
    EXPECT_EQ(cut.runs, (std::vector<FormatRun>{{0, 3, 1}, {3, 5, 2}}));
    EXPECT_EQ(cut.position.x, 4.0f);
    // A text shown whole keeps its runs.
    UiShape whole{TextShape{{}, "ab", {{0, 2, 1}}}};
    RevealState enough = budgets(5, 5);
    scramble_shape(enough, whole);
    EXPECT_EQ(as_text(whole)->runs, (std::vector<FormatRun>{{0, 2, 1}}));
}

// The toolkit's texts in a scope: what is drawn is scramble_text of what was
// submitted, counted over the whole scope.
TEST(RevealScope, ScramblesTheToolkitsTextsAsTheyAreSubmitted) {
    UiContext context = UiContext::create();
    ScreenReveal reveal;
    reveal.state.start = opened;
    reveal.state.duration = 1.0f;
    reveal.state.lead = 0.5f;
    std::vector<std::string> shown;
    // The listener receives the text after scrambling. It is set apart from the context and its
    // lambda refers to locals of this test, so it is cleared before they go away. Texts submitted
    // with no scope active are ignored.
    set_submitted_text_listener([&](std::string_view s) {
        if (active_reveal_scope() != nullptr) shown.emplace_back(s);
    });
    const auto frame = [&](double t) {
        shown.clear();
        return run_frame(context, {}, [&] {
            // The scope is opened before the window, so the label and the button draw on the same
            // budgets in the order they are submitted.
            RevealScope scope(reveal, at(t));
            ImGui::SetNextWindowPos({0, 0});
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::TextUnformatted("0123456789");
            ImGui::Button("abcdefghij");
            ImGui::End();
        });
    };
    // The first frame knows no count yet: the reveal has only begun, as if
    // of one character: one random one shows.
    frame(0.01);
    // One assumed character over 0.5 s is a rate of 2 a second; at 0.01 s none is settled and the
    // lead gives 0.5 * 2 = 1 visible. The button's text is still submitted, but empty.
    EXPECT_EQ(shown, (std::vector<std::string>{std::string(1, scramble_character(0, 0)), ""}));
    // The count covers the full texts, not what was shown of them, and sets the rate of the next
    // frame.
    EXPECT_EQ(reveal.previous_characters, 20u);
    // 20 characters settle in 0.5 s, 40 a second: at 0.125 s, 5 settled and
    // the other 15 random (the lead of 0.5 s is 20 characters).
    frame(0.125);
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(shown[0].size(), 10u);
    EXPECT_EQ(shown[0].substr(0, 5), "01234");
    // The seed follows the elapsed time and is 3 at 0.125 s; it was 0 in the first frame.
    for (std::uint64_t i = 5; i < 10; ++i) EXPECT_EQ(shown[0][i], scramble_character(3, i)) << i;
    ASSERT_EQ(shown[1].size(), 10u);
    for (std::uint64_t i = 0; i < 10; ++i) EXPECT_EQ(shown[1][i], scramble_character(3, 10 + i)) << i;
    // Settled, then over: the texts pass as they are.
    frame(0.5);
    EXPECT_EQ(shown, (std::vector<std::string>{"0123456789", "abcdefghij"}));
    frame(3.0);
    EXPECT_EQ(shown, (std::vector<std::string>{"0123456789", "abcdefghij"}));
    set_submitted_text_listener({});
}

TEST(RevealScope, AHiddenTextDrawsNothingAndTextOutsideTheScopeIsUntouched) {
    UiContext context = UiContext::create();
    ScreenReveal reveal;
    reveal.state.start = opened;
    reveal.state.duration = 1.0f;
    const auto vertices = [](const UiFrameOutput& output) {
        std::size_t count = 0;
        for (const UiClippedPrimitive& primitive : output.primitives) {
            if (const auto* mesh = std::get_if<UiMesh>(&primitive.primitive)) count += mesh->vertices.size();
        }
        return count;
    };
    const auto frame = [&](bool in_scope) {
        return run_frame(context, {}, [&] {
            // The foreground list belongs to no window, so no background or border adds vertices
            // to the count.
            ImDrawList& draw = *ImGui::GetForegroundDrawList();
            if (in_scope) {
                RevealScope scope(reveal, opened);
                draw.AddText({10, 10}, IM_COL32_WHITE, "hidden");
            } else {
                draw.AddText({10, 10}, IM_COL32_WHITE, "hidden");
            }
        });
    };
    EXPECT_EQ(vertices(frame(true)), 0u);
    // Six letters with four vertices each make 24; the hidden text before gave none.
    EXPECT_EQ(vertices(frame(false)), 24u);
}

TEST(RevealScope, TextRunsAreOneShapeWithTheirRunsCut) {
    UiContext context = UiContext::create();
    ScreenReveal reveal;
    reveal.state.start = opened;
    reveal.state.duration = 1.0f;
    // Filling in the count beforehand gives this single frame the right rate, with no earlier
    // frame needed to measure it.
    reveal.previous_characters = 10;  // 10 a second: 4 settled at 0.4 s
    std::vector<std::string> shown;
    set_submitted_text_listener([&](std::string_view s) {
        if (active_reveal_scope() != nullptr) shown.emplace_back(s);
    });
    const std::vector<FormatRun> runs{{0, 3, IM_COL32(255, 0, 0, 255)}, {3, 10, IM_COL32(0, 255, 0, 255)}};
    const UiFrameOutput output = run_frame(context, {}, [&] {
        RevealScope scope(reveal, at(0.4));
        draw_text_runs(*ImGui::GetForegroundDrawList(), {0, 0}, "redgreenxx", runs);
    });
    // One submission of "redg" shows that the runs share one text; drawn separately they would
    // arrive as "red" and "g".
    EXPECT_EQ(shown, (std::vector<std::string>{"redg"}));
    // Three letters in the first run's red, one in the second run's green.
    std::size_t red = 0, green = 0;
    for (const UiClippedPrimitive& primitive : output.primitives) {
        if (const auto* mesh = std::get_if<UiMesh>(&primitive.primitive)) {
            for (const UiVertex& v : mesh->vertices) {
                // The comparison adds one per matching vertex. The colours are opaque, so
                // premultiplying leaves them as they were given.
                red += v.colour == std::array<std::uint8_t, 4>{255, 0, 0, 255};
                green += v.colour == std::array<std::uint8_t, 4>{0, 255, 0, 255};
            }
        }
    }
    EXPECT_EQ(red, 12u);
    EXPECT_EQ(green, 4u);
    set_submitted_text_listener({});
}

}  // namespace
}  // namespace varlo::ui
