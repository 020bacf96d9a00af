// The renderer's device and frames on llvmpipe: target sizes, resizes that
// fail and recover, clears, Direct3D's orientation (row 0 at the top, depth
// 0..1) and the capture's byte order.

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include "render/frame_timing.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace varlo::testing {
namespace {

// A test-side program of the two stages' sources; linking must succeed.
GLuint linked_program(const char* vertex, const char* fragment) {
    const auto stage = [](GLenum kind, const char* source) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    glAttachShader(program, stage(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, stage(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

// A test-side program: a rectangle given in clip coordinates at depth z,
// coloured red, or by its fragment row when `rows` is set.
GLuint rectangle_program() {
    const char* vertex = R"(#version 330
uniform vec4 rect;  // x0, y0, x1, y1 in clip space
uniform float depth;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    gl_Position = vec4(mix(rect.xy, rect.zw, corner), depth, 1.0);
})";
    const char* fragment = R"(#version 330
uniform int rows;
out vec4 colour;
void main() { colour = rows != 0 ? vec4(gl_FragCoord.y / 255.0, 0.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); })";
    return linked_program(vertex, fragment);
}

void draw_rectangle(const Renderer& renderer, GLuint program, std::array<float, 4> rect, float depth, bool rows) {
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer.framebuffer());
    glViewport(0, 0, static_cast<GLsizei>(renderer.width()), static_cast<GLsizei>(renderer.height()));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(program);
    glUniform4fv(glGetUniformLocation(program, "rect"), 1, rect.data());
    glUniform1f(glGetUniformLocation(program, "depth"), depth);
    glUniform1i(glGetUniformLocation(program, "rows"), rows ? 1 : 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
}

using RendererFrames = GlFixture;

TEST_F(RendererFrames, ClearColourFillsTheWholeCapture) {
    const CapturedFrame frame = this->frame({0.10f, 0.12f, 0.16f, 1.0f});
    ASSERT_EQ(frame.width, target_width);
    ASSERT_EQ(frame.height, target_height);
    ASSERT_EQ(frame.rgba.size(), std::size_t{target_width} * target_height * 4);
    for (std::uint32_t y = 0; y < target_height; ++y) {
        for (std::uint32_t x = 0; x < target_width; ++x) {
            ASSERT_TRUE(near_rgba(pixel_at(frame, x, y), {26, 31, 41, 255})) << x << ", " << y;
        }
    }
}

TEST_F(RendererFrames, ClipSpaceTopIsCaptureRowZero) {
    const GLuint program = rectangle_program();
    // Clip x -1..0 and y 0..1: Direct3D's top-left quadrant.
    const CapturedFrame frame = this->frame({0, 0, 0, 1}, [&] {
        draw_rectangle(*renderer, program, {-1.0f, 0.0f, 0.0f, 1.0f}, 0.5f, false);
    });
    EXPECT_TRUE(near_rgba(pixel_at(frame, 0, 0), {255, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(frame, 31, 23), {255, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(frame, 32, 0), {0, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(frame, 0, 24), {0, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(frame, 63, 47), {0, 0, 0, 255}));
    glDeleteProgram(program);
}

TEST_F(RendererFrames, FragmentRowsCountFromTheTop) {
    const GLuint program = rectangle_program();
    const CapturedFrame frame = this->frame({0, 0, 0, 1}, [&] {
        draw_rectangle(*renderer, program, {-1.0f, -1.0f, 1.0f, 1.0f}, 0.5f, true);
    });
    for (const std::uint32_t row : {0u, 10u, 47u}) {
        EXPECT_TRUE(near_rgba(pixel_at(frame, 5, row), {static_cast<int>(row) + 1, 0, 0, 255}, 1)) << row;
    }
    glDeleteProgram(program);
}

TEST_F(RendererFrames, DepthRunsFromZeroToOne) {
    const GLuint program = rectangle_program();
    float depth = -1.0f;
    this->frame({0, 0, 0, 1}, [&] {
        draw_rectangle(*renderer, program, {-1.0f, -1.0f, 1.0f, 1.0f}, 0.25f, false);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->framebuffer());
        glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    });
    EXPECT_NEAR(depth, 0.25f, 1e-6f);  // -1..1 depth would have stored 0.625
    glDeleteProgram(program);
}

TEST_F(RendererFrames, TopLeftRectanglesAndTheCaptureByteOrder) {
    const CapturedFrame frame = this->frame({0, 0, 1, 1}, [&] {
        fill_rect(*renderer, 0, 0, 32, 24, {1, 0, 0, 1});
        fill_rect(*renderer, 40, 30, 1, 1, {30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 40 / 255.0f});
    });
    EXPECT_TRUE(near_rgba(pixel_at(frame, 0, 0), {255, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(frame, 40, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(frame, 40, 30), {30, 20, 10, 255}, 0));  // alpha always 255
}

TEST_F(RendererFrames, ClearIgnoresMasksAndScissorLeftByAPass) {
    this->frame({0, 0, 0, 1}, [&] {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
    });
    const CapturedFrame frame = this->frame({0, 1, 0, 1});
    EXPECT_TRUE(near_rgba(pixel_at(frame, 63, 47), {0, 255, 0, 255}));
}

TEST_F(RendererFrames, ZeroSizedResizeChangesNothing) {
    EXPECT_TRUE(renderer->resize(0, 48));
    EXPECT_TRUE(renderer->resize(64, 0));
    EXPECT_TRUE(renderer->has_targets());
    EXPECT_EQ(renderer->width(), target_width);
    EXPECT_EQ(renderer->height(), target_height);
}

TEST_F(RendererFrames, AResizeBeyondTheGpuFailsDrawsNothingThenRecovers) {
    const Status failed = renderer->resize(20000, 20);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "glTextureStorage2D failed: GL_INVALID_VALUE");
    EXPECT_FALSE(renderer->has_targets());
    EXPECT_EQ(renderer->width(), target_width);
    renderer->begin_frame({1, 0, 0, 1});
    EXPECT_FALSE(capture_frame(*renderer));
    EXPECT_TRUE(renderer->end_frame());

    ASSERT_TRUE(renderer->resize(32, 16));
    EXPECT_TRUE(renderer->has_targets());
    const CapturedFrame frame = this->frame({1, 0, 0, 1});
    EXPECT_EQ(frame.width, 32u);
    EXPECT_EQ(frame.height, 16u);
    EXPECT_TRUE(near_rgba(pixel_at(frame, 31, 15), {255, 0, 0, 255}));
}

TEST_F(RendererFrames, AnEmptyWindowGetsOnePixelTargets) {
    renderer.reset();
    Result<Renderer> tiny = Renderer::create(*window, 0, 0);
    ASSERT_TRUE(tiny) << tiny.error();
    EXPECT_EQ(tiny->width(), 1u);
    EXPECT_EQ(tiny->height(), 1u);
    EXPECT_TRUE(tiny->has_targets());
}

TEST_F(RendererFrames, AFirstContextFailureIsTriedAgain) {
    renderer.reset();
    int attempts = 0;
    const GlContextMaker fails_once = [&](SDL_Window* handle) -> Result<void*> {
        if (++attempts == 1) return failure("injected");
        return make_gl_context(handle);
    };
    Result<Renderer> started = Renderer::create(*window, 64, 48, fails_once);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(attempts, 2);
    renderer.emplace(std::move(*started));
    EXPECT_TRUE(near_rgba(pixel_at(this->frame({0, 0, 1, 1}), 1, 1), {0, 0, 255, 255}));

    renderer.reset();
    const GlContextMaker always_fails = [&](SDL_Window*) -> Result<void*> {
        return failure(fmt::format("attempt {}", ++attempts));
    };
    const Result<Renderer> refused = Renderer::create(*window, 64, 48, always_fails);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "attempt 4");
}

TEST_F(RendererFrames, TheTimerStaysAbsentForSixFramesAndWraps) {
    renderer.reset();
    Result<Renderer> fresh = Renderer::create(*window, 64, 48);
    ASSERT_TRUE(fresh);
    for (int frame = 0; frame < 6; ++frame) {
        fresh->begin_frame({0, 0, 0, 1});
        ASSERT_TRUE(fresh->end_frame());
        EXPECT_FALSE(fresh->gpu_timer().last_gpu_time_ms()) << frame;
    }
    EXPECT_EQ(fresh->gpu_timer().current(), 0u);
}

// Mesa can be told to offer less than 4.5: the request for 4.5 then fails
// (twice), and a context of the lower version is refused by name.
TEST(RendererStart, RefusesLessThanOpenGl45Core) {
    ScopedEnv env;
    env.set("MESA_GL_VERSION_OVERRIDE", "3.3");
    Result<Window> window = create_window(64, 48);
    ASSERT_TRUE(window) << window.error();
    const Result<Renderer> refused = Renderer::create(*window, 64, 48);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("cannot make an OpenGL context: ")) << refused.error();

    const GlContextMaker version_3_3 = [](SDL_Window* handle) -> Result<void*> {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GLContext context = SDL_GL_CreateContext(handle);
        if (context == nullptr) return failure(SDL_GetError());
        return context;
    };
    const Result<Renderer> old = Renderer::create(*window, 64, 48, version_3_3);
    ASSERT_FALSE(old);
    EXPECT_TRUE(old.error().starts_with("OpenGL 4.5 core is needed, but the driver gives \"3.3 (Core Profile)"))
        << old.error();
}

TEST(GpuFrameTime, ArithmeticOfOneReadback) {
    struct Case {
        TimerReadback readback;
        std::optional<float> expected;
    };
    const std::vector<Case> cases{
        {{10'000'000, false, 1000, 1000 + 41'667}, 4.1667f},
        {{1'000'000'000, false, 5, 2'000'005}, 2.0f},
        {{10'000'000, false, 1000, 999}, std::nullopt},   // end before start
        {{10'000'000, false, 1000, 1000}, 0.0f},
        {{0, false, 1000, 2000}, std::nullopt},           // no frequency
        {{10'000'000, true, 1000, 2000}, std::nullopt},   // disjoint
        {{10'000'000, false, 0, 2000}, std::nullopt},     // start never read
        {{1'000'000'000, false, 1'000'000, 9'000'000, 5'000'000}, 4.0f},  // idle until handed over
        {{1'000'000'000, false, 5'000'000, 9'000'000, 1'000'000}, 4.0f},  // handed over before it started
        {{1'000'000'000, false, 1'000'000, 9'000'000, 9'500'000}, 8.0f},  // a hand-over after the end is no clue
    };
    for (const Case& c : cases) {
        const std::optional<float> ms = gpu_frame_time_ms(c.readback);
        ASSERT_EQ(ms.has_value(), c.expected.has_value()) << c.readback.start << " " << c.readback.end;
        if (ms) {
            EXPECT_NEAR(*ms, *c.expected, 1e-6f);
        }
    }
}

}  // namespace
}  // namespace varlo::testing

namespace varlo::testing {
namespace {

TEST(GpuBusyTime, AWaitedCompletionLongerThanTheStampsIsTheGpusTime) {
    struct Case {
        std::optional<float> stamped;
        std::optional<float> submit_to_done;
        std::optional<float> expected;
    };
    const Case cases[] = {
        {std::nullopt, 40.0f, std::nullopt},  // absent while the stamps are
        {0.08f, std::nullopt, 0.08f},         // not waited for: the stamps
        {0.08f, 40.0f, 40.0f},                // rasterised after the present
        {5.0f, 2.0f, 5.0f},                   // the stamps are the longer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gpu_busy_ms(c.stamped, c.submit_to_done), c.expected);
    }
}

}  // namespace
}  // namespace varlo::testing

namespace varlo::testing {
namespace {

// A fragment program that costs the GPU a lot per pixel.
GLuint expensive_program() {
    const char* vertex = R"(#version 330
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);
})";
    const char* fragment = R"(#version 330
uniform int rounds;
out vec4 colour;
void main() {
    float a = 0.0;
    for (int i = 0; i < rounds; ++i) a += sin(gl_FragCoord.x * 0.01 + float(i)) * cos(gl_FragCoord.y * 0.02 + a);
    colour = vec4(fract(a), 0.0, 0.0, 1.0);
})";
    return linked_program(vertex, fragment);
}

// What the readout compares: the frame's CPU time as the client takes it
// (begin_frame up to end_frame, less the renderer's waited_ms) and
// the renderer's GPU time once the ring has it.
struct FrameTimes {
    float cpu_ms = 0;
    std::optional<float> gpu_ms;
};

template <typename Body>
FrameTimes run_frames(Renderer& renderer, int count, Body body) {
    std::vector<float> cpu;
    for (int frame = 0; frame < count; ++frame) {
        const auto started = std::chrono::steady_clock::now();
        renderer.begin_frame({0, 0, 0, 1});
        body();
        const auto recorded = std::chrono::steady_clock::now();
        cpu.push_back(std::chrono::duration<float, std::milli>(recorded - started).count() - renderer.waited_ms());
        EXPECT_TRUE(renderer.end_frame());
    }
    std::sort(cpu.begin(), cpu.end());
    return {cpu[cpu.size() / 2], renderer.gpu_ms()};
}

// llvmpipe rasterises a frame only once its work is flushed, after the CPU
// has recorded all of it, and stamps a query when its last tile reaches it:
// a start stamp left in the frame's batch read about one tile's time, and
// the readout said cpu-bound with the rasterizer the bottleneck. Both frames
// do the same CPU work (sorting, as game logic would); one gives the GPU
// many full-screen quads of an expensive program, the other one cheap quad.
TEST_F(RendererFrames, AFrameHeavyOnTheGpuReadsGpuBoundAndALightOneCpuBound) {
    ASSERT_TRUE(renderer->resize(512, 384));
    const GLuint program = expensive_program();
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    const auto full_screen_quads = [&](int quads, int rounds) {
        glBindVertexArray(vao);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer->framebuffer());
        glViewport(0, 0, 512, 384);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "rounds"), rounds);
        for (int quad = 0; quad < quads; ++quad) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
    };
    std::vector<std::uint32_t> numbers(300'000);
    const auto cpu_work = [&] {
        std::uint32_t state = 12345;
        for (std::uint32_t& n : numbers) n = state = state * 1664525u + 1013904223u;
        std::sort(numbers.begin(), numbers.end());
    };
    const int frames = static_cast<int>(GpuTimer::set_count) + 3;

    const FrameTimes heavy = run_frames(*renderer, frames, [&] {
        cpu_work();
        full_screen_quads(12, 40);
    });
    ASSERT_TRUE(heavy.gpu_ms);
    EXPECT_GT(*heavy.gpu_ms, heavy.cpu_ms) << "gpu " << *heavy.gpu_ms << " cpu " << heavy.cpu_ms;

    const FrameTimes light = run_frames(*renderer, frames, [&] {
        cpu_work();
        full_screen_quads(1, 1);
    });
    ASSERT_TRUE(light.gpu_ms);
    EXPECT_LT(*light.gpu_ms, light.cpu_ms) << "gpu " << *light.gpu_ms << " cpu " << light.cpu_ms;

    // The heavy work waited for inside the frame, as llvmpipe makes a draw
    // wait once its batch is full: the time held there is the GPU's.
    const FrameTimes held = run_frames(*renderer, frames, [&] {
        cpu_work();
        full_screen_quads(12, 40);
        glFinish();
    });
    ASSERT_TRUE(held.gpu_ms);
    EXPECT_GT(*held.gpu_ms, held.cpu_ms) << "gpu " << *held.gpu_ms << " cpu " << held.cpu_ms;

    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}

}  // namespace
}  // namespace varlo::testing
