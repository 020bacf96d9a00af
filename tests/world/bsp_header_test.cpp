// The header and the lump ranges of the IBSP reader: which files are refused,
// with which text, and which error wins when several lumps are damaged.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ibsp_writer.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

using testing::IbspMap;

// Success and failure are folded into one string so that a test can compare the outcome in a
// single step. It takes raw bytes, not an IbspMap, because most tests here damage the file after
// it has been written.
std::string load_error(const std::vector<std::uint8_t>& file) {
    const auto world = load_bsp("test", file);
    return world ? "loaded" : map_error_text(world.error());
}

// A map with something in every lump the reader checks.
IbspMap every_lump_map() {
    IbspMap map;
    map.entities = "{\"classname\" \"worldspawn\"}";
    map.shaders = {{0, 1}};
    map.planes = {{{1, 0, 0}, 8}, {{-1, 0, 0}, 8}, {{0, 1, 0}, 8}, {{0, -1, 0}, 8}, {{0, 0, 1}, 8}, {{0, 0, -1}, 8}};
    // Negative children are leafs, counted from -1, so this one node leads to leafs 0 and 1, the
    // two that have clusters on the next line.
    map.nodes = {{0, -1, -2}};
    map.leaf_clusters = {0, 0};
    map.models = {{{-8, -8, -8}, {8, 8, 8}, 0, 1}};
    map.brushes = {{0, 6, 0}};
    for (std::int64_t p = 0; p < 6; ++p) map.brush_sides.push_back({p, 0});
    map.vertices.resize(3);
    map.indexes = {0, 1, 2};
    // One triangle over the three vertices and three indexes above, so the surface lump and the
    // lumps it refers to agree with each other.
    map.surfaces = {{.shader = 0, .type = 1, .first_vertex = 0, .vertex_count = 3, .first_index = 0, .index_count = 3}};
    // Exactly one lightmap page: 128 x 128 texels of 3 bytes.
    map.lightmaps = std::string(49152, '\x40');
    map.visibility = testing::visibility_lump(1, 1, "\x01");
    return map;
}

// 144 bytes is the whole header: 4 for the magic, 4 for the version and 17 lump entries of 8
// bytes. All entries here are offset 0 and length 0.
TEST(BspHeader, A143ByteFileIsNoMapA144ByteOneWithEmptyLumpsLoads) {
    std::vector<std::uint8_t> file(144, 0);
    file[0] = 'I';
    file[1] = 'B';
    file[2] = 'S';
    file[3] = 'P';
    // The version is little-endian, so its low byte comes first and the three zero bytes after it
    // complete the number 46.
    file[4] = 46;
    const std::vector<std::uint8_t> short_file(file.begin(), file.end() - 1);
    EXPECT_EQ(load_error(short_file), "not a quake 3 map (no IBSP header)");

    const auto world = load_bsp("empty", file);
    ASSERT_TRUE(world) << map_error_text(world.error());
    EXPECT_EQ(world->name, "empty");
    EXPECT_TRUE(world->brushes.empty());
    EXPECT_TRUE(world->spawns.empty());
    EXPECT_TRUE(world->surfaces.empty());
    EXPECT_TRUE(world->lightmaps.empty());
    EXPECT_TRUE(world->jump_pads.empty());
    EXPECT_TRUE(world->grid.cells.empty());
    EXPECT_EQ(world->grid.cols, 0);
    // A tree without nodes is still a tree. An empty optional is kept for node lists that the
    // reader rejects, so the two cases must stay apart.
    ASSERT_TRUE(world->tree.has_value());
    EXPECT_TRUE(world->tree->planes.empty());
    EXPECT_TRUE(world->tree->nodes.empty());
    EXPECT_TRUE(world->tree->leaf_clusters.empty());
    EXPECT_TRUE(world->tree->visibility_rows.empty());
    EXPECT_EQ(world->tree->row_size, 0u);
}

