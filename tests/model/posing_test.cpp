// Posing on hand-built models: tag blending and lookup, part placement from
// the player's angles, surface blending, batches by texture, scaling about
// the feet, the weapon's barrel and flash, and the rest-height measure.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "model/posing.hpp"

namespace varlo {
namespace {

using Vec3 = std::array<float, 3>;
constexpr float pi = std::numbers::pi_v<float>;
// Each row is one axis written in the outer space, so a local point (a, b, c) lands at a * axis 0
// + b * axis 1 + c * axis 2.
constexpr Axes identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The tolerance is absolute and applies to each component, not to the distance between the points.
void expect_near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

void expect_axes(const Axes& actual, const Axes& expected, float tolerance = 1e-5f) {
    for (std::size_t k = 0; k < 3; ++k) {
        // The trace adds the axis number to the component number that `expect_near` reports.
        SCOPED_TRACE(::testing::Message() << "axis " << k);
        expect_near(actual[k], expected[k], tolerance);
    }
}

Orientation at(Vec3 origin, Axes axes = identity) { return {origin, axes}; }

// A model whose single tag takes the given placements frame by frame.
Md3Model tagged(std::string name, std::vector<Orientation> frames) {
    Md3Model model;
    model.tag_names = {std::move(name)};
    // The frame count is taken from the list, which holds one placement per frame because the
    // model has a single tag.
    model.frame_count = static_cast<std::uint32_t>(frames.size());
    model.tags = std::move(frames);
    return model;
}

// One triangle whose vertices sit at the given positions in every frame
// (frame f moves them by f along x), normals along +z.
Md3Surface triangle_surface(std::uint32_t frames, std::array<Vec3, 3> corners) {
    // Vertices are stored frame after frame, three to a frame, so corner i of frame f is at f * 3
    // + i. Texture coordinates and triangles exist once and serve all frames.
    Md3Surface surface;
    surface.name = "s";
    surface.vertex_count = 3;
    surface.triangles = {{0, 1, 2}};
    surface.tex_coords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (const Vec3& c : corners) {
            // The shift along x makes blending visible: halfway between frames 0 and 1 every
            // corner has moved by 0.5.
            surface.vertices.push_back({{c[0] + static_cast<float>(f), c[1], c[2]}, {0.0f, 0.0f, 1.0f}});
        }
    }
    return surface;
}

PlayerPart part_of(Md3Model model, std::vector<std::optional<std::size_t>> textures) {
    return PlayerPart{std::move(model), std::move(textures)};
}

// Lower part with tag_torso at (0, 0, 10), upper part with tag_head at
// (0, 0, 5) and tag_weapon at (3, 0, 0); each part one triangle.
PlayerModel little_player() {
    PlayerModel model;
    // The torso tag is the same in both frames while the surface shifts along x, so blending the
    // legs moves their vertices but not the parts above.
    Md3Model lower = tagged("tag_torso", {at({0, 0, 10}), at({0, 0, 10})});
    lower.surfaces.push_back(triangle_surface(2, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}));
    Md3Model upper;
    upper.tag_names = {"tag_head", "tag_weapon"};
    // With a single frame the tags simply follow the order of their names. The head sits 5 above
    // the torso tag and the weapon 3 along axis 0.
    upper.tags = {at({0, 0, 5}), at({3, 0, 0})};
    upper.frame_count = 1;
    upper.surfaces.push_back(triangle_surface(1, {{{0, 0, 0}, {0, 1, 0}, {0, 0, 2}}}));
    Md3Model head;
    head.frame_count = 1;
    head.surfaces.push_back(triangle_surface(1, {{{0, 0, 0}, {0, 0, 3}, {1, 1, 1}}}));
    // Lower and head share texture 0 and the upper part has texture 1, so a posed player gives two
    // batches although it has three parts.
    model.lower = part_of(std::move(lower), {0});
    model.upper = part_of(std::move(upper), {1});
    model.head = part_of(std::move(head), {0});
    return model;
}

