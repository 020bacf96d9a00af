// The world pass over a real duel map at 1280 x 720 from its first spawn,
// after a warm-up frame: CPU time of draw_scene, of a whole frame, and of a
// bare glDrawArrays of the same vertex buffer with the same program, plus
// the GL buffers and textures a steady frame creates (must be 0), and the
// whole frame again on the world program as written (every path's work). On
// llvmpipe the vertex work runs on the calling thread, so the figure that
// matters is draw_scene against the bare draw, not the absolute time.
// Beside it: the same frame with a sky, 16 shadow quads, 1000 line segments
// and the post pass, and the CPU expansion of those segments alone; the
// whole frame again drawing every face from both sides (no culling by
// side, view or visibility), and the choice of runs alone; what a map load
// holds its frame for, with the mesh made in the frame and on its own
// thread, and the shader scripts' reading.

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <set>
#include <thread>

#include "bench/duel_map.hpp"
#include "platform/sdl/window.hpp"
#include "render/renderer.hpp"
#include "render/line_segments.hpp"
#include "render/post_pass.hpp"
#include "render/scene.hpp"
#include "render/shader_sides.hpp"
#include "render/world_mesh_job.hpp"
#include "render/textures.hpp"
#include "render/world_pass.hpp"
#include "world/bsp.hpp"

namespace varlo::bench {
namespace {

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;

// A 90-degree perspective view from the eye along yaw, level, depth 0..1.
Matrix4 spawn_view(const Spawn& spawn) {
    const float yaw = spawn.yaw * std::numbers::pi_v<float> / 180;
    const std::array<float, 3> eye{spawn.origin.x, spawn.origin.y, spawn.origin.z + 26};
    const std::array<float, 3> f{std::cos(yaw), std::sin(yaw), 0};
    const std::array<float, 3> r{f[1], -f[0], 0};
    const std::array<float, 3> u{0, 0, 1};
    const float near = 4, far = 8192;
    const float t = 1, a = static_cast<float>(width) / static_cast<float>(height);
    const float zs = far / (far - near);
    const std::array<std::array<float, 3>, 4> rows{{{r[0] * t / a, r[1] * t / a, 0},
                                                    {u[0] * t, u[1] * t, u[2] * t},
                                                    {f[0] * zs, f[1] * zs, 0},
                                                    f}};
    Matrix4 m{};
    for (std::size_t row = 0; row < 4; ++row) {
        float offset = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            m[k * 4 + row] = rows[row][k];
            offset -= rows[row][k] * eye[k];
        }
        m[12 + row] = offset;
    }
    m[14] -= near * zs;
    return m;
}

struct Setup {
    std::optional<Window> window;
    std::optional<Renderer> renderer;
    SceneInputs inputs;
    std::size_t vertices = 0;           // drawn: three per triangle
    std::size_t distinct_vertices = 0;  // what the triangles share
    Spawn spawn;
};

Setup* setup() {
    static std::optional<Setup> made = []() -> std::optional<Setup> {
        const auto& bytes = duel_map_bytes();
        if (!bytes) return std::nullopt;
        auto world = load_bsp(duel_map_name, *bytes);
        if (!world || world->spawns.empty()) return std::nullopt;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Result<Window> window = create_window(width, height);
        if (!window) return std::nullopt;
        Result<Renderer> renderer = Renderer::create(*window, width, height);
        if (!renderer) return std::nullopt;
        Setup s;
        s.window.emplace(std::move(*window));
        s.renderer.emplace(std::move(*renderer));
        GameFiles files = testing::free_game_files();
        const WorldMesh mesh = build_world_mesh(*world, read_shader_sides(files));
        if (!upload_world(*s.renderer, mesh, world->lightmaps)) return std::nullopt;
        s.vertices = mesh.indexes.size();
        s.distinct_vertices = mesh.vertices.size();
        s.spawn = world->spawns.front();
        s.inputs.view_proj = spawn_view(s.spawn);
        s.inputs.eye = Vec3{s.spawn.origin.x, s.spawn.origin.y, s.spawn.origin.z + 26};
        s.renderer->begin_frame({0, 0, 0, 1});
        (void)draw_scene(*s.renderer, s.inputs);
        (void)s.renderer->end_frame();
        return s;
    }();
    return made ? &*made : nullptr;
}

std::set<GLuint> live(GLboolean (*is_kind)(GLuint)) {
    std::set<GLuint> names;
    for (GLuint name = 1; name < 4096; ++name) {
        if (is_kind(name) == GL_TRUE) names.insert(name);
    }
    return names;
}

void skip_without_data(benchmark::State& state) {
    state.SkipWithError(testing::missing_game_data(duel_map_pk3).c_str());
}

void BM_draw_scene(benchmark::State& state) {
    Setup* s = setup();
    if (s == nullptr) return skip_without_data(state);
    for (auto _ : state) {
        s->renderer->begin_frame({0, 0, 0, 1});
        benchmark::DoNotOptimize(draw_scene(*s->renderer, s->inputs));
        glFinish();
    }
    state.counters["vertices"] = static_cast<double>(s->vertices);
}

// The same program, layout and buffers bound once: only the draw of the
// whole mesh.
void BM_bare_draw_elements(benchmark::State& state) {
    Setup* s = setup();
    if (s == nullptr) return skip_without_data(state);
    s->renderer->begin_frame({0, 0, 0, 1});
    (void)draw_scene(*s->renderer, s->inputs);
    const WorldPipeline& world = s->renderer->world;
    for (auto _ : state) {
        s->renderer->begin_frame({0, 0, 0, 1});
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->renderer->framebuffer());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(world.static_index_count), GL_UNSIGNED_INT, nullptr);
        glFinish();
    }
    state.counters["vertices"] = static_cast<double>(s->vertices);
    state.counters["distinct_vertices"] = static_cast<double>(s->distinct_vertices);
}

