// The in-game overlays painted into a recording painter (texts, places,
// colours exact), the scoreboard's click areas from a fake, and the player
// menu and a real scoreboard click on a headless toolkit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/support/full_overlay_view.hpp"
#include "tests/varlo/menu/menu_fixture.hpp"
#include "ui/panels.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/menu/overlays.hpp"

namespace varlo {
namespace {

using ui::FontFamily;

// One recorded painter call, whose fields change meaning with the kind. For text, a is the top
// left and size the font size; for rectangles a and b are the min and max corners; for circles a
// is the centre and size holds the radius. Only strokes set width, and only a path fills points.
struct Op {
    std::string kind;  // text, line, path, fill_rect, outline_rect, fill_circle, outline_circle, image
    std::string text;
    FontFamily family = FontFamily::proportional;
    float size = 0;
    ImVec2 a;
    ImVec2 b;
    OverlayColour colour;
    float width = 0;
    std::vector<ImVec2> points;
};

// Every glyph is half its size wide and the line as high as the size.
class RecordingPainter final : public OverlayPainter {
public:
    std::vector<Op> ops;

    // The measured size depends on nothing but the glyph count and font size, so the tests can
    // work out aligned positions by hand. The wrap width is ignored, and a text with line breaks
    // still measures as a single line.
    ImVec2 text_size(FontFamily, float size, std::string_view text, std::optional<float>) override {
        std::size_t glyphs = 0;
        // Counts UTF-8 lead bytes by skipping continuation bytes (10xxxxxx), so a multi-byte
        // character is one glyph: "±0" is three bytes but measures two glyphs wide.
        for (const char c : text) glyphs += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
        return ImVec2(static_cast<float>(glyphs) * size * 0.5f, size);
    }
    void text(ImVec2 at, FontFamily family, float size, std::string_view text, OverlayColour colour,
              std::optional<float>) override {
        // The text is copied into the op because a string_view may point at a buffer that is gone
        // by the time a test looks at it.
        ops.push_back({"text", std::string(text), family, size, at, {}, colour, 0, {}});
    }
    void line(ImVec2 from, ImVec2 to, OverlayColour colour, float width) override {
        ops.push_back({"line", {}, {}, 0, from, to, colour, width, {}});
    }
    void path(std::span<const ImVec2> points, OverlayColour colour, float width) override {
        ops.push_back({"path", {}, {}, 0, {}, {}, colour, width, {points.begin(), points.end()}});
    }
    void fill_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float) override {
        ops.push_back({"fill_rect", {}, {}, 0, min, max, colour, 0, {}});
    }
    void outline_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float, float width) override {
        ops.push_back({"outline_rect", {}, {}, 0, min, max, colour, width, {}});
    }
    void fill_circle(ImVec2 centre, float radius, OverlayColour colour) override {
        ops.push_back({"fill_circle", {}, {}, radius, centre, {}, colour, 0, {}});
    }
    void outline_circle(ImVec2 centre, float radius, OverlayColour colour, float width) override {
        ops.push_back({"outline_circle", {}, {}, radius, centre, {}, colour, width, {}});
    }
    void image(UiTextureKey, ImVec2 min, ImVec2 max, OverlayColour colour) override {
        ops.push_back({"image", {}, {}, 0, min, max, colour, 0, {}});
    }

    // The coloured (not shadow) paint of a text.
    const Op* text_op(std::string_view text) const {
        // Returns the first match in paint order. Pure black counts as a shadow whatever its
        // alpha, so the colour checks see the real text. The pointer leads into ops and is dead
        // after the next paint, which clears the list.
        for (const Op& op : ops) {
            if (op.kind == "text" && op.text == text && !(op.colour.r == 0 && op.colour.g == 0 && op.colour.b == 0)) {
                return &op;
            }
        }
        return nullptr;
    }
    // Keeps paint order, so tests can pick an element by index, such as the second filled
    // rectangle. As with text_op, the pointers last only until the next paint.
    std::vector<const Op*> of_kind(std::string_view kind) const {
        std::vector<const Op*> found;
        for (const Op& op : ops) {
            if (op.kind == kind) found.push_back(&op);
        }
        return found;
    }
};

// Stands in for the toolkit's hit testing. A test sets pointers by client number before painting,
// and reads asked afterwards to see which rows were queried.
class FakeAreas final : public ScoreboardPointerAreas {
public:
    std::map<std::uint8_t, RowPointer> pointers;
    std::vector<std::uint8_t> asked;
    RowPointer row_area(std::uint8_t client, ImRect) override {
        asked.push_back(client);
        // Indexing the map inserts a value-initialised RowPointer for a client the test never set,
        // so such a row is simply not clicked.
        return pointers[client];
    }
};

