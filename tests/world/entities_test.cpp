#include "world/entities.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(ParseEntities, KeysAndValuesOfEachClosedBlockInOrder) {
    const std::vector<Entity> entities = parse_entities(
        "// a comment\n{\n\"classname\" \"worldspawn\"\n}\nstray words {\"a\" \"{brace}\" \"b\" \"line\nbreak\\\"}");
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0], (Entity{{"classname", "worldspawn"}}));
    EXPECT_EQ(entities[1], (Entity{{"a", "{brace}"}, {"b", "line\nbreak\\"}}));
}

TEST(ParseEntities, TextEndingInsideAQuotedStringKeepsTheClosedBlocks) {
    const std::vector<Entity> entities = parse_entities("{\"a\" \"1\"}{\"b\" \"2\"}{\"c\" \"unterminated}");
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[1], (Entity{{"b", "2"}}));
}

TEST(ParseEntities, ALaterValueOfTheSameKeyReplacesTheEarlierOne) {
    const std::vector<Entity> entities = parse_entities("{\"a\" \"1\" \"a\" \"2\"}");
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0], (Entity{{"a", "2"}}));
}

TEST(ParseEntities, AKeyBeforeABracePairsWithTheFirstStringInside) {
    const std::vector<Entity> entities = parse_entities("\"a\" { \"1\" \"b\" \"2\" }");
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0], (Entity{{"a", "1"}, {"b", "2"}}));
}

TEST(ParseEntities, PairsOutsideABlockAndUnclosedBlocksAreDropped) {
    const std::vector<Entity> entities =
        parse_entities("\"x\" \"1\" } { \"lost\" \"1\" { \"kept\" \"2\" } } { \"open\" \"3\"");
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0], (Entity{{"kept", "2"}}));
}

TEST(ParseEntities, AKeyStillPendingAtTheEndIsDropped) {
    const std::vector<Entity> entities = parse_entities("{ \"a\" \"1\" \"b\" }");
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0], (Entity{{"a", "1"}}));
}

struct Vec3Case {
    std::string text;
    std::optional<Vec3> expected;
};

void PrintTo(const Vec3Case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ParseVec3 : public testing::TestWithParam<Vec3Case> {};

TEST_P(ParseVec3, ExactlyThreeNumbersAmongTheWords) { EXPECT_EQ(parse_vec3(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseVec3,
    testing::Values(Vec3Case{"1 2 3", Vec3{1, 2, 3}}, Vec3Case{"  -1.5\t2e1\n+3  ", Vec3{-1.5f, 20, 3}},
                    Vec3Case{"1 x 2 3", Vec3{1, 2, 3}}, Vec3Case{"1 2", std::nullopt},
                    Vec3Case{"1 2 3 4", std::nullopt}, Vec3Case{"", std::nullopt},
                    Vec3Case{"1,2,3", std::nullopt},
                    // No-break space and ideographic space are white space too.
                    Vec3Case{"1\u00a02\u30003", Vec3{1, 2, 3}}, Vec3Case{"1 2 3x", std::nullopt}));

TEST(CollectSpawns, ADeathmatchStartIsLiftedNineUnitsWithYawZeroWithoutAngle) {
    const std::vector<Spawn> spawns =
        collect_spawns(parse_entities("{\"classname\" \"info_player_deathmatch\" \"origin\" \"0 0 24\"}"));
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].origin, (Vec3{0, 0, 33}));
    EXPECT_EQ(spawns[0].yaw, 0.0f);
}

TEST(CollectSpawns, TheAngleIsOneNumberWithBlanksAroundAnythingElseIsZero) {
    const std::vector<Spawn> spawns = collect_spawns(parse_entities(
        "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" \"angle\" \"  90 \"}"
        "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" \"angle\" \"east\"}"
        "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" \"angle\" \"90 180\"}"
        "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" \"angle\" \"-45.5\"}"));
    ASSERT_EQ(spawns.size(), 4u);
    EXPECT_EQ(spawns[0].yaw, 90.0f);
    EXPECT_EQ(spawns[1].yaw, 0.0f);
    EXPECT_EQ(spawns[2].yaw, 0.0f);
    EXPECT_EQ(spawns[3].yaw, -45.5f);
}

TEST(CollectSpawns, OnlyExactClassNamesWithUsableOriginsCount) {
    const std::vector<Spawn> spawns = collect_spawns(parse_entities(
        "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3 4\"}"
        "{\"classname\" \"info_player_deathmatch\"}"
        "{\"classname\" \"Info_player_deathmatch\" \"origin\" \"1 2 3\"}"
        "{\"classname\" \"info_player_start\" \"origin\" \"1 2 3\"}"
        "{\"Classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\"}"
        "{\"classname\" \"info_player_deathmatch\" \"origin\" \"7 8 9\"}"));
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].origin, (Vec3{7, 8, 18}));
}

