#pragma once

// A player model's animation.cfg: the 25 animations in the classic
// numbering (the legs ones re-based onto the legs model's own frames) and
// the footstep kind. Lines of four or more numbers are animations, the
// first 25 of them count; a "footsteps" line names the kind; every other
// line (keywords, comments, short number lines) is passed over.
// Entry points: parse_animation_config, config_lines_words.
//
// Failure text: "animation.cfg has {} animations, need 25".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/animation.hpp"
#include "model/player_model.hpp"
#include "platform/result.hpp"

namespace varlo {

// The classic numbering's torso and legs animations the re-basing uses.
inline constexpr std::size_t first_torso_animation = 6;
inline constexpr std::size_t first_legs_animation = 13;

struct AnimationConfig {
    std::array<Animation, player_animation_count> animations{};
    std::string footsteps = "normal";
};

// The words of each line that has any: the bytes read as UTF-8 with bad
// sequences replaced, lines split at '\n' with one trailing '\r' dropped,
// each cut at its first "//" and split at Unicode white space.
std::vector<std::vector<std::string>> config_lines_words(std::span<const std::uint8_t> bytes);

Result<AnimationConfig> parse_animation_config(std::span<const std::uint8_t> bytes);

}  // namespace varlo
