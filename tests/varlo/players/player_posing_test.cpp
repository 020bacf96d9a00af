/*
 * Checks how player models become draw items. merge_model_batches folds posed triangles into a
 * draw list, pose_requests fills such a list from pose requests, models and weapons, and
 * first_person_gun_batches places the gun in front of the eye. The list is added to, not replaced,
 * so a test that poses twice clears it in between. Parts are recognised by texture id: 100 to 102
 * for the normal player, 200 to 202 for the bright copy, 300 and 301 for the gun and its flash,
 * and 400 for the knife.
 */
#include "varlo/players/player_posing.hpp"

#include <gtest/gtest.h>

#include "tests/varlo/players/scene_fixtures.hpp"

namespace varlo {
namespace {

using testing::scene_player;
using testing::scene_weapon;

// Keeps the list's order, so one comparison shows which parts were drawn, in what order, and that
// none has a second entry.
std::vector<TextureId> textures_of(const std::vector<ModelDrawItem>& draws) {
    std::vector<TextureId> out;
    for (const ModelDrawItem& d : draws) out.push_back(d.texture);
    return out;
}

PosedBatch triangle_batch(TextureId texture, float x) {
    PosedBatch batch;
    batch.texture = texture;
    // A batch vertex starts with its texture coordinates, then position, then normal, while a draw
    // vertex is read back as position, normal, texture coordinates. Unequal values in the first
    // vertex would expose a mix-up in that reordering.
    batch.vertices = {{0.25f, 0.5f, x, 2, 3, 0, 0, 1}, {1, 0, x + 1, 2, 3, 0, 1, 0}, {0, 1, x, 3, 3, 1, 0, 0}};
    batch.indices = {0, 1, 2};
    return batch;
}

TEST(MergeModelBatches, SameTextureAndDeadFlagShareOneEntry) {
    std::vector<ModelDrawItem> draws;
    std::vector<PosedBatch> batches{triangle_batch(7, 0), triangle_batch(7, 10)};
    batches[0].bright = true;
    batches[0].bright_colour = {0.5f, 0.25f, 1};
    // Indices count from the start of the merged vertices, so the second batch's 0, 1, 2 move up
    // by the three vertices already there and become 3, 4, 5.
    merge_model_batches(draws, batches, false);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices.size(), 6u);
    EXPECT_EQ(draws[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // Only the first batch was marked bright, and the shared entry keeps its mark and colour.
    EXPECT_TRUE(draws[0].bright);
    EXPECT_EQ(draws[0].bright_colour, (std::array<float, 3>{0.5f, 0.25f, 1}));
    const ModelDrawVertex& v = draws[0].vertices[0];
    EXPECT_EQ((std::array<float, 8>{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}),
              (std::array<float, 8>{0, 2, 3, 0, 0, 1, 0.25f, 0.5f}));
    EXPECT_FLOAT_EQ(draws[0].vertices[3].x, 10);

    std::vector<PosedBatch> dead{triangle_batch(7, 20)};
    // Texture 7 is already in the list, but for a living player, so the dead batch opens an entry
    // of its own.
    merge_model_batches(draws, dead, true);
    // Texture 8 opens the third entry. The last batch goes back to entry 0, which holds six
    // vertices by then, so its indices become 6, 7, 8.
    std::vector<PosedBatch> other{triangle_batch(8, 30), triangle_batch(7, 40)};
    merge_model_batches(draws, other, false);
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{7, 7, 8}));
    EXPECT_TRUE(draws[1].dead);
    EXPECT_EQ(draws[1].indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(draws[0].indices.back(), 8u);
}

struct PosingTest : ::testing::Test {
    PlayerModelList models;
    ModelSlots slots;
    WeaponModels weapons;
    // The 0 leaves bright enemies off and the 1 after it turns muzzle flashes on. "zz" is no
    // colour, so the third part falls back to white.
    FrameModelValues values = frame_model_values(0.3f, 50, 1, 0, 1, "ff0000", "00ff00", "zz");
    std::vector<ModelDrawItem> draws;

    PosingTest() {
        models.push_back(scene_player(true));
        weapons.lightning_gun = scene_weapon();
        weapons.knife = scene_weapon();
        // Both weapons come from the same fixture, so the knife needs ids of its own to be told
        // from the gun.
        weapons.knife->texture_ids = {400, 401};
    }

    PoseRequest live(std::uint8_t weapon = weapon_lightning_gun) {
        PoseRequest r;
        r.client = 1;
        r.weapon = weapon;
        return r;
    }
};

TEST_F(PosingTest, LivePlayerWithGunAndFlash) {
    PoseRequest request = live();
    request.muzzle_flash = true;
    pose_requests(std::span(&request, 1), models, slots, 0, weapons, values, draws);
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{100, 101, 102, 300, 301}));
    // The flash comes last in the list. The four entries before it must keep plain drawing, since
    // its additive and bright flags belong to its own entry.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(draws[i].bright) << i;
        EXPECT_FALSE(draws[i].additive) << i;
        EXPECT_FALSE(draws[i].dead) << i;
    }
    EXPECT_TRUE(draws[4].bright);
    EXPECT_TRUE(draws[4].additive);
    EXPECT_EQ(draws[4].bright_colour, (std::array<float, 3>{1, 1, 1}));
}

// The fixture's knife also has a flash part, with id 401, which stays out of the list because the
// request asks for no muzzle flash.
TEST_F(PosingTest, KnifeHolderCarriesTheKnifeWithoutFlash) {
    const PoseRequest request = live(weapon_knife);
    pose_requests(std::span(&request, 1), models, slots, 0, weapons, values, draws);
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{100, 101, 102, 400}));
}

