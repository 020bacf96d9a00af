/*
 * Checks the line segments hitbox_lines builds from a list of players, a client number and the
 * settings. The early tests count segments or match cylinders to players to see who is outlined,
 * and the later ones check colour, clamping and exact geometry. Several depend on the order of the
 * output: cylinder segments come first, then the collision box's edges.
 */
#include "varlo/hitboxes/hitbox_lines.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace varlo {
namespace {

HitboxPlayer player(std::uint8_t client, Vec3 origin = {}, bool crouched = false) {
    return {origin, client, crouched, false};
}

HitboxSettings on() {
    HitboxSettings s;
    s.draw = 1;
    return s;
}

// Sixteen steps round the circle, each with a bottom and a top segment, make 32, and an upright at
// every second step adds 8.
constexpr std::size_t cylinder_segments = 40;

// Works only with the collision box off, since the stride assumes nothing but cylinders. Players
// must also differ in x, or one cylinder would match several of them.
std::vector<std::uint8_t> drawn_clients(const HitboxLines& lines, std::span<const HitboxPlayer> players) {
    // Each drawn player's cylinder starts at its origin's first bottom point.
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < lines.segments.size(); i += cylinder_segments) {
        for (const HitboxPlayer& p : players) {
            if (std::fabs(lines.segments[i].start[0] - (p.origin.x + 15)) < 1e-3f) out.push_back(p.client);
        }
    }
    return out;
}

TEST(HitboxLines, OffMeansNothing) {
    // Client 1 seen from client 0 is outlined once draw is set, so the empty result comes from the
    // switch and not from the choice of players.
    const std::vector<HitboxPlayer> players{player(1)};
    const HitboxLines lines = hitbox_lines(players, 0, HitboxSettings{});
    EXPECT_TRUE(lines.segments.empty());
}

TEST(HitboxLines, WhoseOutlines) {
    const std::vector<HitboxPlayer> players{player(0, {0, 0, 0}), player(1, {100, 0, 0}), player(2, {200, 0, 0})};
    struct Case {
        std::string_view who;
        std::vector<std::uint8_t> clients;
    };
    // Names match by exact case. "All", "SELF" and the empty string are not recognised and give
    // the same result as "others".
    for (const Case& c : {Case{"others", {1, 2}}, Case{"self", {0}}, Case{"all", {0, 1, 2}}, Case{"All", {1, 2}},
                          Case{"SELF", {1, 2}}, Case{"", {1, 2}}}) {
        SCOPED_TRACE(c.who);
        HitboxSettings s = on();
        s.players = c.who;
        EXPECT_EQ(drawn_clients(hitbox_lines(players, 0, s), players), c.clients);
    }
    HitboxSettings self = on();
    self.players = "self";
    // Passing 2 selects client 2, which shows that "self" follows the client argument and not the
    // position in the list.
    EXPECT_EQ(drawn_clients(hitbox_lines(players, 2, self), players), (std::vector<std::uint8_t>{2}));
}

TEST(HitboxLines, DeadPlayersGetNone) {
    std::vector<HitboxPlayer> players{player(1), player(2, {100, 0, 0})};
    players[0].dead = true;
    EXPECT_EQ(hitbox_lines(players, 0, on()).segments.size(), cylinder_segments);
}

TEST(HitboxLines, ColoursAlphaAndThickness) {
    const std::vector<HitboxPlayer> players{player(1)};
    struct Case {
        std::string_view colour;
        float alpha, thickness;
        Float4 expected;
        float width;
    };
    // The bad colour "xyz" falls back to 0.19, which differs from the 48 / 255 (about 0.188) that
    // "ff3030" parses to, so the two paths can be told apart. Alpha is clamped to 0 to 1 and
    // thickness to 0 to 32, with NaN becoming 0.
    for (const Case& c : {Case{"ff3030", 1, 1, {1, 48 / 255.0f, 48 / 255.0f, 1}, 1},
                          Case{"xyz", 2, 100, {1, 0.19f, 0.19f, 1}, 32},
                          Case{"00ff00", -1, -3, {0, 1, 0, 0}, 0},
                          Case{"0000ff", 0.5f, std::nanf(""), {0, 0, 1, 0.5f}, 0}}) {
        SCOPED_TRACE(c.colour);
        HitboxSettings s = on();
        s.colour = c.colour;
        s.alpha = c.alpha;
        s.thickness = c.thickness;
        const HitboxLines lines = hitbox_lines(players, 0, s);
        // Holds for zero alpha and zero thickness too: the segments are still produced. Stopping
        // here also protects the index below.
        ASSERT_EQ(lines.segments.size(), cylinder_segments);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(lines.segments[0].colour[k], c.expected[k]) << k;
        EXPECT_FLOAT_EQ(lines.thickness, c.width);
    }
}

