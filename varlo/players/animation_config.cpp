/*
 * Turns the bytes of an animation.cfg into a fixed table of animations and a footstep kind.
 * config_lines_words reduces the text to words per line, and parse_animation_config goes over
 * those lines twice, first for the numbers and then for the footsteps keyword. Between the passes
 * it shifts the legs' first frames, which needs the complete table, so a short file fails before
 * that.
 */
#include "varlo/players/animation_config.hpp"

#include <fmt/format.h>

#include <optional>

#include "common/numeric.hpp"
#include "common/text.hpp"

namespace varlo {

namespace {

std::vector<std::string> white_space_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t at = 0; at < line.size();) {
        // Decoded one character at a time, so white space of several bytes also splits words and
        // other characters are copied whole.
        const DecodedChar c = decode_utf8_at(line, at);
        if (is_white_space(c.code_point)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word.
            word.clear();
        } else {
            word.append(line.substr(at, c.length));
        }
        at += c.length;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The leading words that read as numbers; none unless the first does.
std::vector<float> leading_numbers(const std::vector<std::string>& words) {
    std::vector<float> numbers;
    for (const std::string& word : words) {
        const std::optional<float> number = parse_f32_exact(word);
        if (!number) break;
        numbers.push_back(*number);
    }
    return numbers;
}

// Stops at 0 because the values are unsigned: 5 lowered by 8 gives 0 and not a huge wrapped
// number.
std::uint64_t lowered_by(std::uint64_t value, std::uint64_t amount) { return value > amount ? value - amount : 0; }

}  // namespace

std::vector<std::vector<std::string>> config_lines_words(std::span<const std::uint8_t> bytes) {
    // The string must outlive the loop, since rest and line are views into it; the words returned
    // are copies.
    const std::string text = utf8_lossy({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    std::vector<std::vector<std::string>> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Without a further '\n', end is npos and substr takes the whole remainder. The comment
        // cut below relies on the same behaviour.
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = line.substr(0, line.find("//"));
        std::vector<std::string> words = white_space_words(line);
        if (!words.empty()) lines.push_back(std::move(words));
    }
    return lines;
}

Result<AnimationConfig> parse_animation_config(std::span<const std::uint8_t> bytes) {
    const std::vector<std::vector<std::string>> lines = config_lines_words(bytes);
    AnimationConfig config;
    std::size_t count = 0;
    for (const std::vector<std::string>& words : lines) {
        if (count == player_animation_count) break;
        const std::vector<float> numbers = leading_numbers(words);
        // Numbers after the fourth are ignored, and a line such as "0 12 x 15" is passed over
        // because its leading numbers stop at two.
        if (numbers.size() < 4) continue;
        config.animations[count++] = Animation{saturating_cast<std::uint64_t>(numbers[0]),
                                               saturating_cast<std::uint64_t>(numbers[1]),
                                               saturating_cast<std::uint64_t>(numbers[2]), numbers[3]};
    }
    if (count < player_animation_count) {
        return failure(fmt::format("animation.cfg has {} animations, need {}", count, player_animation_count));
    }

    // The legs animations count frames of the whole model, torso frames
    // included, while the legs model holds only its own.
    std::array<Animation, player_animation_count>& animations = config.animations;
    // Worked out before the loop, which overwrites the first legs entry it is based on. With the
    // torso starting at frame 90 and the legs at 150, skip is 60, so legs frames 150 and 170
    // become 90 and 110.
    const std::uint64_t skip =
        lowered_by(animations[first_legs_animation].first_frame, animations[first_torso_animation].first_frame);
    for (std::size_t legs = first_legs_animation; legs < player_animation_count; ++legs) {
        animations[legs].first_frame = lowered_by(animations[legs].first_frame, skip);
    }

    // A separate pass, because the first one stops at a full table and the keyword may stand after
    // it. The first such line with a value wins; without one the default kind stays.
    for (const std::vector<std::string>& words : lines) {
        if (words.size() < 2 || ascii_lower(words[0]) != "footsteps") continue;
        config.footsteps = ascii_lower(words[1]);
        break;
    }
    return config;
}

}  // namespace varlo
