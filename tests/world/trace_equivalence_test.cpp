// The world's fast trace against the plain grid walk, on every map of the
// free game data and on square: seeded sweeps of points and boxes, short and
// long, runs of nearby ones, vertical, gliding along brush planes, starting
// inside brushes and with boxes turned inside out, must give the same result
// to the bit, and `blocked` must agree with it.
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_data_map.hpp"
#include "tests/support/reference_trace.hpp"
#include "tests/support/test_data.hpp"
#include "world/bsp.hpp"
#include "world/square.hpp"

namespace varlo {
namespace {

constexpr const char* maps_pk3 = "pak6-patch088.pk3";

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(const Vec3& a, const Vec3& b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z); }

struct Sweep {
    Vec3 start;
    Vec3 end;
    Vec3 mins;
    Vec3 maxs;
};

std::string describe(const Sweep& s) {
    return "start " + std::to_string(s.start.x) + " " + std::to_string(s.start.y) + " " + std::to_string(s.start.z) +
           " end " + std::to_string(s.end.x) + " " + std::to_string(s.end.y) + " " + std::to_string(s.end.z) +
           " box " + std::to_string(s.maxs.x) + " " + std::to_string(s.maxs.z);
}

class SweepMaker {
public:
    SweepMaker(const World& world, std::uint32_t seed) : world_(world), random_(seed) {
        for (const Brush& b : world.brushes) {
            if (b.mins.x <= b.maxs.x) solid_.push_back(&b);
        }
        for (const Spawn& s : world.spawns) places_.push_back(s.origin);
        for (std::size_t i = 0; i < solid_.size() && places_.size() < 4096; i += 1 + solid_.size() / 2048) {
            // Just above the brush, where players stand and shots pass.
            const Brush& b = *solid_[i];
            places_.push_back({(b.mins.x + b.maxs.x) * 0.5f, (b.mins.y + b.maxs.y) * 0.5f, b.maxs.z + 30});
        }
        if (places_.empty()) places_.push_back({});
    }

    Sweep box_sweep(float reach) {
        const Vec3 start = place() + jitter(16);
        return {start, start + jitter(reach), box_mins_, box_maxs_};
    }
    Sweep vertical(float reach) {
        const Vec3 start = place() + jitter(16);
        return {start, start + Vec3{0, 0, uniform(-reach, reach)}, box_mins_, box_maxs_};
    }
    // Gliding along a brush plane, just in front of it, on it or just behind.
    Sweep along_plane() {
        const Brush& b = *solid_[index(solid_.size())];
        const Plane& p = b.planes[index(b.planes.size())];
        const Vec3 centre{(b.mins.x + b.maxs.x) * 0.5f, (b.mins.y + b.maxs.y) * 0.5f, (b.mins.z + b.maxs.z) * 0.5f};
        const float offsets[] = {0, 0.125f, -0.125f, 0.5f, 1e-3f, 1};
        const float off = offsets[index(std::size(offsets))];
        const Vec3 on = centre + p.normal * (p.distance - dot(centre, p.normal) + off);
        const Vec3 any = jitter(1);
        Vec3 along = cross(p.normal, any);
        along = normalize(along) * uniform(1, 600);
        return {on, on + along, {}, {}};
    }
    Sweep from_inside(float reach) {
        const Brush& b = *solid_[index(solid_.size())];
        const Vec3 start{uniform(b.mins.x, b.maxs.x), uniform(b.mins.y, b.maxs.y), uniform(b.mins.z, b.maxs.z)};
        return {start, start + jitter(reach), box_mins_, box_maxs_};
    }

    // A box whose mins exceed its maxs in x or y, which the grid walk meets
    // only where the box's two corners fall in one cell.
    Sweep inverted_box(float reach) {
        const Vec3 start = place() + jitter(16);
        const float e = uniform(1, 40);
        const bool in_x = index(2) == 0;
        const Vec3 mins{in_x ? e : -e, in_x ? -e : e, -24};
        return {start, start + jitter(reach), mins, {-mins.x, -mins.y, 32}};
    }

    // From where the sweep before ended, a few units on (or a step up).
    Sweep following(const Sweep& before, float reach) {
        const Vec3 start = before.end;
        const Vec3 move = reach > 8 ? Vec3{0, 0, reach} : jitter(reach);
        return {start, start + move, before.mins, before.maxs};
    }

    bool has_brushes() const { return !solid_.empty(); }

