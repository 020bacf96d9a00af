#include "world/grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

std::vector<Brush> boxes(std::initializer_list<std::pair<Vec3, Vec3>> bounds) {
    std::vector<Brush> brushes;
    for (const auto& [mins, maxs] : bounds) brushes.push_back(Brush::from_box(mins, maxs));
    return brushes;
}

TEST(BuildBrushGrid, FilesEachBrushIntoTheCellsItReaches) {
    const std::vector<Brush> brushes = boxes({
        {{0, 0, 0}, {300, 100, 10}},     // columns 0-2, row 0
        {{130, 130, 0}, {140, 260, 10}}, // column 1, rows 1-2
        {{-0.5f, 0, 0}, {0, 0, 0}},      // the lowest x: column 0
    });
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->origin, (Vec2{-0.5f, 0}));
    EXPECT_EQ(grid->cols, 3);  // floor(300.5 / 128) + 1
    EXPECT_EQ(grid->rows, 3);  // floor(260 / 128) + 1
    const std::vector<std::vector<std::uint32_t>> expected{
        {0, 2}, {0}, {0},  // row 0
        {}, {1}, {},       // row 1
        {}, {1}, {},       // row 2
    };
    EXPECT_EQ(grid->cells, expected);
    EXPECT_EQ(grid->first_cell, (std::vector<CellCoord>{{0, 0}, {1, 1}, {0, 0}}));
}

TEST(BuildBrushGrid, OfNoBrushesIsEmpty) {
    const auto grid = build_brush_grid({});
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->cells.empty());
    EXPECT_EQ(grid->cols, 0);
    EXPECT_EQ(grid->rows, 0);
    EXPECT_EQ(grid->origin, Vec2{});
}

TEST(BuildBrushGrid, OfBrushesWithoutBoundsIsEmpty) {
    const std::vector<Brush> brushes{Brush::from_planes({}), Brush::from_planes({{{1, 0, 0}, -1}, {{-1, 0, 0}, -1}})};
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->cells.empty());
    EXPECT_EQ(grid->cols, 0);
    EXPECT_EQ(grid->origin, Vec2{});
}

TEST(BuildBrushGrid, FilesABrushWithoutBoundsNowhereEvenInOneCell) {
    std::vector<Brush> brushes = boxes({{{0, 0, 0}, {64, 64, 64}}});
    brushes.push_back(Brush::from_planes({}));
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->cells.size(), 1u);
    EXPECT_EQ(grid->cells[0], (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(grid->first_cell.size(), 2u);
}

// Brushes reaching beyond the grid's limit (or with bounds that are not
// numbers) are filed as far as the grid goes, never refused.
struct FarOutCase {
    const char* name;
    Vec3 mins;
    Vec3 maxs;
    std::int32_t cols;
    std::int32_t rows;
    CellCoord first;
    CellCoord last;
};

void PrintTo(const FarOutCase& c, std::ostream* os) { *os << c.name; }

class BuildBrushGridClamps : public testing::TestWithParam<FarOutCase> {};

TEST_P(BuildBrushGridClamps, BrushesFarOut) {
    const FarOutCase& c = GetParam();
    std::vector<Brush> brushes = boxes({{{0, 0, 0}, {64, 64, 64}}});
    brushes.push_back(Brush::from_box(c.mins, c.maxs));
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cols, c.cols);
    EXPECT_EQ(grid->rows, c.rows);
    EXPECT_EQ(grid->first_cell[1], c.first);
    EXPECT_EQ(grid->last_cell[1], c.last);
    const std::size_t last = static_cast<std::size_t>(c.last.y) * static_cast<std::size_t>(c.cols) +
                             static_cast<std::size_t>(c.last.x);
    EXPECT_EQ(grid->cells[last].back(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildBrushGridClamps,
    testing::Values(FarOutCase{"past_the_limit_in_x", {65536, 0, 0}, {65537, 10, 10}, 513, 1, {512, 0}, {512, 0}},
                    FarOutCase{"past_the_limit_in_negative_y", {0, -65600, 0}, {10, 10, 10}, 1, 513, {0, 0}, {0, 512}},
                    FarOutCase{"at_the_float_maximum", {-3e38f, -3e38f, 0}, {3e38f, 3e38f, 10}, 1025, 1025, {0, 0},
                               {1024, 1024}},
                    FarOutCase{"infinite", {0, 0, 0}, {inf, 10, 10}, 513, 1, {0, 0}, {512, 0}},
                    FarOutCase{"nan_in_y", {0, nan, 0}, {10, 10, 10}, 1, 1, {0, 0}, {0, 0}}),
    [](const testing::TestParamInfo<FarOutCase>& item) { return std::string(item.param.name); });

TEST(BuildBrushGrid, RefusesPastItsEntriesBeforeMakingCells) {
    const std::vector<Brush> brushes = boxes({{{0, 0, 0}, {64, 64, 64}}, {{-65536, -65536, 0}, {65536, 65536, 1}}});
    EXPECT_TRUE(build_brush_grid(brushes, 1025 * 1025 + 1));
    const auto grid = build_brush_grid(brushes, 1025 * 1025);
    ASSERT_FALSE(grid);
    EXPECT_TRUE(std::holds_alternative<MapError::TooLarge>(grid.error().reason));
}

TEST(BuildBrushGrid, AcceptsBrushesUpToTheLimit) {
    // Far out in z does not matter: cells are unbounded there.
    const std::vector<Brush> brushes = boxes({{{-65536, 0, -1e30f}, {65536, 10, 1e30f}}});
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cols, 1025);
    EXPECT_EQ(grid->rows, 1);
    EXPECT_EQ(grid->cells.size(), 1025u);
    EXPECT_EQ(grid->cells[1024], (std::vector<std::uint32_t>{0}));
}

TEST(GridCell, ClampsIntoTheGrid) {
    const std::vector<Brush> brushes = boxes({{{-100, 50, 0}, {400, 300, 10}}});
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->cols, 4);
    ASSERT_EQ(grid->rows, 2);
    EXPECT_EQ(grid_cell(*grid, -100, 50), (CellCoord{0, 0}));
    EXPECT_EQ(grid_cell(*grid, 27.9f, 177.9f), (CellCoord{0, 0}));
    EXPECT_EQ(grid_cell(*grid, 28, 178), (CellCoord{1, 1}));
    EXPECT_EQ(grid_cell(*grid, -5000, -5000), (CellCoord{0, 0}));
    EXPECT_EQ(grid_cell(*grid, 5000, 5000), (CellCoord{3, 1}));
    EXPECT_EQ(grid_cell(*grid, nan, nan), (CellCoord{0, 0}));
    EXPECT_EQ(grid_cell(*grid, inf, -inf), (CellCoord{3, 0}));
    EXPECT_EQ(grid_cell(*grid, 3e38f, 3e38f), (CellCoord{3, 1}));
}