TEST(BspHeader, AnythingButTheMagicAtTheStartIsNoMap) {
    std::vector<std::uint8_t> file = testing::write_ibsp(every_lump_map());
    // The untouched file must load first, otherwise the refusals below could have another cause
    // than the magic.
    ASSERT_EQ(load_error(file), "loaded");
    // The variants change the case, the first letter, the last letter, and put a zero byte in
    // front. Copying a fixed four bytes carries the zero along, which a string copy would stop at.
    for (const char* magic : {"ibsp", "VBSP", "IBS ", "\0BSP"}) {
        std::vector<std::uint8_t> other = file;
        std::copy(magic, magic + 4, other.begin());
        EXPECT_EQ(load_error(other), "not a quake 3 map (no IBSP header)") << magic;
    }
    // An empty file has no four bytes to compare, so the size has to be checked before the magic
    // is read.
    EXPECT_EQ(load_error({}), "not a quake 3 map (no IBSP header)");
}

struct VersionCase {
    std::int32_t version;
    std::string expected;
};

// Without this overload a failing case would be listed by its raw bytes instead of its version.
void PrintTo(const VersionCase& c, std::ostream* out) { *out << "version " << c.version; }

class BspVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(BspVersion, OnlyVersions46And47Load) {
    IbspMap map = every_lump_map();
    map.version = GetParam().version;
    EXPECT_EQ(load_error(testing::write_ibsp(map)), GetParam().expected);
}

// 0x2e000000 is 46 with its bytes in reverse order, so a big-endian version field is refused and
// not quietly accepted. The -1 case fixes that the number is printed as signed.
INSTANTIATE_TEST_SUITE_P(
    Versions, BspVersion,
    ::testing::Values(VersionCase{46, "loaded"}, VersionCase{47, "loaded"},
                      VersionCase{45, "unsupported map version 45 (46 and 47 work)"},
                      VersionCase{48, "unsupported map version 48 (46 and 47 work)"},
                      VersionCase{-1, "unsupported map version -1 (46 and 47 work)"},
                      VersionCase{0x2e000000, "unsupported map version 771751936 (46 and 47 work)"}));

TEST(BspVersion, TheVersionIsCheckedBeforeAnyLump) {
    IbspMap map = every_lump_map();
    map.version = 45;
    std::vector<std::uint8_t> file = testing::write_ibsp(map);
    // The shader lump is the first one whose range is checked, so if any lump were looked at
    // before the version, this damage would show up in the message.
    testing::set_lump_entry(file, testing::ibsp_shaders, 0, 1 << 30);
    EXPECT_EQ(load_error(file), "unsupported map version 45 (46 and 47 work)");
}

// The lumps in the order they are checked, with their names in the message.
struct CheckedLump {
    std::size_t lump;
    const char* name;
};
// The order of this table is part of the test: BspLumpOrder takes it as the order of the reader's
// checks, which is not the order of the lump numbers. A change of the order in the reader needs
// the same change here. Lightmaps, entities and visibility share the name "a section".
constexpr CheckedLump checked_lumps[] = {
    {testing::ibsp_shaders, "shaders"},   {testing::ibsp_planes, "planes"},
    {testing::ibsp_brush_sides, "brush sides"}, {testing::ibsp_models, "models"},
    {testing::ibsp_brushes, "brushes"},   {testing::ibsp_vertices, "vertices"},
    {testing::ibsp_indexes, "indexes"},   {testing::ibsp_surfaces, "surfaces"},
    {testing::ibsp_lightmaps, "a section"}, {testing::ibsp_entities, "a section"},
    {testing::ibsp_nodes, "nodes"},       {testing::ibsp_leafs, "leafs"},
    {testing::ibsp_visibility, "a section"},
};

std::string past_end_text(const char* name) { return std::string("map file is damaged (") + name + " goes past the end)"; }

// Moves the lump so that it ends one byte past the end of the file.
void push_past_end(std::vector<std::uint8_t>& file, std::size_t lump) {
    // Only the offset in the header changes; the length and the data stay. In a file of 1000 bytes
    // a lump of 72 gets offset 929, and 929 + 72 = 1001.
    const std::int32_t length = testing::lump_entry(file, lump).second;
    testing::set_lump_entry(file, lump, static_cast<std::int32_t>(file.size()) - length + 1, length);
}

class BspLumpRange : public ::testing::TestWithParam<CheckedLump> {};

TEST_P(BspLumpRange, OneBytePastTheEndIsRefusedWithTheLumpsName) {
    std::vector<std::uint8_t> file = testing::write_ibsp(every_lump_map());
    push_past_end(file, GetParam().lump);
    EXPECT_EQ(load_error(file), past_end_text(GetParam().name));
}

