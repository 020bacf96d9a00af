#pragma once

// One GL fixture for the renderer's suites: a 64 x 48 window and Renderer on
// SDL's offscreen driver (EGL on Mesa's llvmpipe, no display server), a
// warm-up frame, captures and pixel checks within 2/255, one-colour skins.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sdl/window.hpp"
#include "render/renderer.hpp"
#include "render/textures.hpp"

namespace varlo::testing {

using Rgba = std::array<int, 4>;

inline constexpr std::uint32_t target_width = 64;
inline constexpr std::uint32_t target_height = 48;

class GlFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // begin_frame with the colour, the body, then a capture before end_frame.
    template <typename Body>
    CapturedFrame frame(std::array<float, 4> clear, Body body) {
        renderer->begin_frame(clear);
        body();
        Result<CapturedFrame> captured = capture_frame(*renderer);
        EXPECT_TRUE(captured) << captured.error();
        EXPECT_TRUE(renderer->end_frame());
        return captured ? std::move(*captured) : CapturedFrame{};
    }
    CapturedFrame frame(std::array<float, 4> clear) {
        return frame(clear, [] {});
    }

    std::optional<Window> window;
    std::optional<Renderer> renderer;
};

Rgba pixel_at(const CapturedFrame& frame, std::uint32_t x, std::uint32_t y);

// Every channel within `tolerance` of the expectation.
::testing::AssertionResult near_rgba(const Rgba& actual, const Rgba& expected, int tolerance = 2);

// A 2 x 2 skin of one colour in the renderer's texture list.
TextureId solid_texture(Renderer& renderer, Rgba colour);

// Clears a rectangle of the renderer's framebuffer (rows from the top) to a
// colour through the scissor, the way a pass would draw into it.
void fill_rect(const Renderer& renderer, int x, int y, int width, int height, std::array<float, 4> colour);

}  // namespace varlo::testing