// Turns 0 to 255 channels into the 0 to 1 fractions of OverlayColour, so expectations can be
// written as byte values. Nothing is clamped.
OverlayColour rgb(int r, int g, int b, int alpha = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(alpha) / 255.0f};
}

// The tolerance absorbs float rounding but is far below one byte step (1/255, about 0.0039), so a
// colour that is off by a single step still fails.
void expect_colour(const OverlayColour& actual, const OverlayColour& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4f);
    EXPECT_NEAR(actual.g, expected.g, 1e-4f);
    EXPECT_NEAR(actual.b, expected.b, 1e-4f);
    EXPECT_NEAR(actual.a, expected.a, 1e-4f);
}

// The positions expected below are worked out from this size: the centre is (640, 360), and
// bottom-anchored items are written as 720 minus an offset.
const ImRect screen(ImVec2(0.0f, 0.0f), ImVec2(1280.0f, 720.0f));

// Keeps what has to outlive a single paint. target is handed back in on each call, so a menu
// opened by one paint is still open in the next; areas.asked is not cleared either and grows over
// paints.
struct Painted {
    RecordingPainter painter;
    FakeAreas areas;
    std::array<std::uint8_t, 2> target{};
    std::optional<PlayerMenuPlace> menu;
    void paint(const OverlayView& view) {
        // Without this, text_op would find the texts of an earlier paint first. It also
        // invalidates every Op pointer taken before the call.
        painter.ops.clear();
        menu = paint_overlays(painter, view, screen, areas, target);
    }
};

// Sets only what identifies a player; rating, shots, ping and the rest keep their defaults, which
// the scoreboard test relies on for its "-" cells.
ScoreRow score_row(std::uint8_t slot, std::string name) {
    ScoreRow row;
    row.slot = slot;
    row.name = std::move(name);
    return row;
}

TEST(Overlays, HealthNumberColourAndBar) {
    struct Case {
        std::int32_t health;
        std::string shown;
        OverlayColour colour;
    };
    const OverlayColour red = rgb(255, 70, 60);
    const OverlayColour yellow = rgb(255, 210, 60);
    const OverlayColour white = rgb(255, 255, 255);
    // The cases sit on both sides of the colour limits: 24 is red and 25 yellow, 49 yellow and 50
    // white. The outer two show that the number is raised to 0 from below but not cut at 100.
    for (const Case& c : {Case{-5, "0", red}, Case{24, "24", red}, Case{25, "25", yellow}, Case{49, "49", yellow},
                          Case{50, "50", white}, Case{150, "150", white}}) {
        Painted p;
        OverlayView view;
        view.health = c.health;
        view.health_bar = true;
        p.paint(view);
        const Op* text = p.painter.text_op(c.shown);
        ASSERT_NE(text, nullptr) << c.health;
        EXPECT_EQ(text->family, FontFamily::monospace);
        EXPECT_EQ(text->size, 36.0f);
        expect_colour(text->colour, c.colour);
        // Anchored left-bottom at (32, 720 - 32).
        EXPECT_EQ(text->a.x, 32.0f);
        // The op records the top left corner, so bottom anchoring shows up as the font size
        // subtracted once more: 720 - 32 - 36 = 652.
        EXPECT_EQ(text->a.y, 720.0f - 32.0f - 36.0f);
        const auto rects = p.painter.of_kind("fill_rect");
        ASSERT_GE(rects.size(), 2u);
        // The coloured bar is the second filled rectangle painted. It is expected even at zero
        // health, where its width is 0.
        const Op& bar = *rects[1];
        EXPECT_EQ(bar.a.x, 112.0f);
        // Unlike the number, the bar stops at 100: health 24 gives 33.6 of the 140 pixels, while
        // 150 gives the full 140 and -5 gives 0.
        const float expected = static_cast<float>(std::clamp(c.health, 0, 100)) / 100.0f * 140.0f;
        EXPECT_FLOAT_EQ(bar.b.x - bar.a.x, expected) << c.health;
        expect_colour(bar.colour, c.colour);
    }
}

TEST(Overlays, HiddenHealthPaintsNoNumber) {
    Painted p;
    OverlayView view;
    view.health = 80;
    view.hide_health = true;
    p.paint(view);
    EXPECT_EQ(p.painter.text_op("80"), nullptr);
}

