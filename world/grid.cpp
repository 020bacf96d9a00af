#include "world/grid.hpp"

#include <cmath>

#include "common/numeric.hpp"

namespace varlo {

namespace {

bool has_bounds(const Brush& brush) { return brush.mins.x <= brush.maxs.x; }

// Into the grid's reach; NaN stays NaN (and is left out of the extent).
float within_limit(float value) {
    return value < -grid_coordinate_limit ? -grid_coordinate_limit
                                          : value > grid_coordinate_limit ? grid_coordinate_limit : value;
}

// floor((value - origin) / 128) as a saturated integer (NaN gives 0). Every
// trace asks for two cells, so the usual case rounds down by hand: without
// the newer instruction sets, floor is a library call.
std::int32_t cell_index(float value, float origin) {
    const float cells = (value - origin) / grid_cell_size;
    constexpr float reach = 0x1p30f;
    if (cells > -reach && cells < reach) {
        // Within the reach the truncated value is exact, and floor is it or
        // one below.
        const auto truncated = static_cast<std::int32_t>(cells);
        return static_cast<float>(truncated) > cells ? truncated - 1 : truncated;
    }
    return saturating_cast<std::int32_t>(std::floor(cells));
}

std::int32_t clamp_index(std::int32_t index, std::int32_t count) { return std::clamp(index, 0, count - 1); }

}  // namespace

CellCoord grid_cell(const BrushGrid& grid, float x, float y) {
    return {clamp_index(cell_index(x, grid.origin.x), grid.cols), clamp_index(cell_index(y, grid.origin.y), grid.rows)};
}

std::expected<BrushGrid, MapError> build_brush_grid(std::span<const Brush> brushes, std::uint64_t most_entries) {
    BrushGrid grid;
    bool any_bounds = false;
    Vec2 lowest{grid_coordinate_limit, grid_coordinate_limit};
    Vec2 highest{-grid_coordinate_limit, -grid_coordinate_limit};
    for (const Brush& brush : brushes) {
        if (!has_bounds(brush)) continue;
        any_bounds = true;
        // fmin and fmax leave a NaN bound out.
        lowest = {std::fmin(lowest.x, within_limit(brush.mins.x)), std::fmin(lowest.y, within_limit(brush.mins.y))};
        highest = {std::fmax(highest.x, within_limit(brush.maxs.x)), std::fmax(highest.y, within_limit(brush.maxs.y))};
    }
    if (!any_bounds) return grid;
    // Only NaN bounds along an axis: one cell at the origin.
    if (lowest.x > highest.x) lowest.x = highest.x = 0;
    if (lowest.y > highest.y) lowest.y = highest.y = 0;

    grid.origin = lowest;
    // The limit keeps both at most 1025.
    const std::int64_t cols = std::int64_t{cell_index(highest.x, lowest.x)} + 1;
    const std::int64_t rows = std::int64_t{cell_index(highest.y, lowest.y)} + 1;
    grid.cols = static_cast<std::int32_t>(cols);
    grid.rows = static_cast<std::int32_t>(rows);

    grid.first_cell.reserve(brushes.size());
    grid.last_cell.reserve(brushes.size());
    std::uint64_t entries = 0;
    for (const Brush& brush : brushes) {
        const CellCoord low = grid_cell(grid, brush.mins.x, brush.mins.y);
        const CellCoord high = grid_cell(grid, brush.maxs.x, brush.maxs.y);
        grid.first_cell.push_back(low);
        grid.last_cell.push_back(high);
        if (!has_bounds(brush) || low.x > high.x || low.y > high.y) continue;
        entries += static_cast<std::uint64_t>(high.x - low.x + 1) * static_cast<std::uint64_t>(high.y - low.y + 1);
        if (entries > most_entries) return std::unexpected(MapError{MapError::TooLarge{}});
    }

    grid.cells.resize(static_cast<std::size_t>(cols * rows));
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        // Clamping would squeeze an empty brush into the cell of a one-cell
        // grid; a brush without bounds belongs in no cell.
        if (!has_bounds(brushes[b])) continue;
        const CellCoord low = grid.first_cell[b];
        const CellCoord high = grid.last_cell[b];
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