// The arguments are yaw, pitch and roll in radians. A quarter turn of yaw takes axis 0 to +y, of
// pitch takes axis 0 down to -z, and of roll takes axis 1 up to +z.
TEST(AnglesToAxes, YawPitchAndRoll) {
    expect_axes(angles_to_axes(0, 0, 0), identity);
    expect_axes(angles_to_axes(pi / 2, 0, 0), Axes{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    expect_axes(angles_to_axes(0, pi / 2, 0), Axes{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}});
    expect_axes(angles_to_axes(0, 0, pi / 2), Axes{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}});
}

TEST(LerpTag, BlendsOriginsAndNormalisesAxes) {
    const Axes flipped{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Md3Model model = tagged("tag_x", {at({0, 0, 0}), at({4, 0, 0}, flipped)});
    // The origin is 0.25 * 4 = 1. Axis 0 blends to 0.75 - 0.25 = 0.5 along x and is brought back
    // to unit length.
    const Orientation quarter = lerp_tag(model, {0, 1, 0.25f}, "tag_x");
    expect_near(quarter.origin, {1, 0, 0});
    expect_axes(quarter.axes, identity);
    const Orientation half = lerp_tag(model, {0, 1, 0.5f}, "tag_x");
    // An axis without length has to stay zero. Dividing by its length would give NaN, which would
    // then spread to every vertex placed by it.
    expect_near(half.axes[0], {0, 0, 0});  // (1,0,0) and (-1,0,0) meet at zero length
    expect_near(half.axes[1], {0, 1, 0});
}

TEST(LerpTag, FramesNamesAndCase) {
    const Md3Model model = tagged("TAG_TORSO", {at({1, 0, 0}), at({2, 0, 0}), at({7, 0, 0})});
    struct Case {
        FrameLerp frames;
        std::string_view name;
        Vec3 origin;
    };
    // Frames past the end fall back to the last one, so 5 and 9 both read frame 2 at x = 7. Names
    // match across case but only as a whole: "tag_torso2" is not found. A missing tag gives the
    // zero origin with identity axes, not an error.
    for (const Case& c : {Case{{5, 9, 0.5f}, "tag_torso", {7, 0, 0}},
                          Case{{0, 100, 1.0f}, "Tag_Torso", {7, 0, 0}},
                          Case{{1, 1, 0.0f}, "tag_torso", {2, 0, 0}},
                          Case{{1, 1, 0.0f}, "tag_head", {0, 0, 0}},
                          Case{{1, 1, 0.0f}, "tag_torso2", {0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        const Orientation o = lerp_tag(model, c.frames, c.name);
        expect_near(o.origin, c.origin);
        expect_axes(o.axes, identity);
    }
}

TEST(ComposeTag, AttachesAndTurnsInTheTagsFrame) {
    const Orientation parent = at({10, 0, 0}, angles_to_axes(pi / 2, 0, 0));
    const Orientation tag = at({1, 2, 3});
    // The tag's origin is measured along the parent's axes: 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 *
    // (0, 0, 1) is (-2, 1, 3), and adding (10, 0, 0) gives (8, 1, 3).
    const Orientation plain = compose_tag(parent, tag, 0, 0);
    expect_near(plain.origin, {8, 1, 3});
    expect_axes(plain.axes, parent.axes);
    // The extra yaw turns the part about the tag, so its origin stays put and the two quarter
    // turns add up to a half turn.
    const Orientation turned = compose_tag(parent, tag, pi / 2, 0);
    expect_near(turned.origin, {8, 1, 3});
    expect_axes(turned.axes, angles_to_axes(pi, 0, 0));
}

TEST(AppendSurfaceVertices, BlendsPlacesAndOffsetsIndices) {
    const Md3Surface surface = triangle_surface(2, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    ModelBatch batch;
    // Four vertices already in the batch show that the surface's indices 0, 1, 2 are moved up by
    // the vertex count found on entry.
    batch.vertices.resize(4);
    // Scaled by 2 and turned a quarter about z: positions scale, normals stay unit.
    Orientation o = at({0, 0, 5}, angles_to_axes(pi / 2, pi / 2, 0));
    for (Vec3& axis : o.axes) {
        for (float& c : axis) c *= 2.0f;
    }
    append_surface_vertices(batch, surface, {0, 1, 0.5f}, o);
    ASSERT_EQ(batch.vertices.size(), 7u);
    EXPECT_EQ(batch.indices, (std::vector<std::uint32_t>{4, 5, 6}));
    // Vertex 5 is the surface's second corner, at x = 1 in frame 0 and x = 2 in frame 1, hence 1.5
    // when blended halfway.
    const ModelVertex& v = batch.vertices[5];
    EXPECT_FLOAT_EQ(v.u, 1.0f);
    EXPECT_FLOAT_EQ(v.v, 0.0f);
    // Local (1.5, 0, 0) along axis 0 = 2 * (0, 0, -1).
    expect_near({v.x, v.y, v.z}, {0, 0, 2});
    // Local normal +z along axis 2, which is 2 * (0, 1, 0): unit length again.
    const Vec3 expected_normal{o.axes[2][0] / 2, o.axes[2][1] / 2, o.axes[2][2] / 2};
    expect_near({v.nx, v.ny, v.nz}, expected_normal);
    EXPECT_NEAR(std::hypot(v.nx, v.ny, v.nz), 1.0f, 1e-6f);
}

TEST(AppendSurfaceVertices, OutOfRangeFrameAddsNothing) {
    const Md3Surface surface = triangle_surface(2, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    // Either frame out of range is enough, even the second one at weight 0. Surfaces are skipped
    // here, whereas tags fall back to their last frame.
    for (FrameLerp frames : {FrameLerp{2, 0, 0.0f}, FrameLerp{0, 2, 0.0f}}) {
        ModelBatch batch;
        append_surface_vertices(batch, surface, frames, at({0, 0, 0}));
        // Vertices and indices must stay empty together, since indices without their vertices
        // would point outside the batch.
        EXPECT_TRUE(batch.vertices.empty());
        EXPECT_TRUE(batch.indices.empty());
    }
}

TEST(PartBatches, OneBatchPerTextureInCreationOrderAndUntexturedSkipped) {
    Md3Model model;
    model.frame_count = 3;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Surface 2 gets a single frame although the model claims three, so the range check has to
        // use the surface's own vertices.
        model.surfaces.push_back(triangle_surface(i == 2 ? 1 : 3, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}));
    }
    model.surfaces.push_back(triangle_surface(3, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}));
    // Surface 2 has one frame only and frame 2 is asked: it adds nothing;
    // surface 4 has no texture entry at all.
    const PlayerPart part = part_of(std::move(model), {7, std::nullopt, 3, 7});
    std::vector<ModelBatch> batches;
    append_part_batches(batches, part, {2, 2, 0.0f}, at({0, 0, 0}));
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].texture, 7u);
    // Surfaces 0 and 3 both use texture 7 and are merged into one batch of 3 + 3 vertices,
    // although others lie between them.
    EXPECT_EQ(batches[0].vertices.size(), 6u);
    EXPECT_EQ(batches[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(batches[1].texture, 3u);
    // The batch for texture 3 is made before its surface turns out to add nothing, so anything
    // walking the batches must accept empty ones.
    EXPECT_TRUE(batches[1].vertices.empty());
}

TEST(PlayerPartOrientations, RestingAtAnOrigin) {
    const PlayerModel model = little_player();
    PlayerPose pose;
    pose.origin = {1, 2, 3};
    const PartOrientations o = player_part_orientations(model, pose);
    expect_near(o.lower.origin, {1, 2, 3});
    expect_axes(o.lower.axes, identity);
    // Heights add up along the chain of tags: 3 + 10 for the upper part, then another 5 for the
    // head.
    expect_near(o.upper.origin, {1, 2, 13});
    expect_axes(o.upper.axes, identity);
    expect_near(o.head.origin, {1, 2, 18});
}

TEST(PlayerPartOrientations, LegsRollMovesTheTorsoButDoesNotRollIt) {
    const PlayerModel model = little_player();
    PlayerPose pose;
    pose.legs_roll = 20.0f;
    // The pose takes degrees. Equal yaws leave no turn between the parts, so the roll alone can
    // make legs and torso differ.
    pose.legs_yaw = pose.torso_yaw = pose.head_yaw = 30.0f;
    const PartOrientations o = player_part_orientations(model, pose);
    const float r = 20.0f * pi / 180.0f;
    // The torso tag at (0, 0, 10) along the rolled legs' axis 2.
    expect_near(o.upper.origin, Vec3{10 * o.lower.axes[2][0], 10 * o.lower.axes[2][1], 10 * std::cos(r)});
    // This guards against a roll that is ignored altogether: the tag must swing aside by 10 *
    // sin(20°), about 3.4.
    EXPECT_GT(std::abs(o.upper.origin[0]) + std::abs(o.upper.origin[1]), 1.0f);
    // The torso keeps the yaw alone. The roll moves the point it is attached to and is left out of
    // its own axes.
    expect_axes(o.upper.axes, angles_to_axes(30.0f * pi / 180.0f, 0, 0));
}

TEST(PlayerPartOrientations, PitchesClampedBeforeTheHeadIsRelative) {
    const PlayerModel model = little_player();
    PlayerPose pose;
    // The head's pitch is cut to 89 before the torso's is subtracted. Taking 100 - 30 = 70 first
    // would pass under the limit, and the head would end at 100.
    pose.head_pitch = 100.0f;
    pose.torso_pitch = 30.0f;
    const PartOrientations o = player_part_orientations(model, pose);
    expect_axes(o.upper.axes, angles_to_axes(0, 30.0f * pi / 180.0f, 0));
    // Relative pitch 89 - 30 on top of the torso's 30: 89 in all.
    expect_axes(o.head.axes, angles_to_axes(0, 89.0f * pi / 180.0f, 0));
    // The torso is cut to -89, and the head's pitch relative to it is 89 + 89 = 178. That
    // difference must not be clamped in turn: at 89 the head would end up level.
    pose.torso_pitch = -120.0f;
    const PartOrientations low = player_part_orientations(model, pose);
    expect_axes(low.upper.axes, angles_to_axes(0, -89.0f * pi / 180.0f, 0));
    expect_axes(low.head.axes, angles_to_axes(0, 89.0f * pi / 180.0f, 0));
}

TEST(PosePlayer, PartsInOrderAndScaleAboutThePivot) {
    PlayerModel model = little_player();
    PlayerPose pose;
    pose.origin = {5, 6, 7};
    pose.legs = {0, 1, 0.5f};
    const std::vector<ModelBatch> plain = pose_player(model, pose);
    ASSERT_EQ(plain.size(), 2u);
    // Batches follow the first use of each texture, so the head's vertices come after the legs' in
    // batch 0 and not in a batch of their own after the upper part.
    EXPECT_EQ(plain[0].texture, 0u);  // lower, then head on the same texture
    ASSERT_EQ(plain[0].vertices.size(), 6u);
    EXPECT_EQ(plain[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(plain[1].texture, 1u);
    // The legs' second corner is at 1, shifted by half a frame to 1.5, plus the origin's 5.
    expect_near({plain[0].vertices[1].x, plain[0].vertices[1].y, plain[0].vertices[1].z}, {6.5f, 6, 7});
    // Vertex 4 is the head's tip: 7 + 10 + 5 + 3 = 25.
    expect_near({plain[0].vertices[4].x, plain[0].vertices[4].y, plain[0].vertices[4].z}, {5, 6, 25});

    model.scale = 2.0f;
    model.pivot_height = -1.0f;
    const std::vector<ModelBatch> scaled = pose_player(model, pose);
    // The pivot lies straight above or below the pose's origin: 7 - 1 = 6. With scale 2 the head's
    // tip goes from 25 to (25 - 6) * 2 + 6 = 44.
    const Vec3 pivot{5, 6, 6};
    for (std::size_t b = 0; b < plain.size(); ++b) {
        for (std::size_t i = 0; i < plain[b].vertices.size(); ++i) {
            const ModelVertex& p = plain[b].vertices[i];
            const ModelVertex& s = scaled[b].vertices[i];
            expect_near({s.x, s.y, s.z},
                        {(p.x - pivot[0]) * 2 + pivot[0], (p.y - pivot[1]) * 2 + pivot[1], (p.z - pivot[2]) * 2 + pivot[2]});
            // Scaling touches positions alone; the normals have to stay as they were for lighting.
            expect_near({s.nx, s.ny, s.nz}, {p.nx, p.ny, p.nz});
        }
    }

    // A scale that is not a number is passed on into the positions and not quietly replaced by 1.
    model.scale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(pose_player(model, pose)[0].vertices[0].x));
}

TEST(WeaponOrientation, OnTheHandAtThePlayersScale) {
    PlayerModel model = little_player();
    PlayerPose pose;
    pose.origin = {0, 0, 100};
    std::optional<Orientation> w = weapon_orientation(model, pose);
    ASSERT_TRUE(w);
    // The height is 100 from the origin plus 10 from the torso tag, and the hand tag adds 3 along
    // x.
    expect_near(w->origin, {3, 0, 110});
    expect_axes(w->axes, identity);

    model.scale = 0.5f;
    model.pivot_height = -20.0f;
    w = weapon_orientation(model, pose);
    ASSERT_TRUE(w);
    // The pivot is at 100 - 20 = 80, so the height becomes (110 - 80) * 0.5 + 80 = 95 and x
    // becomes 1.5.
    expect_near(w->origin, {1.5f, 0, 95});
    // The scale is carried in the length of the axes, which makes the weapon's own vertices shrink
    // along with the player.
    expect_axes(w->axes, Axes{{{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}});

    // Without the weapon tag there is no placement at all. The zero placement `lerp_tag` gives for
    // a missing name would draw the weapon at the torso tag.
    model.upper.model.tag_names[1] = "tag_hand";
    EXPECT_FALSE(weapon_orientation(model, pose));
}

// A gun with tag_barrel at (10, 0, 0) and tag_flash at (20, 0, 0) (when
// asked for), a barrel part and a flash part, each one triangle on its own
// texture.
WeaponModel little_weapon(bool barrel_tag, bool flash_tag) {
    Md3Model gun;
    gun.frame_count = 1;
    if (barrel_tag) {
        // The name is in capitals so that the tests depend on tag lookup ignoring case here too.
        gun.tag_names.push_back("TAG_BARREL");
        gun.tags.push_back(at({10, 0, 0}));
    }
    if (flash_tag) {
        gun.tag_names.push_back("tag_flash");
        gun.tags.push_back(at({20, 0, 0}));
    }
    gun.surfaces.push_back(triangle_surface(1, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}));
    Md3Model barrel;
    barrel.frame_count = 1;
    barrel.surfaces.push_back(triangle_surface(1, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}));
    Md3Model flash;
    flash.frame_count = 1;
    flash.surfaces.push_back(triangle_surface(1, {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    WeaponModel weapon;
    weapon.parts.push_back(part_of(std::move(gun), {0}));
    weapon.parts.push_back(part_of(std::move(barrel), {1}));
    weapon.parts.push_back(part_of(std::move(flash), {2}));
    // `barrel` and `flash` are indices into `parts`, with the gun first. Each part's texture has
    // the same number as the part, so a list of textures shows which parts were posed.
    weapon.barrel = 1;
    weapon.flash = 2;
    return weapon;
}

std::vector<std::size_t> textures_of(const std::vector<ModelBatch>& batches) {
    std::vector<std::size_t> out;
    for (const ModelBatch& b : batches) out.push_back(b.texture);
    return out;
}

TEST(PoseWeapon, BarrelOnlyOnItsTagAndFlashOnlyWhileFlashing) {
    const Orientation hand = at({0, 0, 50});
    struct Case {
        bool barrel_tag, flash_tag, flashing;
        std::vector<std::size_t> textures;
    };
    // Barrel and flash are judged apart: without the barrel tag the flash still appears, and
    // without the flash tag flashing adds nothing. The gun is there in every case.
    for (const Case& c : {Case{true, true, true, {0, 1, 2}}, Case{true, true, false, {0, 1}},
                          Case{false, true, true, {0, 2}}, Case{true, false, true, {0, 1}},
                          Case{false, false, false, {0}}}) {
        SCOPED_TRACE(::testing::Message() << c.barrel_tag << c.flash_tag << c.flashing);
        // The spin of 0.3 has no bearing on which parts are posed, so the textures are the only
        // thing compared.
        EXPECT_EQ(textures_of(pose_weapon(little_weapon(c.barrel_tag, c.flash_tag), hand, 0.3f, c.flashing)),
                  c.textures);
    }
}

TEST(PoseWeapon, BarrelSpinsAboutItsAxisZeroAndTheFlashDoesNot) {
    const WeaponModel weapon = little_weapon(true, true);
    const std::vector<ModelBatch> batches = pose_weapon(weapon, at({0, 0, 50}), pi / 2, true);
    ASSERT_EQ(batches.size(), 3u);
    // Barrel corners (0,1,0), (0,0,1), (1,0,0) about the tag at (10, 0, 50):
    // axis 1 became the former axis 2 (and axis 2 the former -axis 1).
    const std::vector<ModelVertex>& barrel = batches[1].vertices;
    // The corner (0, 1, 0) lies on the barrel's axis 1, which now points up, so it ends one above
    // the tag.
    expect_near({barrel[0].x, barrel[0].y, barrel[0].z}, {10, 0, 51});
    expect_near({barrel[1].x, barrel[1].y, barrel[1].z}, {10, -1, 50});
    // The corner on axis 0 does not move off the line the barrel turns about: it stays one ahead
    // of the tag.
    expect_near({barrel[2].x, barrel[2].y, barrel[2].z}, {11, 0, 50});
    // Normals turn with the barrel: +z on the part has become the former -y.
    expect_near({barrel[0].nx, barrel[0].ny, barrel[0].nz}, {0, -1, 0});
    const std::vector<ModelVertex>& flash = batches[2].vertices;
    // The flash's second corner is still one along y from its tag at (20, 0, 50), so the spin has
    // not reached it.
    expect_near({flash[1].x, flash[1].y, flash[1].z}, {20, 1, 50});
}

TEST(FindFlashTag, OriginOfTheGunsTagOrZero) {
    // The origin is in the gun's own space, with no hand placement or scale applied.
    expect_near(find_flash_tag(little_weapon(true, true)), {20, 0, 0});
    expect_near(find_flash_tag(little_weapon(true, false)), {0, 0, 0});
    // A weapon without parts must give zero too, so the first part cannot be taken for granted.
    expect_near(find_flash_tag(WeaponModel{}), {0, 0, 0});
}

TEST(ModelHeightRange, RestFramesAndTheScaleRuleBuiltOnIt) {
    PlayerModel model = little_player();
    // Legs rest on frame 1 (shifted one unit along x; z unchanged).
    model.animations[22].first_frame = 1;
    model.animations[11].first_frame = 0;
    const auto [lowest, height] = model_height_range(model);
    EXPECT_FLOAT_EQ(lowest, 0.0f);
    EXPECT_FLOAT_EQ(height, 18.0f);  // head tip at 10 + 5 + 3

    // The loader's rule: scale = clamp(height, 50.4, 61.6) / max(height, 1),
    // pivot at the lowest z.
    const float scale = std::clamp(height, 50.4f, 61.6f) / std::max(height, 1.0f);
    model.scale = scale;
    model.pivot_height = lowest;
    PlayerPose pose;
    pose.legs = pose.torso = {1, 1, 0.0f};
    // The upper part has frame 0 only. Posed on frame 1, its surface would be out of range and add
    // no vertices.
    pose.torso = {0, 0, 0.0f};
    // The starting values lie far outside the model, so the first vertex replaces both.
    float top = -1e9f, bottom = 1e9f;
    for (const ModelBatch& b : pose_player(model, pose)) {
        for (const ModelVertex& v : b.vertices) {
            top = std::max(top, v.z);
            bottom = std::min(bottom, v.z);
        }
    }
    // The pivot is the model's lowest point, so growing by 2.8 leaves the feet at the same height
    // and extends only upwards.
    EXPECT_NEAR(bottom, 0.0f, 1e-4f);
    EXPECT_NEAR(top - bottom, 50.4f, 1e-4f);

    // With no vertex to measure, the lowest z is the largest float and the height is minus
    // infinity. The rule above would still give a finite scale, 50.4 / 1, but its pivot would be
    // that huge value, so an empty model needs a check of its own.
    const auto [none_lowest, none_height] = model_height_range(PlayerModel{});
    EXPECT_EQ(none_lowest, std::numeric_limits<float>::max());
    EXPECT_EQ(none_height, -std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace varlo