TEST(Overlays, ArcWithEqualEndsIsOneSegmentAndArcsFollowTheirLength) {
    Painted p;
    OverlayView view;
    // The first arc has equal ends at 10 degrees, the second runs from 0 to 90 with its flag set.
    // The flag selects the darker of the two greens checked below.
    view.strafe_ring = OverlayRing{{{10.0f, 10.0f, false}, {0.0f, 90.0f, true}}, -20.0f, 20.0f, 5.0f, 0.0f};
    p.paint(view);
    const auto paths = p.painter.of_kind("path");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->points.size(), 2u);
    expect_colour(paths[0]->colour, rgb(80, 200, 90, 170));
    // 46 points make 45 segments, so a 90 degree arc is split into steps of 2 degrees. The
    // equal-ended arc still gets two points, the fewest that form a line.
    EXPECT_EQ(paths[1]->points.size(), 46u);
    expect_colour(paths[1]->colour, rgb(41, 110, 49, 150));
    // 0 degrees is straight up, 90 to the right.
    EXPECT_NEAR(paths[1]->points.front().x, 640.0f, 1e-3f);
    // The ring has a radius of 70 around the screen centre, so this arc starts at (640, 290) and
    // ends at (710, 360).
    EXPECT_NEAR(paths[1]->points.front().y, 360.0f - 70.0f, 1e-3f);
    EXPECT_NEAR(paths[1]->points.back().x, 640.0f + 70.0f, 1e-3f);
    EXPECT_NEAR(paths[1]->points.back().y, 360.0f, 1e-3f);
    const auto dots = p.painter.of_kind("fill_circle");
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]->size, 4.5f);
}

TEST(Overlays, BuiltInCrossScaleIsClamped) {
    // Each pair is the scale given and the scale it must be drawn at. NaN needs its own case
    // because comparisons with it are false, so a plain std::clamp would hand it through into the
    // coordinates.
    for (const auto& [scale, as] : {std::pair{10.0f, 4.0f}, std::pair{0.0f, 0.5f}, std::pair{NAN, 0.5f}}) {
        Painted p;
        OverlayView view;
        view.crosshair_scale = scale;
        p.paint(view);
        const auto lines = p.painter.of_kind("line");
        ASSERT_EQ(lines.size(), 8u);
        // The first arm goes right from 3 s to 9 s, black and 3 wide first.
        EXPECT_FLOAT_EQ(lines[0]->a.x, 640.0f + 3.0f * as);
        EXPECT_FLOAT_EQ(lines[0]->b.x, 640.0f + 9.0f * as);
        EXPECT_EQ(lines[0]->width, 3.0f);
        // The thin strokes begin at index 4, after the wide ones, so they lie on top. Painting arm
        // by arm instead would move them to other indices and fail here.
        EXPECT_EQ(lines[4]->width, 1.5f);
    }
}

TEST(Overlays, CrosshairImageBoxFollowsAspectAndSizeLimit) {
    struct Case {
        float size, aspect, width, height;
    };
    // Aspect is width over height, and the size applies to the longer side: 32 at 0.5 gives 16 by
    // 32, at 2.0 it gives 32 by 16. A size of 600 is cut to 512.
    for (const Case& c : {Case{32, 0.5f, 16, 32}, Case{32, 2.0f, 32, 16}, Case{600, 1.0f, 512, 512}}) {
        Painted p;
        OverlayView view;
        view.crosshair_image = UiTextureKey{1, 2};
        view.image_size = c.size;
        view.image_aspect = c.aspect;
        view.crosshair_colour = {1.0f, 0.5f, 1.0f};
        view.image_tint = {1.0f, 4.0f, 0.5f, 0.25f};
        p.paint(view);
        const auto images = p.painter.of_kind("image");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_FLOAT_EQ(images[0]->b.x - images[0]->a.x, c.width);
        EXPECT_FLOAT_EQ(images[0]->b.y - images[0]->a.y, c.height);
        // Crosshair colour and tint are multiplied per channel and limited to 1: green is 0.5 * 4
        // = 2, painted as 1, and blue is 1 * 0.5. Alpha comes from the tint alone.
        expect_colour(images[0]->colour, {1.0f, 1.0f, 0.5f, 0.25f});
    }
}

