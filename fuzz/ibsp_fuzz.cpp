// IBSP maps: the whole reader, then a few traces through whatever it built.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "world/bsp.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::expected<World, MapError> world = load_bsp("fuzz", {data, size});
    if (!world) return 0;
    const Vec3 mins{-15, -15, -24};
    const Vec3 maxs{15, 15, 32};
    const Vec3 points[] = {{0, 0, 0}, {512, 256, 64}, {-300, 700, -40}, {0, 0, 1000}};
    for (const Vec3& from : points) {
        for (const Vec3& to : points) {
            TraceResult trace = world->trace(from, to, mins, maxs);
            fuzz::check(!(trace.fraction < 0.0f) && !(trace.fraction > 1.0f), "a trace fraction outside 0 to 1");
        }
    }
    return 0;
}
