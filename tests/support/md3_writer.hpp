#pragma once

// A small MD3 writer for tests, fuzz seeds and benchmarks: lays out a model
// the way the format stores it (header, tags frame by frame, then each
// surface with its shader, triangles, texture coordinates and vertices).
// Files it writes are valid unless the description says otherwise; tests
// that need a damaged file patch its bytes with patch_i32.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varlo::testing {

struct Md3TagSpec {
    std::string name;  // up to 64 bytes; 64 leaves no terminating zero
    std::array<float, 12> values{};  // origin, then three axes
};

struct Md3VertexSpec {
    std::array<std::int16_t, 3> position{};
    std::uint16_t normal = 0;
};

struct Md3SurfaceSpec {
    std::string name;
    std::string shader;  // empty: the surface has no shader record
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<std::array<float, 2>> tex_coords;  // one per vertex: sets the vertex count
    std::vector<Md3VertexSpec> vertices;           // frames x vertex count; missing ones are zero
    std::optional<std::int32_t> frames;            // default: the model's frame count
};

struct Md3Spec {
    std::int32_t frames = 1;
    std::vector<std::vector<Md3TagSpec>> tags;  // per frame; empty: no tags
    std::vector<Md3SurfaceSpec> surfaces;
};

std::vector<std::uint8_t> write_md3(const Md3Spec& spec);

// Places in the header of the written files.
inline constexpr std::size_t md3_frames_at = 76;
inline constexpr std::size_t md3_tags_at = 80;
inline constexpr std::size_t md3_surfaces_at = 84;
inline constexpr std::size_t md3_tags_offset_at = 96;
inline constexpr std::size_t md3_surfaces_offset_at = 100;
inline constexpr std::size_t md3_header_size = 108;
// Places in a surface's header, from the surface's start.
inline constexpr std::size_t md3_surface_end_at = 104;

void patch_i32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value);
std::int32_t read_i32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset);

}  // namespace varlo::testing