TEST(Overlays, ChatFromServerInGoldAndNewestLowest) {
    Painted p;
    OverlayView view;
    // Lines are listed oldest first. An empty name marks a line from the server, which is painted
    // under the name "server"; the last number is the line's opacity, seen again in ann's colour.
    view.chat_lines = {{"", "restarting", 1.0f}, {"ann", "hi", 0.5f}};
    p.paint(view);
    const Op* server = p.painter.text_op("server");
    ASSERT_NE(server, nullptr);
    expect_colour(server->colour, rgb(255, 210, 60));
    const Op* ann = p.painter.text_op("ann");
    ASSERT_NE(ann, nullptr);
    expect_colour(ann->colour, {110.0f / 255.0f, 150.0f / 255.0f, 1.0f, 0.5f});
    // Lines stack upwards in steps of 22 from a base 116 above the bottom edge: the newest starts
    // at 582 and the one before it at 560.
    EXPECT_EQ(ann->a.y, 720.0f - 116.0f - 22.0f);
    EXPECT_EQ(server->a.y, 720.0f - 116.0f - 44.0f);
    ASSERT_NE(p.painter.text_op(": hi"), nullptr);
}

TEST(Overlays, KillFeedLineIsThreePiecesAtItsRow) {
    Painted p;
    OverlayView view;
    // The first two entries only push the third down to its row. Their names differ from the
    // third's because text_op returns the first match and would otherwise report the wrong row.
    view.kill_feed = {{"a", "b", "knife", 1.0f}, {"c", "d", "knife", 1.0f}, {"ann", "bob", "lg", 1.0f}};
    p.paint(view);
    const Op* first = p.painter.text_op("ann");
    const Op* word = p.painter.text_op("  lg  ");
    const Op* second = p.painter.text_op("bob");
    ASSERT_TRUE(first && word && second);
    EXPECT_EQ(first->a.x, 16.0f);
    EXPECT_EQ(first->a.y, 60.0f);
    EXPECT_EQ(word->a.y, 60.0f);
    // Each piece starts where the one before it ends, by measured width. At 8 per glyph, "ann"
    // puts the word at 40, and the six glyphs of "  lg  ", spaces included, put the second name at
    // 88.
    EXPECT_EQ(word->a.x, 16.0f + 3 * 8.0f);
    EXPECT_EQ(second->a.x, 16.0f + 3 * 8.0f + 6 * 8.0f);
    expect_colour(first->colour, rgb(255, 255, 255));
    expect_colour(word->colour, rgb(110, 150, 255));
    expect_colour(second->colour, rgb(255, 255, 255));
}

TEST(Overlays, FightLossWithSmallChangeShowsGreyZero) {
    Painted p;
    OverlayView view;
    // The change of -0.4 rounds to zero, so it is shown as "±0" in grey rather than with a minus
    // sign. The word keeps its loss colour, since that follows the result kind and not the number.
    view.fight_result = OverlayFightResult{FightResultKind::loss, "vs bob", 1.0f, -0.4};
    p.paint(view);
    const Op* word = p.painter.text_op("loss");
    ASSERT_NE(word, nullptr);
    expect_colour(word->colour, rgb(255, 80, 80));
    EXPECT_EQ(word->size, 44.0f);
    const Op* change = p.painter.text_op("±0");
    ASSERT_NE(change, nullptr);
    expect_colour(change->colour, rgb(190, 190, 190));
    // Left of the change: centre + half the word (4 glyphs of 22) + 14.
    EXPECT_EQ(change->a.x, 640.0f + 44.0f + 14.0f);
    ASSERT_NE(p.painter.text_op("vs bob"), nullptr);
}

