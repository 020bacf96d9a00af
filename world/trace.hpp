#pragma once

// Sweeping a box against one brush (trace_brush): what the sweep meets first
// and where the box stops. The world's traces run it over the brush grid.
// Reads the brush only, so traces may run from several threads.

#include <cstdint>

#include "world/brush.hpp"
#include "world/vec.hpp"

namespace varlo {

// What a box swept from start to end meets first.
struct TraceResult {
    float fraction = 1;  // part of the way travelled, 0 to 1
    Vec3 end;            // start + fraction x (end - start)
    Vec3 normal;         // of the plane hit; zero when nothing was hit
    std::uint32_t surface_flags = 0;
    bool start_solid = false;
};

// The sweep of a box against one brush.
struct BrushTrace {
    enum class Kind { Miss, StartSolid, Hit };
    Kind kind = Kind::Miss;
    // Set for a hit only.
    float fraction = 0;
    Vec3 normal;
    std::uint32_t surface_flags = 0;
};

// A stopped box keeps this far from the surface it hit.
inline constexpr float clip_epsilon = 0.125f;

// Sweeps the box [mins, maxs] (relative to the moving point) from start to end
// against one brush. A brush with no planes reports StartSolid.
BrushTrace trace_brush(const Brush& brush, const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs);

}  // namespace varlo