// Tables with three models: model 1 has one non-solid brush, the others none.
BspTables three_models() {
    BspTables tables;
    tables.shaders = {{0, 0x20000}};
    tables.planes = {{{1, 0, 0}, 8}, {{-1, 0, 0}, 8}, {{0, 1, 0}, 8}, {{0, -1, 0}, 8}, {{0, 0, 1}, 8}, {{0, 0, -1}, 8}};
    for (std::int64_t p = 0; p < 6; ++p) tables.brush_sides.push_back({p, 0});
    tables.brushes = {{0, 6, 0}};
    tables.models = {{{}, {}, 0, 0}, {{-8, -8, -8}, {8, 8, 16}, 0, 1}, {{}, {}, 1, 0}};
    return tables;
}

std::string pad_entity(const std::string& model, const std::string& target) {
    return "{\"classname\" \"trigger_push\" \"model\" \"" + model + "\" \"target\" \"" + target + "\"}";
}

TEST(CollectJumpPads, APadTakesItsModelsBrushesCentreAndTargetOrigin) {
    const std::vector<JumpPad> pads = collect_jump_pads(
        parse_entities(pad_entity("*1", "up") + "{\"targetname\" \"up\" \"origin\" \"10 20 30\"}"), three_models());
    ASSERT_EQ(pads.size(), 1u);
    ASSERT_EQ(pads[0].brushes.size(), 1u);
    EXPECT_EQ(pads[0].brushes[0].mins, (Vec3{-8, -8, -8}));
    EXPECT_EQ(pads[0].centre, (Vec3{0, 0, 4}));
    EXPECT_EQ(pads[0].target, (Vec3{10, 20, 30}));
}

TEST(CollectJumpPads, TheFirstEntityWithTheTargetNameIsUsedAndOnlyIt) {
    const BspTables tables = three_models();
    std::vector<JumpPad> pads = collect_jump_pads(
        parse_entities(pad_entity("*1", "up") + "{\"targetname\" \"up\" \"origin\" \"1 1 1\"}" +
                       "{\"targetname\" \"up\" \"origin\" \"2 2 2\"}"),
        tables);
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].target, (Vec3{1, 1, 1}));
    pads = collect_jump_pads(parse_entities(pad_entity("*1", "up") + "{\"targetname\" \"up\" \"origin\" \"1 1\"}" +
                                            "{\"targetname\" \"up\" \"origin\" \"2 2 2\"}"),
                             tables);
    EXPECT_TRUE(pads.empty());
}

struct PadModelCase {
    std::string model;
    bool accepted;
};

void PrintTo(const PadModelCase& c, std::ostream* out) { *out << '"' << c.model << '"'; }

class JumpPadModel : public testing::TestWithParam<PadModelCase> {};

TEST_P(JumpPadModel, OnlyAnAsteriskAndAnUnsignedNumberOfAModelTheMapHas) {
    const std::vector<JumpPad> pads = collect_jump_pads(
        parse_entities(pad_entity(GetParam().model, "t") + "{\"targetname\" \"t\" \"origin\" \"0 0 0\"}"),
        three_models());
    EXPECT_EQ(pads.size(), GetParam().accepted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, JumpPadModel,
    testing::Values(PadModelCase{"*1", true}, PadModelCase{"*+1", true}, PadModelCase{"*01", true},
                    PadModelCase{"*0", true}, PadModelCase{"*2", true},
                    // The map has models 0 to 2 only.
                    PadModelCase{"*3", false}, PadModelCase{"*18446744073709551615", false},
                    PadModelCase{"*18446744073709551617", false}, PadModelCase{"*", false},
                    PadModelCase{"*+", false}, PadModelCase{"*-1", false}, PadModelCase{"*-0", false},
                    PadModelCase{"*1a", false}, PadModelCase{"* 1", false}, PadModelCase{"1", false},
                    PadModelCase{"", false}));

TEST(CollectJumpPads, APadNeedsItsClassModelAndTarget) {
    const std::string target = "{\"targetname\" \"t\" \"origin\" \"0 0 0\"}";
    const BspTables tables = three_models();
    EXPECT_TRUE(collect_jump_pads(parse_entities("{\"classname\" \"trigger_push\" \"model\" \"*1\"}" + target), tables)
                    .empty());
    EXPECT_TRUE(collect_jump_pads(parse_entities("{\"classname\" \"trigger_push\" \"target\" \"t\"}" + target), tables)
                    .empty());
    EXPECT_TRUE(collect_jump_pads(
                    parse_entities("{\"classname\" \"trigger_teleport\" \"model\" \"*1\" \"target\" \"t\"}" + target),
                    tables)
                    .empty());
    EXPECT_TRUE(collect_jump_pads(parse_entities(pad_entity("*1", "T") + target), tables).empty());
}

}  // namespace
}  // namespace varlo