// One byte back from the refused position, the range ends at the file size and is allowed. The
// lump may now cover bytes that belong to others, so this also asks that odd record values do not
// stop the load.
TEST_P(BspLumpRange, EndingExactlyAtTheEndLoads) {
    std::vector<std::uint8_t> file = testing::write_ibsp(every_lump_map());
    push_past_end(file, GetParam().lump);
    const auto [offset, length] = testing::lump_entry(file, GetParam().lump);
    testing::set_lump_entry(file, GetParam().lump, offset - 1, length);
    EXPECT_EQ(load_error(file), "loaded");
}

TEST_P(BspLumpRange, NegativeOffsetsAndLengthsAndHugeRangesAreRefused) {
    const std::vector<std::uint8_t> good = testing::write_ibsp(every_lump_map());
    const auto [offset, length] = testing::lump_entry(good, GetParam().lump);
    // The last three pairs have sums that overflow a signed 32-bit integer: 0x7fffffff + 1 turns
    // negative and would pass a simple comparison with the file size. The good offset or length is
    // kept in the first two, so one bad value is enough for a refusal.
    for (const auto& [bad_offset, bad_length] :
         {std::pair{-1, length}, {offset, -1}, {0x7fffffff, 1}, {0x7fffffff, 0x7fffffff}, {1, 0x7fffffff}}) {
        std::vector<std::uint8_t> file = good;
        testing::set_lump_entry(file, GetParam().lump, bad_offset, bad_length);
        EXPECT_EQ(load_error(file), past_end_text(GetParam().name)) << bad_offset << ", " << bad_length;
    }
}

// An offset equal to the file size is in range as long as the length is 0. The other lumps keep
// their records, so surfaces may now refer to vertices or shaders that are gone, and the map must
// load all the same.
TEST_P(BspLumpRange, AnEmptyLumpAtTheVeryEndIsFine) {
    std::vector<std::uint8_t> file = testing::write_ibsp(every_lump_map());
    testing::set_lump_entry(file, GetParam().lump, static_cast<std::int32_t>(file.size()), 0);
    EXPECT_EQ(load_error(file), "loaded");
}

// Test names may hold only letters, digits and underscores and must be unique. The message names
// have spaces and repeat, so the lump number is used.
INSTANTIATE_TEST_SUITE_P(Lumps, BspLumpRange, ::testing::ValuesIn(checked_lumps),
                         [](const ::testing::TestParamInfo<CheckedLump>& item) {
                             return "lump_" + std::to_string(item.param.lump);
                         });

TEST(BspLumpOrder, OfTwoDamagedLumpsTheOneCheckedFirstIsNamed) {
    const std::vector<std::uint8_t> good = testing::write_ibsp(every_lump_map());
    const std::size_t count = std::size(checked_lumps);
    for (std::size_t first = 0; first < count; ++first) {
        // Starting after first covers each pair of the thirteen lumps once, 78 in all. The two
        // header entries are independent, so it does not matter which one is damaged first.
        for (std::size_t later = first + 1; later < count; ++later) {
            std::vector<std::uint8_t> file = good;
            push_past_end(file, checked_lumps[later].lump);
            push_past_end(file, checked_lumps[first].lump);
            EXPECT_EQ(load_error(file), past_end_text(checked_lumps[first].name))
                << "lumps " << checked_lumps[first].lump << " and " << checked_lumps[later].lump;
        }
    }
}

// A bad range in these four does not refuse the map. The leaf surface list is still read when its
// range is good, to give surfaces their clusters, so damage there costs that data and not the
// load.
TEST(BspLumpOrder, LumpsTheReaderIgnoresMayBeDamaged) {
    std::vector<std::uint8_t> file = testing::write_ibsp(every_lump_map());
    for (const std::size_t lump : {testing::ibsp_leaf_surfaces, testing::ibsp_leaf_brushes, testing::ibsp_fogs,
                                   testing::ibsp_light_grid}) {
        testing::set_lump_entry(file, lump, -5, 0x7fffffff);
    }
    EXPECT_EQ(load_error(file), "loaded");
}

}  // namespace
}  // namespace varlo
