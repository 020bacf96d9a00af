#include "game/ranked_fight.hpp"

#include <fmt/format.h>

namespace varlo {

std::string ranked_fight_id(std::uint64_t fight_id_prefix, std::uint64_t fight_count) {
    return fmt::format("{:016x}-{}", fight_id_prefix, fight_count);
}

}  // namespace varlo
