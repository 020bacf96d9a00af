#include "world/grid.hpp"

#include <cmath>

#include "common/numeric.hpp"

namespace varlo {

namespace {

bool has_bounds(const Brush& brush) { return brush.mins.x <= brush.maxs.x; }

bool within_limit(float value) { return value >= -grid_coordinate_limit && value <= grid_coordinate_limit; }

// floor((value - origin) / 128) as a saturated integer (NaN gives 0).
std::int32_t cell_index(float value, float origin) {
    return saturating_cast<std::int32_t>(std::floor((value - origin) / grid_cell_size));
}

std::int32_t clamp_index(std::int32_t index, std::int32_t count) { return std::clamp(index, 0, count - 1); }

}  // namespace

CellCoord grid_cell(const BrushGrid& grid, float x, float y) {
    return {clamp_index(cell_index(x, grid.origin.x), grid.cols), clamp_index(cell_index(y, grid.origin.y), grid.rows)};
}

std::expected<BrushGrid, MapError> build_brush_grid(std::span<const Brush> brushes) {
    BrushGrid grid;
    bool any_bounds = false;
    Vec2 lowest;
    Vec2 highest;
    for (const Brush& brush : brushes) {
        if (!has_bounds(brush)) continue;
        if (!within_limit(brush.mins.x) || !within_limit(brush.mins.y) || !within_limit(brush.maxs.x) ||
            !within_limit(brush.maxs.y)) {
            return std::unexpected(MapError{MapError::TooLarge{}});
        }
        if (!any_bounds) {
            lowest = {brush.mins.x, brush.mins.y};
            highest = {brush.maxs.x, brush.maxs.y};
            any_bounds = true;
            continue;
        }
        lowest = {std::min(lowest.x, brush.mins.x), std::min(lowest.y, brush.mins.y)};
        highest = {std::max(highest.x, brush.maxs.x), std::max(highest.y, brush.maxs.y)};
    }
    if (!any_bounds) return grid;

    grid.origin = lowest;
    // Counted in 64 bits; the coordinate limit keeps both at most 1025.
    const std::int64_t cols = std::int64_t{cell_index(highest.x, lowest.x)} + 1;
    const std::int64_t rows = std::int64_t{cell_index(highest.y, lowest.y)} + 1;
    grid.cols = static_cast<std::int32_t>(cols);
    grid.rows = static_cast<std::int32_t>(rows);
    grid.cells.resize(static_cast<std::size_t>(cols * rows));
    grid.first_cell.reserve(brushes.size());
    grid.last_cell.reserve(brushes.size());

    for (std::size_t b = 0; b < brushes.size(); ++b) {
        const Brush& brush = brushes[b];
        const CellCoord low = grid_cell(grid, brush.mins.x, brush.mins.y);
        const CellCoord high = grid_cell(grid, brush.maxs.x, brush.maxs.y);
        grid.first_cell.push_back(low);
        grid.last_cell.push_back(high);
        // Clamping would squeeze an empty brush into the cell of a one-cell
        // grid; a brush without bounds belongs in no cell.
        if (!has_bounds(brush)) continue;
        for (std::int32_t y = low.y; y <= high.y; ++y) {
            for (std::int32_t x = low.x; x <= high.x; ++x) {
                grid.cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)]
                    .push_back(static_cast<std::uint32_t>(b));
            }
        }
    }
    return grid;
}

}  // namespace varlo
