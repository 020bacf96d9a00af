// Hit sparks: the bound of 256, the generator's sequence, where a shot's
// sparks are born and how many, their life, colour, fall and shrinking
// squares facing the eye.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "varlo/feedback/hit_particles.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Follows hit sparks from birth to drawing. Adding functions append particles with a birth time, a
// start and a velocity drawn from the list's own generator; the update function drops the expired
// ones and turns the rest into six vertices each. Positions are worked out from age at update
// time, so a test can jump to any moment without stepping through frames. The generator's state
// lives in the list, which makes each sequence repeatable from a fresh one.
const Instant t0 = Instant{} + 1000s;

Vec3 at(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

TEST(HitParticles, TheGeneratorIsXorshift32FromItsSeed) {
    std::uint32_t x = 0x9e3779b9;
    std::uint32_t expected = 0x9e3779b9;
    expected ^= expected << 13;
    expected ^= expected >> 17;
    expected ^= expected << 5;
    // The step returns the new state and also stores it in its argument, which the next line
    // checks.
    EXPECT_EQ(xorshift32_step(x), expected);
    EXPECT_EQ(x, expected);
    EXPECT_EQ(HitParticles{}.random, 0x9e3779b9u);
}

TEST(HitParticles, AtMost256TheNewestKept) {
    HitParticles list;
    add_hit_particles(list, {}, {0, 0, 1}, 0, t0);
    EXPECT_TRUE(list.particles.empty());
    add_hit_particles(list, {}, {0, 0, 1}, 100, t0);
    // 100 + 300 = 400 particles against a bound of 256: the oldest 144 go, which is all of the
    // first call and 44 of this one.
    add_hit_particles(list, {1, 0, 0}, {0, 0, 1}, 300, t0 + 1ms);
    ASSERT_EQ(list.particles.size(), 256u);
    for (const HitParticle& p : list.particles) {
        EXPECT_EQ(p.start, (Vec3{1, 0, 0})) << "only the newest call's particles remain";
        EXPECT_EQ(p.birth, t0 + 1ms);
    }
    // At the full bound one more particle pushes out one old one and takes the last place.
    add_hit_particles(list, {2, 0, 0}, {0, 0, 1}, 1, t0 + 2ms);
    EXPECT_EQ(list.particles.size(), 256u);
    EXPECT_EQ(list.particles.back().start, (Vec3{2, 0, 0}));
}

TEST(HitParticles, VelocitiesFollowTheSequenceAndTheDirection) {
    HitParticles list;
    // The direction has length 10, yet the expected velocities below add only 1 along z: the
    // direction is normalized before the random spread is added.
    add_hit_particles(list, {5, 6, 7}, {0, 0, 10}, 200, t0);
    std::uint32_t x = 0x9e3779b9;
    // Divides by 2^32 as a double, mapping the 32-bit state to the range 0 to 1; dividing in float
    // would round the state first.
    const auto u = [&x] { return static_cast<float>(static_cast<double>(xorshift32_step(x)) / 4294967296.0); };
    for (const HitParticle& p : list.particles) {
        // Four draws per particle, in this order: three for the spread in x, y and z, the fourth
        // for the speed. Reordering them in the code under test changes each velocity.
        const float u1 = u(), u2 = u(), u3 = u(), u4 = u();
        const Vec3 along = normalize(Vec3{2 * u1 - 1, 2 * u2 - 1, 2 * u3 - 1 + 1});
        const float speed = 80 + 80 * u4;
        EXPECT_NEAR(p.velocity.x, along.x * speed, 1e-3);
        EXPECT_NEAR(p.velocity.y, along.y * speed, 1e-3);
        EXPECT_NEAR(p.velocity.z, along.z * speed, 1e-3);
        EXPECT_GE(length(p.velocity), 80 - 1e-3);
        EXPECT_LE(length(p.velocity), 160 + 1e-3);
        // The z part before normalizing is 2 * u3 - 1 + 1 = 2 * u3, which is at least 0.
        EXPECT_GE(p.velocity.z, 0) << "the unit cube plus straight up never points down";
    }
    // Equal end states show that the 200 particles took exactly 800 draws and no hidden extra one.
    EXPECT_EQ(list.random, x);
}

TEST(HitParticles, AShotsSparksWhereTheViewRayMeetsTheEnemy) {
    // Standing shooter at the origin looking along +x at an enemy 200 away:
    // the eye is 26 up, the ray meets the cylinder's near side (radius 15).
    const ShooterView shooter{{0, 0, 0}, 0, 0, false, false};
    // The count is cut to a whole number (2.9 gives 2) and held between 0 and 64, so 100 gives 64
    // and -3 gives none. NAN gives none as well, and an effect of 0 switches the sparks off.
    const struct {
        float effect;
        float per_hit;
        std::size_t added;
    } counts[] = {{1, 4, 4}, {1, 100, 64}, {1, -3, 0}, {0, 4, 0}, {2, 64, 64}, {1, NAN, 0}, {1, 2.9f, 2}};
    for (const auto& c : counts) {
        HitParticles list;
        add_shot_hit_sparks(list, shooter, {200, 0, 0}, false, c.effect, c.per_hit, t0);
        EXPECT_EQ(list.particles.size(), c.added) << c.per_hit;
    }
    HitParticles list;
    add_shot_hit_sparks(list, shooter, {200, 0, 0}, false, 1, 4, t0);
    for (const HitParticle& p : list.particles) {
        // The enemy's axis is at x = 200 and the near side 15 closer: 200 - 15 = 185.
        EXPECT_NEAR(p.start.x, 185, 1e-3);
        EXPECT_EQ(p.start.y, 0);
        EXPECT_EQ(p.start.z, 26);
        EXPECT_LE(p.velocity.x, 0) << "flying back towards the shooter's eye, spread by the cube";
    }
    // Crouched (12) and dead (-16) eyes; a miss sparks at the enemy's origin.
    for (const auto& [view, start] :
         {std::pair{ShooterView{{0, 0, 0}, 0, 0, true, false}, Vec3{185, 0, 12}},
          std::pair{ShooterView{{0, 0, 0}, 0, 0, false, true}, Vec3{185, 0, -16}},
          std::pair{ShooterView{{0, 0, 0}, 90, 0, false, false}, Vec3{200, 0, 0}}}) {
        // The third view is turned by 90 degrees, so its ray runs past the enemy and the start
        // falls back to the enemy's origin, at z = 0 rather than eye height.
        HitParticles one;
        add_shot_hit_sparks(one, view, {200, 0, 0}, false, 1, 1, t0);
        ASSERT_EQ(one.particles.size(), 1u);
        EXPECT_NEAR(one.particles[0].start.x, start.x, 1e-3);
        EXPECT_EQ(one.particles[0].start.z, start.z);
    }
    HitParticles body;
    add_body_gone_sparks(body, {1, 2, 3}, t0);
    EXPECT_EQ(body.particles.size(), 24u);
}

TEST(HitParticles, LifeIsTheTimeClampedTo10MsAnd5s) {
    // Each row gives the last millisecond at which particles are alive and the first at which they
    // are gone: age must be strictly below the life. 9000 is cut to 5000 ms, while 0, -5 and NAN
    // all become 10 ms.
    const struct {
        float time;
        std::chrono::milliseconds alive, gone;
    } cases[] = {{0, 9ms, 10ms}, {9000, 4999ms, 5000ms}, {300, 299ms, 300ms}, {-5, 9ms, 10ms}, {NAN, 9ms, 10ms}};
    for (const auto& c : cases) {
        HitParticles list;
        add_hit_particles(list, {}, {}, 3, t0);
        std::vector<WorldMeshVertex> out;
        // The life is handed over at update, not stored at birth, so a changed setting also
        // reaches particles already flying. Three particles make 3 x 6 = 18 vertices.
        update_hit_particles(list, {c.time, 3, "ff3030"}, {100, 0, 0}, t0 + c.alive, out);
        EXPECT_EQ(list.particles.size(), 3u) << c.time;
        EXPECT_EQ(out.size(), 18u) << c.time;
        out.clear();
        update_hit_particles(list, {c.time, 3, "ff3030"}, {100, 0, 0}, t0 + c.gone, out);
        EXPECT_TRUE(list.particles.empty()) << c.time;
        EXPECT_TRUE(out.empty()) << c.time;
    }
}

TEST(HitParticles, ColourIsHalvedOrDarkRed) {
    // A valid colour is halved: 0x30 is 48, and 48 / 255 x 0.5 is about 0.0941, just apart from
    // the fallback's 0.095, so the exact comparison tells them apart. Leading # signs are skipped
    // and upper case is accepted; a word or five digits give the fallback.
    const struct {
        const char* text;
        std::array<float, 3> colour;
    } cases[] = {{"word", {0.5f, 0.095f, 0.095f}},
                 {"ff3030", {0.5f, 48.0f / 255 * 0.5f, 48.0f / 255 * 0.5f}},
                 {"##00FF80", {0, 0.5f, 128.0f / 255 * 0.5f}},
                 {"ff303", {0.5f, 0.095f, 0.095f}},
                 {"", {0.5f, 0.095f, 0.095f}}};
    for (const auto& c : cases) {
        HitParticles list;
        add_hit_particles(list, {}, {}, 1, t0);
        std::vector<WorldMeshVertex> out;
        update_hit_particles(list, {300, 3, c.text}, {100, 0, 0}, t0, out);
        ASSERT_EQ(out.size(), 6u);
        for (const WorldMeshVertex& v : out) {
            EXPECT_EQ(v.colour, c.colour) << c.text;
            EXPECT_EQ(v.uv_layer, (std::array<float, 3>{0, 0, -1}));
        }
    }
}

TEST(HitParticles, SquaresFallShrinkAndFaceTheEye) {
    HitParticles list;
    // Placed by hand as birth, start and velocity, to have a known flight instead of a random one.
    list.particles.push_back({t0, {0, 0, 100}, {10, 0, 0}});
    const Vec3 eye{0, -50, 100};
    // Half-way through a 1 s life: moved 5, fallen 200 x 0.25 = 50, half
    // size 4 x 0.5 x 0.5 = 1.
    std::vector<WorldMeshVertex> out;
    update_hit_particles(list, {1000, 4, "ffffff"}, eye, t0 + 500ms, out);
    ASSERT_EQ(out.size(), 6u);
    Vec3 centre{};
    for (const WorldMeshVertex& v : out) centre = centre + at(v.position) * (1.0f / 6);
    // The two triangles share a diagonal, so the mean leans to its corners;
    // corners 0 and 2 span the square's diagonal.
    const Vec3 middle = (at(out[0].position) + at(out[2].position)) * 0.5f;
    EXPECT_NEAR(middle.x, 5, 1e-4);
    EXPECT_NEAR(middle.y, 0, 1e-4);
    EXPECT_NEAR(middle.z, 50, 1e-4);
    const Vec3 to_eye = normalize(eye - middle);
    for (const WorldMeshVertex& v : out) {
        EXPECT_NEAR(dot(at(v.position) - middle, to_eye), 0, 1e-4) << "the square lies across the view";
        // A corner one unit right and one unit up from the middle is the square root of 2 away.
        EXPECT_NEAR(length(at(v.position) - middle), std::sqrt(2.0f), 1e-4) << "corners at half size 1";
        EXPECT_NEAR(dot(at(v.normal), to_eye), 1, 1e-5);
    }
    // The vertices come as corners 0, 1, 2 and then 0, 2, 3, so both triangles repeat the ends of
    // the diagonal.
    EXPECT_EQ(out[0].position, out[3].position);
    EXPECT_EQ(out[2].position, out[4].position);

    // Looking straight down on it, right is the x axis; a negative size
    // draws nothing visible.
    out.clear();
    // The eye is right above the square's centre at (5, 0, 50), where the view runs parallel to
    // the vertical and crossing the two gives no right axis. The first edge must still be 2 long,
    // twice the half size, along x.
    update_hit_particles(list, {1000, 4, "ffffff"}, {5, 0, 500}, t0 + 500ms, out);
    EXPECT_NEAR(out[1].position[0] - out[0].position[0], 2, 1e-4);
    EXPECT_NEAR(out[1].position[1] - out[0].position[1], 0, 1e-4);
    out.clear();
    update_hit_particles(list, {1000, -4, "ffffff"}, eye, t0 + 500ms, out);
    // All six vertices coincide, leaving triangles without area.
    for (const WorldMeshVertex& v : out) EXPECT_EQ(v.position, out[0].position);
}

}  // namespace
}  // namespace varlo
