// animation.cfg as the player model loader reads it: which lines count as
// animations, how their numbers convert, the first 25, the legs re-basing
// and the footstep kind.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "varlo/players/animation_config.hpp"

namespace varlo {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `count` lines of "i 1 0 15" after the given lines.
std::string with_lines(const std::string& head, std::size_t count) {
    std::string text = head;
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("{} 1 0 15\n", 100 + i);
    return text;
}

TEST(AnimationConfig, TheFirst25AnimationLinesCount) {
    Result<AnimationConfig> config = parse_animation_config(bytes_of(with_lines("", 26)));
    ASSERT_TRUE(config) << config.error();
    // The 26th line (126) would have been the last; the 25th (124) is.
    EXPECT_EQ(config->animations[24].frame_count, 1u);
    EXPECT_EQ(config->animations[12].first_frame, 112u);

    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{24}}) {
        Result<AnimationConfig> short_config = parse_animation_config(bytes_of(with_lines("", count)));
        ASSERT_FALSE(short_config);
        EXPECT_EQ(short_config.error(), fmt::format("animation.cfg has {} animations, need 25", count));
    }
}

TEST(AnimationConfig, WhichLinesAreAnimationsAndHowTheirNumbersRead) {
    struct Case {
        const char* line;
        bool counts;
        Animation expected;
    };
    const Case cases[] = {
        {"0 30 0 20 // x", true, {0, 30, 0, 20}},
        {"0 30 0", false, {}},
        {"10.7 -3 2.5 15", true, {10, 0, 2, 15}},
        {"1 2 3 4 5 6", true, {1, 2, 3, 4}},
        {"nan 1e30 +7 -0.5", true, {0, 18446744073709551615u, 7, -0.5f}},
        {"1 2 3 x 4", false, {}},
        {"// 1 2 3 4", false, {}},
        {"x 1 2 3 4", false, {}},
        {"0x10 1 2 3", false, {}},
        {"5\xC2\xA0" "6\xE2\x80\x83" "7\t8\r", true, {5, 6, 7, 8}},  // no-break and em spaces, one '\r'
        {"\xFF 1 2 3 4", false, {}},
    };
    for (const Case& c : cases) {
        // The case's line first, then 25 plain lines: animation 0 is the
        // case's when it counts.
        Result<AnimationConfig> config = parse_animation_config(bytes_of(with_lines(std::string(c.line) + "\n", 25)));
        ASSERT_TRUE(config) << c.line;
        const Animation& first = config->animations[0];
        if (!c.counts) {
            EXPECT_EQ(first.first_frame, 100u) << c.line;
            continue;
        }
        EXPECT_EQ(first.first_frame, c.expected.first_frame) << c.line;
        EXPECT_EQ(first.frame_count, c.expected.frame_count) << c.line;
        EXPECT_EQ(first.looping_frames, c.expected.looping_frames) << c.line;
        EXPECT_EQ(first.fps, c.expected.fps) << c.line;
    }
}

TEST(AnimationConfig, LegsAnimationsAreRebasedOntoTheLegsFrames) {
    // Torso 6 starts at 90, legs 13 at 153: legs frames lose 63, never
    // going below 0.
    std::string text;
    for (std::size_t i = 0; i < 25; ++i) {
        const std::size_t first = i == 6 ? 90 : i == 13 ? 153 : i == 14 ? 20 : 100 + i;
        text += fmt::format("{} 5 5 10\n", first);
    }
    Result<AnimationConfig> config = parse_animation_config(bytes_of(text));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->animations[12].first_frame, 112u) << "torso frames stay";
    EXPECT_EQ(config->animations[13].first_frame, 90u);
    EXPECT_EQ(config->animations[14].first_frame, 0u);
    EXPECT_EQ(config->animations[24].first_frame, 124u - 63);

    // Legs before the torso: nothing to skip.
    std::string early;
    for (std::size_t i = 0; i < 25; ++i) early += fmt::format("{} 5 5 10\n", i == 6 ? 500 : i);
    Result<AnimationConfig> unchanged = parse_animation_config(bytes_of(early));
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->animations[13].first_frame, 13u);
}

TEST(AnimationConfig, Footsteps) {
    const struct {
        const char* head;
        const char* expected;
    } cases[] = {
        {"footsteps\nFOOTSTEPS Boot\n", "boot"},
        {"", "normal"},
        {"footsteps mech\nfootsteps energy\n", "mech"},
        {"  FootSteps  \tFLESH  // comment\n", "flesh"},
        {"// footsteps boot\n", "normal"},
    };
    for (const auto& c : cases) {
        Result<AnimationConfig> config = parse_animation_config(bytes_of(with_lines(c.head, 25)));
        ASSERT_TRUE(config) << c.head;
        EXPECT_EQ(config->footsteps, c.expected) << c.head;
    }
    // A footsteps line after the 25th animation still counts.
    Result<AnimationConfig> late = parse_animation_config(bytes_of(with_lines("", 25) + "footsteps metal\n"));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->footsteps, "metal");
}

}  // namespace
}  // namespace varlo