    // A new box for the following sweeps: a point, a standing or crouched
    // player, or a small random box.
    void pick_box() {
        switch (index(4)) {
        case 0: box_mins_ = {}; box_maxs_ = {}; break;
        case 1: box_mins_ = {-15, -15, -24}; box_maxs_ = {15, 15, 32}; break;
        case 2: box_mins_ = {-15, -15, -24}; box_maxs_ = {15, 15, 16}; break;
        default: {
            const float e = uniform(0, 20);
            box_mins_ = {-e, -e, -uniform(0, 20)};
            box_maxs_ = {e, e, uniform(0, 20)};
        }
        }
    }

private:
    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }
    std::size_t index(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
    Vec3 jitter(float r) { return {uniform(-r, r), uniform(-r, r), uniform(-r, r)}; }
    Vec3 place() { return places_[index(places_.size())]; }

    const World& world_;
    std::mt19937 random_;
    std::vector<const Brush*> solid_;
    std::vector<Vec3> places_;
    Vec3 box_mins_;
    Vec3 box_maxs_;
};

struct Tally {
    int hits = 0;
    int solids = 0;
};

void expect_same(const World& world, const testing::ReferenceGrid& reference, const Sweep& s, Tally& tally) {
    const TraceResult want = reference.trace(s.start, s.end, s.mins, s.maxs);
    const TraceResult got = world.trace(s.start, s.end, s.mins, s.maxs);
    ASSERT_TRUE(same_bits(got.fraction, want.fraction) && same_bits(got.end, want.end) &&
                same_bits(got.normal, want.normal) && got.surface_flags == want.surface_flags &&
                got.start_solid == want.start_solid)
        << describe(s) << ": fraction " << got.fraction << " instead of " << want.fraction;
    ASSERT_EQ(world.blocked(s.start, s.end, s.mins, s.maxs), want.fraction < 1) << describe(s);
    tally.hits += want.fraction < 1 && !want.start_solid ? 1 : 0;
    tally.solids += want.start_solid ? 1 : 0;
}

void expect_equivalent(const World& world, std::uint32_t seed, int rounds) {
    const testing::ReferenceGrid reference(world.brushes);
    SweepMaker make(world, seed);
    Tally tally;
    for (int i = 0; i < rounds; ++i) {
        make.pick_box();
        // A run of nearby sweeps, as a movement step makes: those after the
        // first take the list of items near them.
        Sweep step = make.box_sweep(8);
        for (int k = 0; k < 4 && !::testing::Test::HasFatalFailure(); ++k) {
            expect_same(world, reference, step, tally);
            step = make.following(step, k == 2 ? 22.0f : 6.0f);
        }
        expect_same(world, reference, make.box_sweep(64), tally);
        expect_same(world, reference, make.vertical(i % 2 == 0 ? 2 : 300), tally);
        if (i % 4 == 0) expect_same(world, reference, make.box_sweep(2000), tally);
        if (i % 4 == 1) expect_same(world, reference, make.inverted_box(i % 8 == 1 ? 4 : 100), tally);
        if (make.has_brushes()) {
            expect_same(world, reference, make.along_plane(), tally);
            expect_same(world, reference, make.from_inside(i % 2 == 0 ? 4 : 400), tally);
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The sweeps must meet the map's brushes both ways.
    EXPECT_GT(tally.hits, rounds / 4);
    EXPECT_GT(tally.solids, rounds / 20);
}

// Every brush's bounds, and the faces of a spread of them, are those of the
// plain clipping.
void expect_plain_bounds_and_faces(const World& world) {
    for (std::size_t b = 0; b < world.brushes.size(); ++b) {
        const Brush& brush = world.brushes[b];
        const auto [mins, maxs] = testing::reference_bounds(brush.planes);
        ASSERT_TRUE(same_bits(brush.mins, mins) && same_bits(brush.maxs, maxs)) << "brush " << b;
        if (b % 61 != 0) continue;
        const std::vector<BrushFace> want = testing::reference_faces(brush.planes);
        const std::vector<BrushFace>& got = brush_faces(brush);
        ASSERT_EQ(got.size(), want.size()) << "brush " << b;
        for (std::size_t f = 0; f < got.size(); ++f) {
            ASSERT_TRUE(same_bits(got[f].normal, want[f].normal)) << "brush " << b << " face " << f;
            ASSERT_EQ(got[f].points.size(), want[f].points.size()) << "brush " << b << " face " << f;
            for (std::size_t p = 0; p < got[f].points.size(); ++p) {
                ASSERT_TRUE(same_bits(got[f].points[p], want[f].points[p])) << "brush " << b << " face " << f;
            }
        }
    }
}

TEST(TraceEquivalence, SquareGivesWhatTheGridWalkGives) { expect_equivalent(square_world(), 1, 4000); }

class MapTraceEquivalence : public ::testing::TestWithParam<std::string> {};

TEST_P(MapTraceEquivalence, GivesWhatTheGridWalkGives) {
    if (!testing::game_pk3(maps_pk3)) GTEST_SKIP() << testing::missing_game_data(maps_pk3);
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(maps_pk3, GetParam());
    ASSERT_TRUE(bytes);
    const auto world = load_bsp(GetParam(), *bytes);
    ASSERT_TRUE(world) << map_error_text(world.error());
    std::uint32_t seed = 2166136261u;
    for (const char c : GetParam()) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    expect_equivalent(*world, seed, 600);
    expect_plain_bounds_and_faces(*world);
}

INSTANTIATE_TEST_SUITE_P(DataMaps, MapTraceEquivalence, ::testing::ValuesIn(testing::game_data_map_names(maps_pk3)),
                         [](const ::testing::TestParamInfo<std::string>& item) {
                             return testing::map_test_name(item.param);
                         });

}  // namespace
}  // namespace varlo