TEST_F(PosingTest, BrightVariantTakesPartColoursWhiteForABadText) {
    values.enemy_bright = true;
    const PoseRequest request = live();
    pose_requests(std::span(&request, 1), models, slots, 0, weapons, values, draws);
    // The switch swaps only the player's three parts. The weapon has no bright copy and keeps
    // texture 300.
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{200, 201, 202, 300}));
    EXPECT_TRUE(draws[0].bright && draws[1].bright && draws[2].bright);
    EXPECT_EQ(draws[0].bright_colour, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(draws[1].bright_colour, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(draws[2].bright_colour, (std::array<float, 3>{1, 1, 1}));
    EXPECT_FALSE(draws[3].bright);

    // A model without a bright skin is drawn normally.
    models[0].bright.reset();
    draws.clear();
    pose_requests(std::span(&request, 1), models, slots, 0, weapons, values, draws);
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{100, 101, 102, 300}));
    EXPECT_FALSE(draws[0].bright);
}

TEST_F(PosingTest, BodiesAreDeadWithoutWeapon) {
    PoseRequest request = live();
    // The request still names the lightning gun. Being a body is enough to leave the weapon out
    // and to mark each part dead.
    request.kind = PoseKind::body;
    pose_requests(std::span(&request, 1), models, slots, 0, weapons, values, draws);
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{100, 101, 102}));
    for (const ModelDrawItem& d : draws) EXPECT_TRUE(d.dead);
}

TEST_F(PosingTest, NoWeaponWithoutItsModelOrTag) {
    const PoseRequest request = live();
    weapons.lightning_gun.reset();
    pose_requests(std::span(&request, 1), models, slots, 0, weapons, values, draws);
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{100, 101, 102}));

    weapons.lightning_gun = scene_weapon();
    // Now the gun is back but the player has no tag_weapon, so there is no place to attach it and
    // the player is drawn empty-handed.
    models[0] = scene_player(false, false);
    draws.clear();
    pose_requests(std::span(&request, 1), models, slots, 0, weapons, values, draws);
    EXPECT_EQ(textures_of(draws), (std::vector<TextureId>{100, 101, 102}));
}

TEST_F(PosingTest, TwoPlayersMergeIntoOneDrawPerTexture) {
    std::vector<PoseRequest> requests{live(), live()};
    // Standing elsewhere doesn't keep players apart in the list: positions are already in the
    // vertices, so both share the entries.
    requests[1].position = {100, 0, 0};
    pose_requests(requests, models, slots, 0, weapons, values, draws);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].vertices.size(), 6u);
    EXPECT_EQ(draws[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(FirstPersonGun, StandsBeforeTheEyeOnItsAxes) {
    WeaponModels weapons;
    weapons.lightning_gun = scene_weapon();
    FirstPersonGun gun;
    gun.owner_present = true;
    gun.eye = {100, 200, 50};
    gun.yaw = 90;  // forward +y, right +x
    // The offset is forward, right, up. With this yaw the gun's origin lands at x 100 + 12 = 112,
    // y 200 + 24 = 224 and z 50 - 9 = 41.
    gun.offset = {24, 12, -9};
    std::vector<PosedBatch> batches = first_person_gun_batches(gun, weapons);
    ASSERT_EQ(batches.size(), 1u);  // no flash while not firing
    EXPECT_EQ(batches[0].texture, 300u);
    // The gun's triangle (0,0,0) (1,0,0) (0,0,1) on axes forward, left, up.
    const ModelVertex& first = batches[0].vertices[0];
    EXPECT_NEAR(first.x, 112, 1e-4f);
    EXPECT_NEAR(first.y, 224, 1e-4f);
    EXPECT_NEAR(first.z, 41, 1e-4f);
    // This vertex lies one unit along the model's own x axis, which must point forward, here +y:
    // 224 + 1.
    EXPECT_NEAR(batches[0].vertices[1].y, 225, 1e-4f);

    gun.owner_firing = true;
    batches = first_person_gun_batches(gun, weapons);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_TRUE(batches[1].additive && batches[1].bright);
    // The owner is still firing, so this shows that the flash needs both the shot and the setting.
    gun.muzzle_flash = false;
    EXPECT_EQ(first_person_gun_batches(gun, weapons).size(), 1u);
}

TEST(FirstPersonGun, NoneWithKnifeOffWithoutModelOrBody) {
    WeaponModels weapons;
    weapons.lightning_gun = scene_weapon();
    FirstPersonGun gun;
    gun.owner_present = true;
    // Proves that the unchanged gun is drawn. Each copy below changes one condition, so an empty
    // result can be put down to that condition alone.
    ASSERT_FALSE(first_person_gun_batches(gun, weapons).empty());
    FirstPersonGun knife = gun;
    knife.owner_weapon = weapon_knife;
    EXPECT_TRUE(first_person_gun_batches(knife, weapons).empty());
    FirstPersonGun off = gun;
    off.draw_gun = false;
    EXPECT_TRUE(first_person_gun_batches(off, weapons).empty());
    FirstPersonGun no_body = gun;
    no_body.owner_present = false;
    EXPECT_TRUE(first_person_gun_batches(no_body, weapons).empty());
    weapons.lightning_gun.reset();
    EXPECT_TRUE(first_person_gun_batches(gun, weapons).empty());
}

}  // namespace
}  // namespace varlo