TEST(Overlays, ScoreboardBoxRowsSpectatorsAndHint) {
    Painted p;
    OverlayView view;
    OverlayScoreboard board;
    board.header = "duel";
    ScoreRow ann = score_row(0, "ann");
    ann.rating = Rating{2310, 2, false};
    // Two hits in three shots is 66.67 percent, and the "66%" expected below shows that the value
    // is cut down, not rounded.
    ann.lg_shots = 3;
    ann.lg_hits = 2;
    ann.seconds = 125;
    ann.ping = 17;
    ann.frags = 4;
    // Only ann has a rating and shots. The other two rows stay at their defaults to exercise the
    // cells that have nothing to show.
    board.rows = {ann, score_row(1, "bob"), score_row(2, "cy")};
    board.muted = {0, 0, 0};
    board.spectators = {"dee", "eve"};
    view.scoreboard = board;
    p.paint(view);
    const Op& box = *p.painter.of_kind("fill_rect").front();
    EXPECT_EQ(box.a.x, 640.0f - 366.0f);
    EXPECT_EQ(box.a.y, 0.15f * 720.0f);
    EXPECT_EQ(box.b.x - box.a.x, 732.0f);
    // The height follows the content: seven lines of 26, three of them players, plus 32, which
    // makes 214. Adding a line to the board changes this number.
    EXPECT_EQ(box.b.y - box.a.y, 26.0f * 7.0f + 32.0f);
    ASSERT_NE(p.painter.text_op("duel  ·  3 players"), nullptr);
    const Op* name = p.painter.text_op("ann");
    ASSERT_NE(name, nullptr);
    expect_colour(name->colour, rgb(90, 169, 255));
    // Lines below the title start 42 under the box's top at 108 and are 26 apart. The first player
    // is on the second of them, at 176; the spectators and the hint follow after the three
    // players.
    EXPECT_EQ(name->a.y, 0.15f * 720.0f + 42.0f + 26.0f);
    ASSERT_NE(p.painter.text_op(format_rating(*ann.rating)), nullptr);
    const Op* accuracy = p.painter.text_op("66%");
    ASSERT_NE(accuracy, nullptr);
    // The column is right-aligned, so the check is on the text's end: three glyphs of 8 must
    // finish 576 from the box's left edge, whatever the number of digits.
    EXPECT_EQ(accuracy->a.x + 3 * 8.0f, 640.0f - 366.0f + 576.0f);
    ASSERT_NE(p.painter.text_op("2:05"), nullptr);
    ASSERT_NE(p.painter.text_op("17"), nullptr);
    // Without shots and rating: "-" twice per row, the name in white.
    const Op* bob = p.painter.text_op("bob");
    ASSERT_NE(bob, nullptr);
    expect_colour(bob->colour, rgb(255, 255, 255));
    // This counts the raw ops and does not skip black text as text_op does, so a dash painted with
    // a shadow would be counted twice.
    const auto dashes = std::count_if(p.painter.ops.begin(), p.painter.ops.end(),
                                      [](const Op& op) { return op.kind == "text" && op.text == "-"; });
    EXPECT_EQ(dashes, 4);
    const Op* spectators = p.painter.text_op("spectators: dee, eve");
    ASSERT_NE(spectators, nullptr);
    EXPECT_EQ(spectators->a.y, 0.15f * 720.0f + 42.0f + 4 * 26.0f);
    const Op* hint = p.painter.text_op("right-click to use the mouse");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->a.y, 0.15f * 720.0f + 42.0f + 5 * 26.0f);
    EXPECT_TRUE(p.areas.asked.empty()) << "no click areas while the mouse is locked";
}

TEST(Overlays, RowClicksOpenCloseAndMoveThePlayerMenu) {
    Painted p;
    OverlayView view;
    OverlayScoreboard board;
    board.rows = {score_row(0, "me"), score_row(3, "ann"), score_row(5, "bob")};
    board.muted = {0, 1, 0};
    board.own_row_highlight = true;
    board.own_client = 0;
    board.mouse_free = true;
    view.scoreboard = board;

    // The second flag is the click: further down, {false, true} is enough to choose a row. The
    // fake keeps reporting it on every paint until the test resets it.
    p.areas.pointers[3] = {true, true};
    p.paint(view);
    // The first byte says whether the menu is open, the second which client it belongs to. It
    // holds the client number 3, not the row index 1, so it stays right when rows are reordered.
    EXPECT_EQ(p.target, (std::array<std::uint8_t, 2>{1, 3}));
    ASSERT_TRUE(p.menu);
    EXPECT_EQ(p.menu->row->name, "ann");
    EXPECT_EQ(p.menu->muted, 1);
    EXPECT_EQ(p.menu->top_left.x, 640.0f - 366.0f + 740.0f);
    // ann is at row index 1, so her row starts at 108 + 42 + 2 * 26 = 202, and the menu sits 4
    // above that. Its left edge is 8 to the right of the 732 wide box.
    EXPECT_EQ(p.menu->top_left.y, 0.15f * 720.0f + 42.0f + 2 * 26.0f - 4.0f);
    EXPECT_EQ(std::count(p.areas.asked.begin(), p.areas.asked.end(), 0), 0) << "the own row is highlighted";
    ASSERT_NE(p.painter.text_op("click a name for their menu · tab, esc or right-click locks the mouse"), nullptr);
    EXPECT_EQ(p.painter.of_kind("outline_rect").size(), 1u);

    // Nothing was reset, so the fake reports a second click on row 3, and the open menu toggles
    // shut.
    p.paint(view);
    EXPECT_EQ(p.target[0], 0) << "the same row again closes";
    EXPECT_FALSE(p.menu);

    // The click still standing on row 3 opens the menu again. That is needed so that the click on
    // row 5 moves an open menu instead of opening a closed one.
    p.paint(view);
    p.areas.pointers[3] = {};
    p.areas.pointers[5] = {false, true};
    p.paint(view);
    EXPECT_EQ(p.target, (std::array<std::uint8_t, 2>{1, 5}));

    // The click is taken back before the row is removed, so the menu can only close because client
    // 5 is no longer among the rows.
    p.areas.pointers[5] = {};
    view.scoreboard->rows.pop_back();
    p.paint(view);
    EXPECT_EQ(p.target[0], 0) << "closed once the player left";
    EXPECT_FALSE(p.menu);
}

