#pragma once

// The world's brushes filed into 128-unit cells in x and y, so a trace tests
// only the brushes near its path: build_brush_grid and grid_cell.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "world/brush.hpp"
#include "world/map_error.hpp"
#include "world/vec.hpp"

namespace varlo {

inline constexpr float grid_cell_size = 128;
// The grid reaches no further than this from the origin, which keeps it at
// most 1025 x 1025 cells; a brush reaching beyond (one the map leaves open,
// whose faces stretch out to the clipping square) is filed as far as the
// grid goes.
inline constexpr float grid_coordinate_limit = 65536;
// No limit on the grid's entries.
inline constexpr std::uint64_t unlimited_grid_entries = UINT64_MAX;

struct CellCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const CellCoord&, const CellCoord&) = default;
};

// The world's brushes filed into 128 x 128 cells in x and y, unbounded in z.
struct BrushGrid {
    // cols x rows cells, row-major; each lists, ascending, the brushes whose
    // bounds reach into it.
    std::vector<std::vector<std::uint32_t>> cells;
    // Per brush: the cell of its lower corner, clamped into the grid.
    std::vector<CellCoord> first_cell;
    // Per brush: the cell of its upper corner, clamped into the grid.
    std::vector<CellCoord> last_cell;
    Vec2 origin;
    std::int32_t cols = 0;
    std::int32_t rows = 0;
};

// Files every brush into the cells its bounds reach. The entries (each brush
// once per cell it reaches) are counted before anything is made, and past
// `most_entries` the grid is refused as TooLarge.
std::expected<BrushGrid, MapError> build_brush_grid(std::span<const Brush> brushes,
                                                    std::uint64_t most_entries = unlimited_grid_entries);

// The cell of a point, clamped into the grid (a NaN coordinate gives 0). The
// grid must have at least one cell.
CellCoord grid_cell(const BrushGrid& grid, float x, float y);

// Calls visit(brush index) for every brush filed in the cells under the
// rectangle [lower, upper], each once: a brush is visited only in the cell
// where its filed range and the rectangle's first meet. Visits go rows
// ascending, columns ascending, indexes ascending. Stops early when visit
// returns false; returns whether it ran to the end.
template <typename Visit>
bool visit_grid_brushes(const BrushGrid& grid, Vec2 lower, Vec2 upper, Visit&& visit) {
    if (grid.cells.empty()) return true;
    const CellCoord low = grid_cell(grid, lower.x, lower.y);
    const CellCoord high = grid_cell(grid, upper.x, upper.y);
    for (std::int32_t y = low.y; y <= high.y; ++y) {
        for (std::int32_t x = low.x; x <= high.x; ++x) {
            const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.cols) +
                                     static_cast<std::size_t>(x);
            for (const std::uint32_t b : grid.cells[cell]) {
                const CellCoord first = grid.first_cell[b];
                if (x != std::max(low.x, first.x) || y != std::max(low.y, first.y)) continue;
                if (!visit(b)) return false;
            }
        }
    }
    return true;
}

}  // namespace varlo