void BM_whole_frame(benchmark::State& state) {
    Setup* s = setup();
    if (s == nullptr) return skip_without_data(state);
    const std::set<GLuint> buffers = live(glIsBuffer);
    const std::set<GLuint> textures = live(glIsTexture);
    for (auto _ : state) {
        s->renderer->begin_frame({0, 0, 0, 1});
        benchmark::DoNotOptimize(draw_scene(*s->renderer, s->inputs));
        benchmark::DoNotOptimize(s->renderer->end_frame());
    }
    glFinish();
    const auto created = [](const std::set<GLuint>& before, const std::set<GLuint>& after) {
        std::size_t count = 0;
        for (const GLuint name : after) if (!before.contains(name)) ++count;
        return static_cast<double>(count);
    };
    state.counters["buffers_created"] = created(buffers, live(glIsBuffer));
    state.counters["textures_created"] = created(textures, live(glIsTexture));
}

// The whole frame with every draw on the world program as written, beside
// BM_whole_frame, whose draws take the program of their look.
void BM_whole_frame_full_world_program(benchmark::State& state) {
    Setup* s = setup();
    if (s == nullptr) return skip_without_data(state);
    s->renderer->world.full_work = true;
    for (auto _ : state) {
        s->renderer->begin_frame({0, 0, 0, 1});
        benchmark::DoNotOptimize(draw_scene(*s->renderer, s->inputs));
        benchmark::DoNotOptimize(s->renderer->end_frame());
    }
    glFinish();
    s->renderer->world.full_work = false;
}

// The whole frame drawing every face of the map from both sides, as one
// multi-draw, beside BM_whole_frame, which leaves out the back faces of
// one-sided surfaces and what the spawn's cluster cannot see or lies
// outside the view.
void BM_whole_frame_every_face(benchmark::State& state) {
    Setup* s = setup();
    if (s == nullptr) return skip_without_data(state);
    WorldPipeline& world = s->renderer->world;
    world.cull_faces = false;
    world.visible_only = false;
    for (auto _ : state) {
        s->renderer->begin_frame({0, 0, 0, 1});
        benchmark::DoNotOptimize(draw_scene(*s->renderer, s->inputs));
        benchmark::DoNotOptimize(s->renderer->end_frame());
    }
    glFinish();
    world.cull_faces = true;
    world.visible_only = true;
}

// The vertices a frame from the spawn draws, beside the whole mesh.
void BM_select_world_runs(benchmark::State& state) {
    Setup* s = setup();
    if (s == nullptr) return skip_without_data(state);
    const WorldPipeline& world = s->renderer->world;
    WorldStretches stretches;
    for (auto _ : state) {
        select_world_runs(world.static_layout, s->inputs.view_proj, {s->inputs.eye, true, true}, stretches);
        benchmark::DoNotOptimize(stretches.data());
    }
    double drawn = 0;
    double draws = 0;
    for (const IndexStretches& part : stretches) {
        for (const std::int32_t count : part.counts) drawn += count;
        draws += static_cast<double>(part.counts.size());
    }
    state.counters["vertices_drawn"] = drawn;
    state.counters["stretches"] = draws;
    state.counters["vertices"] = static_cast<double>(s->vertices);
}

// What a map load holds its frame for, beside each other: the duel map's
// mesh made on the main thread, and the main thread's share when its own
// thread makes it (the copy it takes and the thread's start; the thread's
// work is waited for outside the timing).
void BM_map_mesh_made_in_the_frame(benchmark::State& state) {
    const std::optional<World> world = duel_map_world(state);
    if (!world) return;
    GameFiles files = testing::free_game_files();
    const ShaderSides sides = read_shader_sides(files);
    for (auto _ : state) benchmark::DoNotOptimize(build_world_mesh(*world, sides).indexes.data());
}

