#pragma once

// The world pass: the map's static mesh (its vertices and indexes uploaded
// once per map; each frame draws the runs the eye may see, an indexed
// multi-draw for each way of culling, the back faces of one-sided surfaces
// left out) and the frame's extra triangles, lit by the lightmap array, the
// vertex colours or the procedural grid, optionally covered with the floor
// and wall images and tinted per surface kind. Its depth and rasterizer
// states are the base states the other passes return to. The pipeline
// belongs to the Renderer, which makes it at start and releases it at the
// end.
// Each draw uses the world program linked for its look (world_look.hpp),
// made on first need; `full_work` keeps every draw on the program as written,
// the reference the looks' pictures are held to.
// Entry points: create_world_pipeline, upload_world, update_world_camera,
// world_program_for, bind_world_states, release_world_pipeline.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/result.hpp"
#include "render/dynamic_buffer.hpp"
#include "render/shader_constants.hpp"
#include "render/world_look.hpp"
#include "render/world_mesh.hpp"
#include "render/world_runs.hpp"

namespace varlo {

class Renderer;

inline constexpr std::uint32_t lightmap_side = 128;

// GL names, 0 while absent; in release order.
struct WorldPipeline {
    std::uint32_t program = 0;       // the world vertex and pixel programs as written (the full look)
    std::array<std::uint32_t, world_look_count> look_programs{};  // by world_look_index; the full look's is `program`
    std::uint32_t input_layout = 0;  // vertex array object in the WorldMeshVertex layout
    std::uint32_t camera = 0;        // the 128-byte Camera block
    std::uint32_t lightmap_sampler = 0;
    std::uint32_t repeat_sampler = 0;
    std::uint32_t static_vertices = 0;
    std::uint32_t static_indexes = 0;  // 32-bit, three per triangle
    std::uint32_t static_index_count = 0;
    WorldFaceKinds static_kinds;  // of the static mesh's faces
    WorldMeshLayout static_layout;
    WorldStretches frame_stretches;  // the latest frame's choice, its storage kept
    std::vector<const void*> frame_offsets;  // one stretch's firsts in bytes, its storage kept
    std::uint32_t lightmaps = 0;  // 128 x 128 x pages array
    DynamicBuffer extra_triangles;
    std::array<float, 3> floor_tint{1, 1, 1};
    std::array<float, 3> wall_tint{1, 1, 1};
    float texture_scale = 128;  // world units per repeat of the floor and wall images
    bool full_work = false;     // every draw on `program`
    // The references the culled frames' pictures are held to: false draws
    // both sides of every face, or every run wherever the eye is.
    bool cull_faces = true;
    bool visible_only = true;
};

Result<WorldPipeline> create_world_pipeline();

// Replaces the lightmap array (pages of exactly 49152 bytes become its
// layers; others are skipped), then the static mesh with its layout. A
// failure leaves what was replaced before it replaced.
Status upload_world(Renderer& renderer, const WorldMesh& mesh,
                    std::span<const std::vector<std::uint8_t>> lightmap_pages);
// The same for bare triangles (three vertices each, in order): one run, both
// sides drawn, from everywhere.
Status upload_world(Renderer& renderer, std::span<const WorldMeshVertex> mesh,
                    std::span<const std::vector<std::uint8_t>> lightmap_pages);

// The Camera block's contents for a frame's draw.
world_shader::Camera world_camera(const WorldPipeline& world, bool floor_image, bool wall_image,
                                  const Matrix4& view_proj, bool vertex_light, bool textured);

// Writes the block (orphaning its old contents).
Status update_world_camera(const Renderer& renderer, WorldPipeline& world, const Matrix4& view_proj,
                           bool vertex_light, bool textured);

// The program for a draw of the given look, linked on first need (the full
// look's, or every look's while `full_work`, is `program`).
Result<std::uint32_t> world_program_for(WorldPipeline& world, const WorldLook& look);

// The base depth and rasterizer states and no blending.
void bind_world_states();

void release_world_pipeline(WorldPipeline& world);

}  // namespace varlo