TEST(Overlays, InputKeysAndBroadcastAndCorner) {
    Painted p;
    OverlayView view;
    // The first flag is w and the sixth crouch; both are held here, and the unheld a serves as the
    // contrast.
    view.input_keys = OverlayKeys{true, false, false, false, false, true, false, false};
    view.broadcast = OverlayBroadcast{"restart soon", 0.5f};
    view.corner_text = "60 fps";
    view.weapon_text = "lg ∞";
    view.speed = 320.4f;
    p.paint(view);
    const auto rects = p.painter.of_kind("fill_rect");
    // w held at cell (1, 0); crouch (1.5, 2) 1.5 cells wide.
    const ImVec2 origin(640.0f - 72.0f, 720.0f - 198.0f);
    // Finds a filled rectangle by its exact top left corner. Comparing floats with == works
    // because these coordinates are whole numbers that a float holds exactly. Gives rects.end()
    // when there is none.
    const auto at = [&](ImVec2 min) {
        return std::find_if(rects.begin(), rects.end(),
                            [&](const Op* op) { return op->a.x == min.x && op->a.y == min.y; });
    };
    const auto w = at(ImVec2(origin.x + 32.0f, origin.y));
    ASSERT_NE(w, rects.end());
    expect_colour((*w)->colour, rgb(255, 255, 255, 220));
    const auto crouch = at(ImVec2(origin.x + 48.0f, origin.y + 64.0f));
    ASSERT_NE(crouch, rects.end());
    // One and a half cells of 32 are 48, less a gap of 4 to the next key.
    EXPECT_EQ((*crouch)->b.x - (*crouch)->a.x, 44.0f);
    const auto a = at(ImVec2(origin.x, origin.y + 32.0f));
    ASSERT_NE(a, rects.end());
    expect_colour((*a)->colour, rgb(0, 0, 0, 140));
    const Op* broadcast = p.painter.text_op("varlo admins: restart soon");
    ASSERT_NE(broadcast, nullptr);
    EXPECT_EQ(broadcast->a.y, 44.0f);
    EXPECT_NEAR(broadcast->colour.a, 0.5f, 1e-4f);
    const Op* corner = p.painter.text_op("60 fps");
    ASSERT_NE(corner, nullptr);
    // Right-aligned: six glyphs of 6 must end 8 from the screen's edge, so the text starts at
    // 1236.
    EXPECT_EQ(corner->a.x + 6 * 6.0f, 1280.0f - 8.0f);
    EXPECT_EQ(corner->a.y, 8.0f);
    ASSERT_NE(p.painter.text_op("lg ∞"), nullptr);
    ASSERT_NE(p.painter.text_op("320 ups"), nullptr);
}

// The player menu in a window of its own on a headless toolkit.
struct MenuRig {
    ui::testing::UiDriver driver;
    PlayerMenuState state;
    std::vector<std::string> commands;
    std::vector<ui::OutputCommand> output;
    // The semicolon in the name would split a console command in two if it were not quoted, which
    // the mute test checks.
    ScoreRow row = score_row(3, "x;echo hi");
    bool muted = false;

    void frame() {
        // Cleared before every frame, so commands holds what the last frame queued and nothing
        // older. click therefore has to end exactly on the release frame; one frame more would
        // lose the command.
        commands.clear();
        ui::UiFrameOutput out = driver.frame([&](ui::UiContext& context, Instant now) {
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
            ui::RevealState reveal = player_menu_reveal(now);
            // True for 1500 ms after a copy of this very item. The state remembers a single copy,
            // so copying something else ends the earlier confirmation at once.
            const auto copied = [&](std::string_view what) {
                return state.copied && state.copied->what == what &&
                       now - state.copied->at < std::chrono::milliseconds(1500);
            };
            player_menu(context, row, copied("sens"), copied("steam"), muted, reveal, state, now, commands);
            ImGui::End();
        });
        output = out.commands;
    }
    // Points at the row a frame ahead (a window seen for the first time
    // takes the pointer then), clicks it, and ends with the release frame.
    void click(std::string_view label) {
        const ui::WidgetRecord* widget = ui::find_widget(driver.context, label);
        // A failed ASSERT leaves only this helper, not the calling test. The lookup uses what an
        // earlier frame recorded, so frame must have run with the row visible before click is
        // called.
        ASSERT_NE(widget, nullptr) << label;
        driver.point_at(widget->rect.GetCenter());
        frame();
        driver.click(label);
        frame();
        frame();
    }
    // Looks at the last frame's output only, like commands, and gives nullopt when that frame
    // copied nothing.
    std::optional<std::string> copied_text() const {
        for (const auto& command : output) {
            if (const auto* copy = std::get_if<ui::CopyTextCommand>(&command)) return copy->text;
        }
        return std::nullopt;
    }
};

