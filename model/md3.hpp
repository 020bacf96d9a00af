#pragma once

// The MD3 model reader: turns the bytes of one model file into an Md3Model
// (tag names, the tags of every frame, surfaces with triangles, texture
// coordinates and decoded per-frame vertices). Every count, offset and index
// is checked against the bytes, so a damaged or hostile file gives one of
// the texts below and never a read outside the buffer. Entry point:
// parse_md3. Pure: no file access, no reference kept to the bytes.
//
// Tags and vertices are stored flat, frame after frame, so a model's memory
// follows its data and never its frame count: a file may claim 2^31 - 1
// frames of nothing.
//
// Failure texts: "md3 file too short", "not an md3 file",
// "md3 version {} (expected 15)", "negative count in md3",
// "md3 has no frames", "bad offset", "bad surface", "bad surface size",
// "surface {}: {} frames, model has {}", "surface {}: bad triangle".

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// The placement of a tag or a model part: a local point p maps to
// origin + sum over j of p[j] x axes[j].
struct Orientation {
    std::array<float, 3> origin{};
    std::array<std::array<float, 3>, 3> axes{};
};

struct Md3Vertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
};

struct Md3Surface {
    std::string name;    // ASCII-lower-cased: the key skins assign textures by
    std::string shader;  // the first shader's name as stored; empty without one
    std::vector<std::array<std::uint32_t, 3>> triangles;  // every index below vertex_count
    std::vector<std::array<float, 2>> tex_coords;         // (s, t), one per vertex
    std::uint32_t vertex_count = 0;
    std::vector<Md3Vertex> vertices;  // frame_count x vertex_count, frame by frame

    std::span<const Md3Vertex> frame(std::uint32_t index) const {
        return std::span<const Md3Vertex>(vertices).subspan(std::size_t{index} * vertex_count, vertex_count);
    }
};

struct Md3Model {
    std::vector<std::string> tag_names;  // as read from frame 0, in file order
    std::vector<Orientation> tags;       // frame_count x tag_names.size(), frame by frame
    std::vector<Md3Surface> surfaces;
    std::uint32_t frame_count = 0;       // at least 1

    // The tags of one frame, in the order of tag_names.
    std::span<const Orientation> tags_of(std::uint32_t frame) const {
        return std::span<const Orientation>(tags).subspan(std::size_t{frame} * tag_names.size(), tag_names.size());
    }
};

Result<Md3Model> parse_md3(std::span<const std::uint8_t> bytes);

// Where a value of `length` bytes at `base` + `index` x `stride` lies, checked
// against `size` bytes of data: "bad offset" when the computation overflows
// 64 bits, "md3 file too short" when the value ends beyond the data.
Result<std::uint64_t> md3_field_offset(std::uint64_t size, std::uint64_t base, std::uint64_t index,
                                       std::uint64_t stride, std::uint64_t length);

}  // namespace varlo
