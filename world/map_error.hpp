#pragma once

#include <string>
#include <variant>

namespace varlo {

// Why a map could not be made into a world.
struct MapError {
    // Brushes so far out that the collision grid would be absurdly large.
    struct TooLarge {};

    std::variant<TooLarge> reason;
};

std::string map_error_text(const MapError& error);

}  // namespace varlo