TEST(Overlays, EveryTextIsPaintedAtASizeWithAnAtlasFontOfItsOwn) {
    Painted painted;
    OverlayView view = testing::full_overlay_view();
    view.marker_label = OverlayLabel{"ann\n100 hp", {640.0f, 300.0f}, std::nullopt, 1.0f};
    painted.paint(view);
    const std::span<const ui::BakedFontSize> baked = overlay_font_sizes();
    std::size_t texts = 0;
    for (const Op& op : painted.painter.ops) {
        if (op.kind != "text") continue;
        ++texts;
        // Sizes are compared exactly, so a text at 15.5 fails even if 16 is baked. The one
        // exception is proportional text at the toolkit's default size.
        const ui::BakedFontSize size{op.family, op.size};
        const bool toolkit_size = op.family == FontFamily::proportional && op.size == ui::FontTweak{}.size_pixels;
        EXPECT_TRUE(toolkit_size || std::find(baked.begin(), baked.end(), size) != baked.end())
            << "\"" << op.text << "\" at " << op.size;
    }
    EXPECT_GT(texts, 60u) << "the full view paints its texts";
}

TEST(PlayerMenu, CopiesShowCopiedInTurn) {
    MenuRig rig;
    rig.row.sens = SensValue{34.5f, 800};
    rig.row.steam_id = 76561198000000001u;
    rig.frame();
    EXPECT_TRUE(rig.driver.shows("x;echo hi"));
    EXPECT_TRUE(rig.driver.shows("sensitivity  cm/360 34.5 · dpi 800"));
    EXPECT_TRUE(rig.driver.shows("their cm/360 to the clipboard"));
    // Labels are matched whole, including the trailing spaces that pad them to a common width.
    rig.click("> copy cm/360 ");
    EXPECT_EQ(rig.copied_text(), std::optional<std::string>("34.5"));
    // frame works out the copied flags before player_menu handles the click, so the confirmation
    // can be drawn one frame after the copy at the earliest.
    rig.frame();
    EXPECT_TRUE(rig.driver.shows("copied"));
    EXPECT_TRUE(rig.driver.shows("their steam id to the clipboard"));
    rig.click("> copy steam64");
    EXPECT_EQ(rig.copied_text(), std::optional<std::string>("76561198000000001"));
    rig.frame();
    // The first row is back to its hint although its 1500 ms are not over, because the second copy
    // replaced the remembered one.
    EXPECT_TRUE(rig.driver.shows("their cm/360 to the clipboard"));
    EXPECT_TRUE(rig.driver.shows("copied"));
    EXPECT_FALSE(rig.driver.shows("their steam id to the clipboard"));
    while (rig.driver.now - rig.state.copied->at < std::chrono::milliseconds(1500)) rig.frame();
    // The loop above only brings the clock up to the limit; this frame draws the menu past it.
    rig.frame();
    EXPECT_FALSE(rig.driver.shows("copied"));
}

TEST(PlayerMenu, PrivateAndNotSignedInAreGreyRows) {
    MenuRig rig;
    // The steam id is left unset as well, so one frame covers both reasons for a grey row. Such
    // rows start with two spaces where a usable one has "> ".
    rig.row.sens = SensPrivate{};
    rig.frame();
    EXPECT_TRUE(rig.driver.shows("sensitivity  private"));
    EXPECT_TRUE(rig.driver.shows("  copy cm/360   not shared by them"));
    EXPECT_TRUE(rig.driver.shows("  copy steam64  not signed in"));
    EXPECT_FALSE(rig.driver.shows("> copy steam64"));
    EXPECT_TRUE(rig.driver.shows("  report       coming later"));
    rig.row.sens = SensUnshared{};
    rig.frame();
    EXPECT_TRUE(rig.driver.shows("sensitivity  not shared"));
}

