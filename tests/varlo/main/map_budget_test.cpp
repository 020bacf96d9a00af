// A map's drawn mesh is bounded by its file: a generated lattice of
// thousands of boxes, each only its brush and six sides in the file, would
// draw 36 vertices per 60 bytes; the client refuses it before building a
// vertex, with the map reader's own text, while a small lattice loads.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/game_files.hpp"
#include "render/world_mesh.hpp"
#include "tests/support/ibsp_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/local_game/map_commands.hpp"

namespace varlo {
namespace {

// side x side x side boxes of 8 units, 16 apart; every axis's planes are
// shared by the boxes of one slab.
std::vector<std::uint8_t> lattice_map(std::int32_t side) {
    testing::IbspMap map;
    map.shaders = {{0, 0x1}};
    const auto plane_of = [side](int axis, bool positive, std::int32_t at) {
        return static_cast<std::int64_t>((axis * 2 + (positive ? 0 : 1)) * side + at);
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (bool positive : {true, false}) {
            for (std::int32_t at = 0; at < side; ++at) {
                Vec3 normal{0, 0, 0};
                (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = positive ? 1.0f : -1.0f;
                const float distance = positive ? 16.0f * static_cast<float>(at) + 8 : -16.0f * static_cast<float>(at);
                map.planes.push_back({normal, distance});
            }
        }
    }
    for (std::int32_t x = 0; x < side; ++x) {
        for (std::int32_t y = 0; y < side; ++y) {
            for (std::int32_t z = 0; z < side; ++z) {
                const auto first = static_cast<std::int32_t>(map.brush_sides.size());
                for (const auto& [axis, at] : {std::pair{0, x}, std::pair{1, y}, std::pair{2, z}}) {
                    map.brush_sides.push_back({plane_of(axis, true, at), 0});
                    map.brush_sides.push_back({plane_of(axis, false, at), 0});
                }
                map.brushes.push_back({first, 6, 0});
            }
        }
    }
    map.models = {{{}, {}, 0, static_cast<std::int32_t>(map.brushes.size())}};
    return testing::write_ibsp(map);
}

TEST(MapBudget, AMapDrawingMoreThanItsFileHoldsIsRefused) {
    testing::TempFolder data;
    const std::vector<std::uint8_t> big = lattice_map(40);
    const std::vector<std::uint8_t> small = lattice_map(3);
    testing::write_file(data / "maps/lattice.bsp", std::string(big.begin(), big.end()));
    testing::write_file(data / "maps/small.bsp", std::string(small.begin(), small.end()));
    ASSERT_GT(40u * 40 * 40 * 36, most_mesh_vertices(big.size()));

    GameFiles files = build_game_files(data.path(), std::nullopt);
    const Result<World> refused = load_local_map(files, "lattice");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "map is too large for its file size (its brushes or curves would take too much memory)");

    const Result<World> loaded = load_local_map(files, "small");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->brushes.size(), 27u);
    EXPECT_EQ(build_world_mesh(*loaded, {}).indexes.size(), 27u * 36);
}

}  // namespace
}  // namespace varlo
