#include "world/map_error.hpp"

#include <fmt/format.h>

namespace varlo {

namespace {

struct MapErrorText {
    std::string operator()(const MapError::NoHeader&) const { return "not a quake 3 map (no IBSP header)"; }
    std::string operator()(const MapError::UnsupportedVersion& error) const {
        return fmt::format("unsupported map version {} (46 and 47 work)", error.version);
    }
    std::string operator()(const MapError::PastEnd& error) const {
        return fmt::format("map file is damaged ({} goes past the end)", error.lump);
    }
    std::string operator()(const MapError::TooLarge&) const {
        return "map is too large for its file size (its brushes or curves would take too much memory)";
    }
};

}  // namespace

std::string map_error_text(const MapError& error) { return std::visit(MapErrorText{}, error.reason); }

}  // namespace varlo
