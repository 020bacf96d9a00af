// Which stretches of the map's mesh a frame draws: the runs the eye's
// cluster may see that reach into the view, by the sides that show, joined
// where they touch; and what draws everything.

#include <gtest/gtest.h>

#include <vector>

#include "render/world_runs.hpp"

namespace varlo::testing {
namespace {

struct Stretch {
    std::int32_t first;
    std::int32_t count;
    friend bool operator==(const Stretch&, const Stretch&) = default;
};
using Stretches = std::vector<Stretch>;

Stretches stretches_of(const IndexStretches& v) {
    Stretches out;
    for (std::size_t i = 0; i < v.firsts.size(); ++i) out.push_back({v.firsts[i], v.counts[i]});
    return out;
}

WorldMeshRun run(std::uint32_t first, std::uint32_t count, SurfaceSides sides, std::uint32_t first_cluster,
                 std::uint32_t cluster_count, float x = 0) {
    return {.first = first,
            .count = count,
            .sides = sides,
            .mins = {x - 10, -10, -10},
            .maxs = {x + 10, 10, 10},
            .first_cluster = first_cluster,
            .cluster_count = cluster_count,
            .front_plane = std::nullopt};
}

// A tree split at x = 0: x >= 0 is leaf 0 in cluster 0, which sees only
// itself; x < 0 is leaf 1 in cluster 1, which sees both. The runs, in
// vertex order: front-sided in cluster 0, in cluster 1, in 1 and 0, in no
// cluster but outside the view; back-sided in none; two both-sided ones in
// cluster 0.
WorldMeshLayout layout() {
    WorldMeshLayout l;
    l.clusters = {0, 1, 1, 0};
    l.runs = {run(0, 3, SurfaceSides::front, 0, 1),  run(3, 3, SurfaceSides::front, 1, 1),
              run(6, 3, SurfaceSides::front, 2, 2),  run(9, 3, SurfaceSides::front, 0, 0, 500),
              run(12, 3, SurfaceSides::back, 0, 0),  run(15, 6, SurfaceSides::both, 0, 1),
              run(21, 3, SurfaceSides::both, 3, 1)};
    BspTree tree;
    tree.planes = {{{1, 0, 0}, 0}};
    tree.nodes = {{0, {-1, -2}}};
    tree.leaf_clusters = {0, 1};
    tree.visibility_rows = {0b01, 0b11};
    tree.row_size = 1;
    l.visibility = tree;
    return l;
}

// x and y within +-100 and z within +-50 of the origin are in view.
Matrix4 view() {
    Matrix4 m{};
    m[0] = 0.01f;
    m[5] = 0.01f;
    m[10] = 0.01f;
    m[14] = 0.5f;
    m[15] = 1;
    return m;
}

struct Chosen {
    Stretches front, back, both;
    friend bool operator==(const Chosen&, const Chosen&) = default;
};

Chosen choose(const WorldMeshLayout& l, const WorldRunChoice& choice) {
    WorldStretches out;
    out[0].add(100, 1);  // left from an earlier frame: refilled, not added to
    select_world_runs(l, view(), choice, out);
    return {stretches_of(out[0]), stretches_of(out[1]), stretches_of(out[2])};
}

void PrintTo(const Chosen& c, std::ostream* os) {
    for (const Stretches* s : {&c.front, &c.back, &c.both}) {
        *os << "[";
        for (const Stretch& x : *s) *os << " " << x.first << "+" << x.count;
        *os << " ] ";
    }
}

TEST(WorldRuns, TheEyesClusterKeepsWhatItMaySeeInTheView) {
    const WorldMeshLayout l = layout();
    EXPECT_EQ(choose(l, {Vec3{50, 0, 0}, true, true}), (Chosen{{{0, 3}, {6, 3}}, {{12, 3}}, {{15, 9}}}))
        << "cluster 0 sees neither cluster 1 alone nor the run outside the view";
    EXPECT_EQ(choose(l, {Vec3{-50, 0, 0}, true, true}), (Chosen{{{0, 9}}, {{12, 3}}, {{15, 9}}}))
        << "cluster 1 sees both: touching runs join";
}

TEST(WorldRuns, WhatTheMapCannotAnswerDrawsEverythingInView) {
    const Chosen everything{{{0, 9}}, {{12, 3}}, {{15, 9}}};
    WorldMeshLayout l = layout();
    EXPECT_EQ(choose(l, {std::nullopt, true, true}), everything) << "no eye";
    l.visibility->leaf_clusters = {-1, 1};
    EXPECT_EQ(choose(l, {Vec3{50, 0, 0}, true, true}), everything) << "an eye in no cluster";
    l = layout();
    l.visibility->visibility_rows.clear();
    l.visibility->row_size = 0;
    EXPECT_EQ(choose(l, {Vec3{50, 0, 0}, true, true}), everything) << "no visibility rows";
    l.visibility.reset();
    EXPECT_EQ(choose(l, {Vec3{50, 0, 0}, true, true}), everything) << "no tree";
}

TEST(WorldRuns, TheReferencesDrawEveryRunOrBothSides) {
    const WorldMeshLayout l = layout();
    EXPECT_EQ(choose(l, {Vec3{50, 0, 0}, false, true}), (Chosen{{{0, 12}}, {{12, 3}}, {{15, 9}}}))
        << "every run, wherever the eye is and whatever the view";
    EXPECT_EQ(choose(l, {Vec3{50, 0, 0}, true, false}), (Chosen{{}, {}, {{0, 3}, {6, 3}, {12, 12}}}))
        << "every face from both sides";
}

TEST(WorldRuns, ARunIsLeftOutOnlyWhenWhollyBeyondAViewPlaneByMoreThanTheMargin) {
    WorldMeshLayout l;
    l.runs = {run(0, 3, SurfaceSides::both, 0, 0), run(3, 3, SurfaceSides::both, 0, 0),
              run(6, 3, SurfaceSides::both, 0, 0), run(9, 3, SurfaceSides::both, 0, 0)};
    l.runs[0].mins[0] = 100.5f;  // half a unit right of the view: within the margin
    l.runs[0].maxs[0] = 120;
    l.runs[1].mins[0] = 101.5f;  // a unit and a half right of it
    l.runs[1].maxs[0] = 120;
    l.runs[2].mins[2] = -80;  // before the near plane
    l.runs[2].maxs[2] = -60;
    l.runs[3].mins[2] = 60;  // past the far plane
    l.runs[3].maxs[2] = 80;
    EXPECT_EQ(choose(l, {std::nullopt, true, true}), (Chosen{{}, {}, {{0, 3}}}));
}

}  // namespace
}  // namespace varlo::testing
