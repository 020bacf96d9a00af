/*
 * Checks the plain boxes that are appended as triangles for players who are alive: which players
 * get one, how large it is and how its faces are coloured. Three players, one of them dead and one
 * crouched, go in, and the vertex list that comes out is measured box by box.
 */
#include "varlo/players/player_boxes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/varlo/players/scene_fixtures.hpp"

namespace varlo {
namespace {

TEST(PlayerBoxes, LiveOnlyThirtyWideCrouchedLowerLitFromOneSide) {
    std::vector<PlayerFrameInput> players{testing::standing(1), testing::standing(2), testing::standing(3)};
    players[0].position = {100, 0, 0};
    players[1].dead = true;
    players[2].position = {0, 0, 50};
    players[2].crouched = true;
    std::vector<WorldMeshVertex> triangles;
    append_player_boxes(players, triangles);
    // The dead player in the middle is skipped without leaving a gap, so the crouched player's box
    // starts at vertex 36.
    ASSERT_EQ(triangles.size(), 2u * 6 * 2 * 3);  // two boxes, six faces of two triangles

    const auto bounds = [&](std::size_t first) {
        // The lows start far above and the highs far below any box here, so the first vertex
        // replaces all six.
        std::array<float, 6> b{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
        for (std::size_t i = first; i < first + 36; ++i) {
            for (std::size_t a = 0; a < 3; ++a) {
                b[a] = std::min(b[a], triangles[i].position[a]);
                b[a + 3] = std::max(b[a + 3], triangles[i].position[a]);
            }
        }
        return b;
    };
    // Boxes reach 15 to each side and 24 below the position. The top is 32 above when standing and
    // 16 when crouched, so at height 50 the crouched box runs from 26 to 66.
    EXPECT_EQ(bounds(0), (std::array<float, 6>{85, -15, -24, 115, 15, 32}));
    EXPECT_EQ(bounds(36), (std::array<float, 6>{-15, -15, 26, 15, 15, 66}));
    for (const WorldMeshVertex& v : triangles) {
        // Light depends on the face's normal: an upward face gets 0.75 + 0.25 x 0.808 = 0.952 and
        // a downward one 0.548.
        const float light = 0.75f + 0.25f * (v.normal[0] * 0.30304575f + v.normal[1] * 0.5050762f +
                                             v.normal[2] * 0.808122f);
        EXPECT_NEAR(v.colour[0], 0.45f * light, 1e-5f);
        EXPECT_NEAR(v.colour[1], 0.25f * light, 1e-5f);
        EXPECT_NEAR(v.colour[2], 0.15f * light, 1e-5f);
        EXPECT_EQ(v.uv_layer, (std::array<float, 3>{0, 0, -1}));
    }
}

}  // namespace
}  // namespace varlo
