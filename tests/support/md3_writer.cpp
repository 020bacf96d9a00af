/*
 * Lays out an MD3 model in memory. Each surface is first built as its own block with offsets
 * counted from that block's start, so it can be appended anywhere in the file unchanged. The model
 * header is written after that, since its end offset needs the sizes of all blocks, and the tags
 * and surface blocks follow. The patch and read helpers work on the finished bytes at absolute
 * offsets.
 */
#include "tests/support/md3_writer.hpp"

#include <bit>
#include <cstring>

namespace varlo::testing {
namespace {

// Grows by appending only, so the order of calls is the file layout. Integers go out low byte
// first, and offsets in the headers must be worked out beforehand.
struct Out {
    std::vector<std::uint8_t> bytes;
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void name(const std::string& text) {
        // The field is always 64 bytes, padded with zeros; longer text is cut.
        std::array<std::uint8_t, 64> field{};
        std::memcpy(field.data(), text.data(), std::min<std::size_t>(text.size(), field.size()));
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    void raw(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text)); }
};

// The offsets computed first must match the order of the writes below. With one shader, 2
// triangles, 4 texture coordinates and 1 frame, triangles start at 176, texture coordinates at
// 200, vertices at 232, and the block ends at 264.
std::vector<std::uint8_t> surface_bytes(const Md3SurfaceSpec& s, std::int32_t model_frames) {
    const std::int32_t frames = s.frames.value_or(model_frames);
    const auto vertex_count = static_cast<std::int32_t>(s.tex_coords.size());
    const std::int32_t shaders = s.shader.empty() ? 0 : 1;
    const std::int32_t shaders_offset = 108;
    const std::int32_t triangles_offset = shaders_offset + shaders * 68;
    const std::int32_t tex_coords_offset = triangles_offset + static_cast<std::int32_t>(s.triangles.size()) * 12;
    const std::int32_t vertices_offset = tex_coords_offset + vertex_count * 8;
    // A zero or negative frame count gives no vertex bytes, though the header still stores the
    // number as given.
    const std::int32_t end = vertices_offset + (frames > 0 ? frames : 0) * vertex_count * 8;
    Out out;
    out.raw("IDP3");
    out.name(s.name);
    out.i32(0);  // flags
    out.i32(frames);
    out.i32(shaders);
    out.i32(vertex_count);
    out.i32(static_cast<std::int32_t>(s.triangles.size()));
    // The header lists the triangles' offset before the shaders', the reverse of their order in
    // the data.
    out.i32(triangles_offset);
    out.i32(shaders_offset);
    out.i32(tex_coords_offset);
    out.i32(vertices_offset);
    out.i32(end);
    if (shaders != 0) {
        out.name(s.shader);
        out.i32(0);
    }
    for (const auto& triangle : s.triangles) {
        for (std::int32_t index : triangle) out.i32(index);
    }
    for (const auto& st : s.tex_coords) {
        out.f32(st[0]);
        out.f32(st[1]);
    }
    const std::size_t vertex_records = static_cast<std::size_t>(frames > 0 ? frames : 0) * s.tex_coords.size();
    for (std::size_t i = 0; i < vertex_records; ++i) {
        // Too few vertices are filled up with zero ones and surplus ones dropped, so the block's
        // length agrees with its end offset.
        const Md3VertexSpec vertex = i < s.vertices.size() ? s.vertices[i] : Md3VertexSpec{};
        for (std::int16_t c : vertex.position) out.u16(static_cast<std::uint16_t>(c));
        out.u16(vertex.normal);
    }
    return out.bytes;
}

}  // namespace

std::vector<std::uint8_t> write_md3(const Md3Spec& spec) {
    // Each frame must list as many tags as the first: the size of the tag section is this count
    // times the number of tag lists, at 112 bytes per tag (a 64-byte name and 12 floats).
    const std::size_t tag_count = spec.tags.empty() ? 0 : spec.tags.front().size();
    std::vector<std::vector<std::uint8_t>> surfaces;
    for (const Md3SurfaceSpec& surface : spec.surfaces) surfaces.push_back(surface_bytes(surface, spec.frames));
    const std::size_t tags_offset = md3_header_size;
    const std::size_t surfaces_offset = tags_offset + spec.tags.size() * tag_count * 112;
    std::size_t end = surfaces_offset;
    // Sums the real block sizes, so the end offset is the file's length when the tag lists are
    // even.
    for (const auto& surface : surfaces) end += surface.size();

    Out out;
    out.raw("IDP3");
    out.i32(15);
    out.name("written by the tests");
    out.i32(0);  // flags
    out.i32(spec.frames);
    out.i32(static_cast<std::int32_t>(tag_count));
    out.i32(static_cast<std::int32_t>(spec.surfaces.size()));
    out.i32(0);  // skins
    out.i32(static_cast<std::int32_t>(md3_header_size));  // frame records: none written
    out.i32(static_cast<std::int32_t>(tags_offset));
    out.i32(static_cast<std::int32_t>(surfaces_offset));
    out.i32(static_cast<std::int32_t>(end));
    for (const auto& frame : spec.tags) {
        for (const Md3TagSpec& tag : frame) {
            out.name(tag.name);
            for (float v : tag.values) out.f32(v);
        }
    }
    for (const auto& surface : surfaces) out.bytes.insert(out.bytes.end(), surface.begin(), surface.end());
    return out.bytes;
}

// Throws std::out_of_range when the four bytes run past the end; bytes before that point are
// already changed by then.
void patch_i32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t read_i32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{bytes.at(offset + i)} << (8 * i);
    return static_cast<std::int32_t>(v);
}

}  // namespace varlo::testing