// Cells round down at every boundary, on both sides of the origin and just
// beside each boundary, as floor((x - origin) / 128) clamped into the grid.
TEST(GridCell, RoundsDownAtEveryBoundary) {
    const std::vector<Brush> brushes = boxes({{{-65536, -3.5f, 0}, {65536, 1000, 10}}});
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->cols, 1025);
    const auto expected = [&](float value, float origin, std::int32_t count) {
        const double cells = std::floor(static_cast<double>(value - origin) / 128);
        return static_cast<std::int32_t>(std::clamp(cells, 0.0, static_cast<double>(count - 1)));
    };
    for (const float at : {-65536.0f, -65408.0f, -128.0f, -0.0f, 0.0f, 128.0f, 1000.0f, 65408.0f, 65536.0f}) {
        for (const float x : {std::nextafter(at, -inf), at, std::nextafter(at, inf), at + 0.5f, at - 127.5f}) {
            const float y = x / 64 - 3.5f;
            EXPECT_EQ(grid_cell(*grid, x, y),
                      (CellCoord{expected(x, grid->origin.x, grid->cols), expected(y, grid->origin.y, grid->rows)}))
                << x;
        }
    }
}

TEST(VisitGridBrushes, VisitsABrushSpanningManyCellsOnce) {
    const std::vector<Brush> brushes = boxes({
        {{0, 0, 0}, {1280, 384, 10}},  // 11 x 4 cells
        {{600, 100, 0}, {610, 110, 10}},
        {{1200, 300, 0}, {1210, 310, 10}},
    });
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    struct Query {
        Vec2 lower;
        Vec2 upper;
        std::vector<std::uint32_t> order;
    };
    const std::vector<Query> queries{
        {{-50, -50}, {2000, 2000}, {0, 1, 2}},  // everything, brush 0 met in the first cell
        {{500, 90}, {700, 200}, {0, 1}},        // inside brush 0, away from its first cell
        {{1100, 200}, {1300, 400}, {0, 2}},
        {{500, 300}, {510, 310}, {0}},
    };
    for (const Query& q : queries) {
        std::vector<std::uint32_t> visited;
        EXPECT_TRUE(visit_grid_brushes(*grid, q.lower, q.upper, [&](std::uint32_t b) {
            visited.push_back(b);
            return true;
        }));
        EXPECT_EQ(visited, q.order) << q.lower.x << " " << q.lower.y;
    }
}

TEST(VisitGridBrushes, StopsWhenAsked) {
    const std::vector<Brush> brushes = boxes({{{0, 0, 0}, {10, 10, 10}}, {{500, 0, 0}, {510, 10, 10}}});
    const auto grid = build_brush_grid(brushes);
    ASSERT_TRUE(grid);
    int calls = 0;
    EXPECT_FALSE(visit_grid_brushes(*grid, {0, 0}, {600, 10}, [&](std::uint32_t) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace varlo