TEST(PlayerMenu, VoteKickAndQuotedMute) {
    MenuRig rig;
    rig.frame();
    rig.click("> vote kick   ");
    // The kick names the player by slot number, so nothing in the name can affect the command. The
    // mute goes by name and depends on the quotes.
    EXPECT_EQ(rig.commands, (std::vector<std::string>{"callvote kick 3"}));
    rig.click("> mute        ");
    EXPECT_EQ(rig.commands, (std::vector<std::string>{"mute \"x;echo hi\""}));
    rig.muted = true;
    rig.row.name = "a\"b";
    // Draws the row once with its new label, since click looks up "> unmute" among the widgets
    // already recorded.
    rig.frame();
    rig.click("> unmute      ");
    EXPECT_TRUE(rig.commands.empty()) << "a name the quotes cannot hold queues nothing";
}

// The real frame on a screen of the given size: a scoreboard of one row and
// the player menu's state, drawn as the menu frame draws overlays.
struct OverlaysOnToolkit {
    // The board's single player is client 3, and the mouse is free because a locked one gives the
    // rows no click areas.
    explicit OverlaysOnToolkit(std::uint32_t width = 1280, std::uint32_t height = 720) : f(width, height) {
        OverlayScoreboard board;
        board.rows = {score_row(3, "ann")};
        board.muted = {0};
        board.mouse_free = true;
        view.scoreboard = board;
    }
    std::vector<std::string> frame() {
        // The command list is seeded with "stale", so an empty result proves that draw_overlays
        // replaces the list instead of adding to it. The fields are filled by position and must
        // keep the order of MenuFrame.
        MenuFrame menu{f.show_console,  f.console,       f.console_input, f.loading,  nullptr,
                       false,           f.browser,       f.viewer,        {},         nullptr,
                       std::nullopt,    f.game_commands, f.escape_open,   false,      f.escape,
                       f.escape_lines,  nullptr,         f.pending,       &view,      {"stale"},
                       f.player_target, &state};
        f.driver.frame([&](ui::UiContext& context, Instant now) {
            ui::RootArea root(context);
            draw_overlays(context, menu, now);
        });
        return menu.overlay_commands;
    }
    // The menu opened by a click on the row, once it has sized itself.
    const ImGuiWindow& open_menu() {
        frame();
        f.driver.click("score row 3");
        for (int k = 0; k < 4; ++k) frame();
        // FindWindowByName gives null for a window that was never begun, so this relies on the
        // click having opened the menu. The reference follows the live window through later
        // frames.
        return *ImGui::FindWindowByName("##player menu");
    }
    testing::MenuFixture f;
    OverlayView view;
    PlayerMenuState state;
};

// A row clicked through the toolkit opens the menu window beside the
// scoreboard, whose rows then queue commands.
TEST(OverlaysFrame, ClickedRowOpensThePlayerMenuAndItsCommandsReplaceTheList) {
    OverlaysOnToolkit t(1920, 1080);
    EXPECT_TRUE(t.frame().empty());
    EXPECT_FALSE(t.f.window_shown("##player menu"));
    const ImGuiWindow& window = t.open_menu();
    EXPECT_EQ(t.f.player_target, (std::array<std::uint8_t, 2>{1, 3}));
    EXPECT_TRUE(t.f.window_shown("##player menu"));
    // On the wider screen the centre is 960, so the menu starts at 1334 and has room to stay
    // there.
    EXPECT_EQ(window.Pos.x, 960.0f - 366.0f + 740.0f) << "8 right of the box";
    t.f.driver.point_at(ui::find_widget(t.f.driver.context, "> vote kick   ")->rect.GetCenter());
    t.frame();
    t.f.driver.click("> vote kick   ");
    t.frame();
    // The click takes two frames, press and release, and the command comes with the second. The
    // frame after it must be empty again, or the vote would be called repeatedly.
    EXPECT_EQ(t.frame(), (std::vector<std::string>{"callvote kick 3"}));
    EXPECT_TRUE(t.frame().empty());
}

// Where the place beside the box leaves too little room, the menu moves
// left until all of it is on the screen.
TEST(OverlaysFrame, ThePlayerMenuStaysOnANarrowScreen) {
    OverlaysOnToolkit t(1280, 720);
    const ImGuiWindow& window = t.open_menu();
    // Makes sure the case is real: the place beside the box starts at 1014 and leaves 266 pixels,
    // and a menu that fitted into them would pass without being moved.
    ASSERT_GT(window.Size.x, 1280.0f - (640.0f - 366.0f + 740.0f)) << "the menu is wider than the room beside the box";
    EXPECT_FLOAT_EQ(window.Pos.x + window.Size.x, 1280.0f);
    EXPECT_GE(window.Pos.y, 0.0f);
    EXPECT_LE(window.Pos.y + window.Size.y, 720.0f);
}

}  // namespace
}  // namespace varlo