TEST(HitboxLines, CylinderThenBoxInOrder) {
    const std::vector<HitboxPlayer> players{player(1, {10, 20, 30})};
    HitboxSettings s = on();
    s.collision = 1;
    // An unreadable collision colour falls back to its own default, checked below, while alpha is
    // shared with the cylinder.
    s.collision_colour = "nope";
    s.alpha = 0.25f;
    const HitboxLines lines = hitbox_lines(players, 0, s);
    ASSERT_EQ(lines.segments.size(), cylinder_segments + 12);
    constexpr float pi = 3.14159265358979f;
    // Step 16 comes back to step 0 only up to rounding in cos and sin, hence the tolerance in the
    // ring checks.
    const auto point = [](int k) {
        const float a = static_cast<float>(k) * 2 * pi / 16;
        return std::array<float, 2>{10 + 15 * std::cos(a), 20 + 15 * std::sin(a)};
    };
    std::size_t i = 0;
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        // Standing height runs from 24 below the origin to 32 above it: with z = 30, from 6 to 62.
        // Each step emits its bottom segment before its top one.
        for (const float z : {6.0f, 62.0f}) {
            const LineSegment& seg = lines.segments[i++];
            EXPECT_NEAR(seg.start[0], point(k)[0], 1e-4f);
            EXPECT_NEAR(seg.start[1], point(k)[1], 1e-4f);
            EXPECT_NEAR(seg.end[0], point(k + 1)[0], 1e-4f);
            EXPECT_NEAR(seg.end[1], point(k + 1)[1], 1e-4f);
            EXPECT_FLOAT_EQ(seg.start[2], z);
            EXPECT_FLOAT_EQ(seg.end[2], z);
        }
        if (k % 2 == 0) {
            const LineSegment& up = lines.segments[i++];
            EXPECT_NEAR(up.start[0], point(k)[0], 1e-4f);
            EXPECT_NEAR(up.end[1], point(k)[1], 1e-4f);
            EXPECT_FLOAT_EQ(up.start[2], 6);
            EXPECT_FLOAT_EQ(up.end[2], 62);
        }
    }
    ASSERT_EQ(i, cylinder_segments);
    for (; i < lines.segments.size(); ++i) {
        const LineSegment& edge = lines.segments[i];
        EXPECT_EQ(edge.colour, (Float4{0.19f, 0.63f, 1, 0.25f}));
        int differing = 0;
        // Box edges run along an axis, so exactly one coordinate changes between the ends.
        for (std::size_t a = 0; a < 3; ++a) differing += edge.start[a] != edge.end[a] ? 1 : 0;
        EXPECT_EQ(differing, 1);
        for (std::size_t a = 0; a < 2; ++a) {
            for (const float v : {edge.start[a], edge.end[a]}) {
                // The box reaches 15 either side of the origin: x is -5 or 25 and y is 5 or 35.
                // These values are exact in float, so equality is enough.
                EXPECT_TRUE(v == (a == 0 ? -5.0f : 5.0f) || v == (a == 0 ? 25.0f : 35.0f)) << v;
            }
        }
        for (const float z : {edge.start[2], edge.end[2]}) EXPECT_TRUE(z == 6 || z == 62) << z;
    }
}

TEST(HitboxLines, CrouchedTopAtSixteen) {
    const std::vector<HitboxPlayer> players{player(1, {0, 0, 100}, true)};
    HitboxSettings s = on();
    s.collision = 1;
    const HitboxLines lines = hitbox_lines(players, 0, s);
    // Segment 1 is the first step's top edge and segment 2 its upright, so both reach the crouched
    // top at 100 + 16.
    EXPECT_FLOAT_EQ(lines.segments[1].start[2], 116);
    EXPECT_FLOAT_EQ(lines.segments[2].end[2], 116);
    float highest = 0;
    // Scans the box's edges as well, so a box left at standing height would show up as 132.
    for (const LineSegment& seg : lines.segments) highest = std::max({highest, seg.start[2], seg.end[2]});
    EXPECT_FLOAT_EQ(highest, 116);
}

}  // namespace
}  // namespace varlo
