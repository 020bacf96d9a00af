#include "world/map_error.hpp"

namespace varlo {

namespace {

struct MapErrorText {
    std::string operator()(const MapError::TooLarge&) const {
        return "map is too large (its brushes reach beyond 65536 units from the origin)";
    }
};

}  // namespace

std::string map_error_text(const MapError& error) { return std::visit(MapErrorText{}, error.reason); }

}  // namespace varlo