void BM_map_mesh_job_started_in_the_frame(benchmark::State& state) {
    const std::optional<World> world = duel_map_world(state);
    if (!world) return;
    GameFiles files = testing::free_game_files();
    const ShaderSides sides = read_shader_sides(files);
    for (auto _ : state) {
        Result<WorldMeshJob> job = WorldMeshJob::start(*world, sides);
        state.PauseTiming();
        if (!job) return state.SkipWithError(job.error().c_str());
        while (!job->take_if_done()) std::this_thread::yield();
        state.ResumeTiming();
    }
}

// The shader scripts of the free data read for a map load.
void BM_read_shader_sides(benchmark::State& state) {
    GameFiles files = testing::free_game_files();
    if (files.sources.empty()) return state.SkipWithError(testing::missing_game_data("pak0.pk3").c_str());
    for (auto _ : state) benchmark::DoNotOptimize(read_shader_sides(files).by_name.size());
}

// 16 shadow quads on the floor ahead and 1000 segments fanning out from
// the spawn, at the eye's height.
struct Extras {
    std::vector<std::uint8_t> face = std::vector<std::uint8_t>(64 * 64 * 4, 128);
    std::vector<std::uint8_t> shadow_image = std::vector<std::uint8_t>(32 * 32 * 4, 200);
    std::vector<DecalVertex> shadows;
    std::vector<LineSegment> lines;
};

Extras make_extras(const Spawn& spawn) {
    Extras e;
    const float z = spawn.origin.z - 23;
    for (int i = 0; i < 16; ++i) {
        const float x = spawn.origin.x - 40.0f * static_cast<float>(i % 4);
        const float y = spawn.origin.y - 40.0f * static_cast<float>(i / 4);
        for (const auto& [dx, dy] : {std::pair{0.f, 0.f}, {32.f, 0.f}, {32.f, 32.f}, {0.f, 0.f}, {32.f, 32.f}, {0.f, 32.f}}) {
            e.shadows.push_back({{x + dx, y + dy, z}, {dx / 32, dy / 32}, 0.8f});
        }
    }
    for (int i = 0; i < 1000; ++i) {
        const float a = static_cast<float>(i) * 0.00628f;
        e.lines.push_back({{1, 0, 0, 1},
                           {spawn.origin.x, spawn.origin.y, spawn.origin.z + 20},
                           {spawn.origin.x + 300 * std::cos(a), spawn.origin.y + 300 * std::sin(a), spawn.origin.z}});
    }
    return e;
}

void BM_frame_with_every_pass(benchmark::State& state) {
    Setup* s = setup();
    if (s == nullptr) return skip_without_data(state);
    Extras extras = make_extras(s->spawn);
    SkyFaces faces{64, 64, {}};
    for (auto& face : faces.faces) face = extras.face;
    if (!upload_sky_faces(*s->renderer, faces)) return state.SkipWithError("sky faces");
    Result<TextureId> shadow = add_texture(*s->renderer, ImageView{32, 32, extras.shadow_image});
    if (!shadow) return state.SkipWithError("shadow image");
    SceneInputs inputs = s->inputs;
    inputs.decals = {*shadow, std::span<const DecalVertex>(extras.shadows)};
    inputs.lines = extras.lines;
    inputs.line_width = 2;
    for (auto _ : state) {
        s->renderer->begin_frame({0, 0, 0, 1});
        benchmark::DoNotOptimize(draw_scene(*s->renderer, inputs));
        benchmark::DoNotOptimize(draw_post(*s->renderer));
        benchmark::DoNotOptimize(s->renderer->end_frame());
    }
    glFinish();
    (void)upload_sky_faces(*s->renderer, std::nullopt);
}

void BM_expand_1000_segments(benchmark::State& state) {
    const Spawn spawn{{912, -160, 225}, 160};
    const Extras extras = make_extras(spawn);
    const Matrix4 view = spawn_view(spawn);
    std::vector<LineVertex> out;
    expand_line_segments(view, extras.lines, out);
    const std::size_t capacity = out.capacity();
    const LineVertex* storage = out.data();
    for (auto _ : state) {
        expand_line_segments(view, extras.lines, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["vertices"] = static_cast<double>(out.size());
    state.counters["reallocated"] = out.capacity() != capacity || out.data() != storage ? 1 : 0;
}

BENCHMARK(BM_draw_scene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bare_draw_elements)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_whole_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_whole_frame_full_world_program)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_whole_frame_every_face)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_select_world_runs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_map_mesh_made_in_the_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_map_mesh_job_started_in_the_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_shader_sides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_with_every_pass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_expand_1000_segments)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varlo::bench
