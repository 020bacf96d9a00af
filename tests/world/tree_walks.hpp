#pragma once

// What the brush tree's own walk yields for a sweep, as a list, for the
// suites that compare a faster walk with it: walked(tree, sweep).

#include <cstdint>
#include <vector>

#include "world/brush_box_tree.hpp"

namespace varlo::test {

inline std::vector<std::uint32_t> walked(const BrushBoxTree& tree, const SweepQuery& sweep) {
    std::vector<std::uint32_t> yielded;
    visit_sweep_brushes(tree, sweep, [&](std::uint32_t b) {
        yielded.push_back(b);
        return true;
    });
    return yielded;
}

}  // namespace varlo::test
