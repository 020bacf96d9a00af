/*
 * Turns the bytes of an MD3 model into an Md3Model, or into the text of the first failure met.
 * parse_md3 checks the identifier, version and header, then has read_tags fill the tags and
 * read_surface decode one surface after another, where a surface's end offset leads to the next.
 * Counts and offsets come from the file, so they pass through Md3Fields, which checks the range
 * before a value is read. Large blocks are checked whole and then read directly. One BlockBudget
 * is shared by all surfaces of a file.
 */
#include "model/md3.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "common/byte_coding.hpp"
#include "common/text.hpp"

namespace varlo {
namespace {

constexpr std::string_view too_short = "md3 file too short";
constexpr std::string_view negative_count = "negative count in md3";
constexpr std::string_view bad_offset = "bad offset";

constexpr std::uint64_t name_bytes = 64;
constexpr std::uint64_t count_bytes = 4;
// 64 bytes of name, 12 of origin and 3 x 12 of axes make 112.
constexpr std::uint64_t tag_bytes = 112;      // name, origin, three axes
constexpr std::uint64_t triangle_bytes = 12;  // three i32 indexes
constexpr std::uint64_t tex_coord_bytes = 8;
constexpr std::uint64_t vertex_bytes = 8;     // three i16 and a packed normal

// Reads four bytes unchecked, so the caller must already know that offset + 4 lies within the
// data.
bool has_identifier(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return bytes[offset] == 'I' && bytes[offset + 1] == 'D' && bytes[offset + 2] == 'P' && bytes[offset + 3] == '3';
}

// The 256 values of cos and sin of k x 2 pi / 255: a packed normal's two
// angles are bytes on that scale (255, not 256, so byte 255 is a full turn).
struct AngleTable {
    std::array<float, 256> cos{};
    std::array<float, 256> sin{};
    AngleTable() {
        // Byte 51 is a fifth of 255 and so stands for 72 degrees.
        constexpr float step = 2.0f * std::numbers::pi_v<float> / 255.0f;
        for (std::size_t k = 0; k < 256; ++k) {
            const float angle = static_cast<float>(k) * step;
            cos[k] = std::cos(angle);
            sin[k] = std::sin(angle);
        }
    }
};

// The table is built on the first call and shared afterwards; the language makes that first call
// thread-safe.
const AngleTable& angles() {
    static const AngleTable table;
    return table;
}

// Reads the fields of one file with the field read rule on every value.
class Md3Fields {
public:
    explicit Md3Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The offset returned on success has `length` readable bytes behind it, so the raw
    // little-endian reads may use it directly.
    Result<std::uint64_t> at(std::uint64_t base, std::uint64_t index, std::uint64_t stride, std::uint64_t length) const {
        return md3_field_offset(bytes_.size(), base, index, stride, length);
    }

    // A count or offset: a non-negative i32.
    Result<std::uint32_t> count(std::uint64_t base, std::uint64_t index = 0, std::uint64_t stride = 0) const {
        Result<std::uint64_t> offset = at(base, index, stride, count_bytes);
        if (!offset) return failure(std::move(offset.error()));
        // Bytes FF FF FF FF read as -1 and are refused. What passes is below 2^31, which the
        // 64-bit sums and products further down rely on.
        const std::int32_t value = read_i32_le(bytes_, *offset);
        if (value < 0) return failure(std::string(negative_count));
        return static_cast<std::uint32_t>(value);
    }

    // A 64-byte name that ends at its first zero byte, decoded leniently.
    Result<std::string> name(std::uint64_t base) const {
        // All 64 bytes must be present, even when the name itself ends early.
        Result<std::uint64_t> offset = at(base, 0, 0, name_bytes);
        if (!offset) return failure(std::move(offset.error()));
        const auto* start = reinterpret_cast<const char*>(bytes_.data() + *offset);
        std::string_view raw(start, name_bytes);
        // Without a zero byte find gives npos, and substr then keeps all 64 characters.
        raw = raw.substr(0, raw.find('\0'));
        return utf8_lossy(raw);
    }

    // Whether `length` bytes from `base` lie within the data; a run of reads
    // over consecutive bytes fails exactly when this does, and then always on
    // a read that starts within reach, so the text is "md3 file too short".
    Result<std::uint64_t> block(std::uint64_t base, std::uint64_t length) const {
        // An empty block passes wherever its base points, even past the end, since nothing will be
        // read from it.
        if (length == 0) return base;
        std::uint64_t end = 0;
        if (__builtin_add_overflow(base, length, &end) || end > bytes_.size()) return failure(std::string(too_short));
        return base;
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

// Multiplies counts that are each below 2^31, so the product of two fits.
std::uint64_t times(std::uint64_t a, std::uint64_t b, std::uint64_t c, bool& overflow) {
    std::uint64_t ab = 0;
    std::uint64_t abc = 0;
    // The product means nothing when overflow is set, so callers test the flag first. Two counts
    // near 2^31 give almost 2^62, and a factor of 8 or 112 then passes 64 bits.
    overflow = __builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc);
    return abc;
}

// Needs model.frame_count set and above 0. The records lie frame by frame, tag_count to a frame,
// and model.tags keeps that order: tag t of frame f is at f * tag_count + t.
Status read_tags(const Md3Fields& fields, std::uint64_t tags_offset, std::uint32_t tag_count, Md3Model& model) {
    if (tag_count == 0) return {};
    bool overflow = false;
    const std::uint64_t length = times(model.frame_count, tag_count, tag_bytes, overflow);
    if (overflow) return failure(std::string(too_short));
    // Checked before anything is reserved or resized, so the counts cannot ask for more tags than
    // the file has bytes for.
    if (Result<std::uint64_t> fits = fields.block(tags_offset, length); !fits) return failure(std::move(fits.error()));
    const std::span<const std::uint8_t> bytes = fields.bytes();
    model.tag_names.reserve(tag_count);
    for (std::uint32_t t = 0; t < tag_count; ++t) {
        // Names are taken from the first frame's records alone; those of later frames are skipped.
        Result<std::string> name = fields.name(tags_offset + std::uint64_t{t} * tag_bytes);
        if (!name) return failure(std::move(name.error()));
        model.tag_names.push_back(std::move(*name));
    }
    model.tags.resize(length / tag_bytes);
    // Starts just past the first record's name, so steps of tag_bytes land on the origin of each
    // following record.
    std::uint64_t offset = tags_offset + name_bytes;
    for (Orientation& tag : model.tags) {
        for (std::size_t i = 0; i < 3; ++i) tag.origin[i] = read_f32_le(bytes, offset + 4 * i);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The origin fills bytes 0 to 11 here, so the axes begin at 12, 24 and 36.
            for (std::size_t i = 0; i < 3; ++i) tag.axes[axis][i] = read_f32_le(bytes, offset + 12 * (axis + 1) + 4 * i);
        }
        offset += tag_bytes;
    }
    return {};
}

// Where each field of a surface's header lies, from the surface's start.
namespace surface_field {
constexpr std::uint64_t name = 4;
constexpr std::uint64_t frames = 72;
constexpr std::uint64_t shaders = 76;
constexpr std::uint64_t vertices = 80;
constexpr std::uint64_t triangles = 84;
constexpr std::uint64_t triangles_offset = 88;
constexpr std::uint64_t shaders_offset = 92;
constexpr std::uint64_t tex_coords_offset = 96;
constexpr std::uint64_t vertices_offset = 100;
constexpr std::uint64_t end_offset = 104;
}  // namespace surface_field

// Surfaces may overlap in the file, so the bytes of their blocks are counted
// together against the file's size: without it a small file whose surfaces
// all describe the same bytes would decode into terabytes.
struct BlockBudget {
    std::uint64_t left;
    bool take(std::uint64_t length) {
        // Comparing before subtracting keeps `left` from wrapping below zero.
        if (length > left) return false;
        left -= length;
        return true;
    }
};

// Decodes the surface at `start`, from which all its offsets count. The order of the checks
// decides which failure a file with several faults reports. end_offset is written on success
// alone.
Status read_surface(const Md3Fields& fields, std::uint64_t start, std::uint32_t model_frames, BlockBudget& budget,
                    Md3Surface& surface, std::uint32_t& end_offset) {
    namespace f = surface_field;
    const std::span<const std::uint8_t> bytes = fields.bytes();
    Result<std::uint64_t> identifier = fields.at(start, 0, 0, 4);
    if (!identifier) return failure(std::move(identifier.error()));
    if (!has_identifier(bytes, *identifier)) return failure("bad surface");

    Result<std::string> name = fields.name(start + f::name);
    if (!name) return failure(std::move(name.error()));
    surface.name = ascii_lower(*name);

    Result<std::uint32_t> frames = fields.count(start + f::frames);
    if (!frames) return failure(std::move(frames.error()));
    Result<std::uint32_t> shaders = fields.count(start + f::shaders);
    if (!shaders) return failure(std::move(shaders.error()));
    // Just the first shader's name is read, and the shader offset is not looked at when the count
    // is 0.
    if (*shaders > 0) {
        Result<std::uint32_t> shaders_offset = fields.count(start + f::shaders_offset);
        if (!shaders_offset) return failure(std::move(shaders_offset.error()));
        Result<std::string> shader = fields.name(start + *shaders_offset);
        if (!shader) return failure(std::move(shader.error()));
        surface.shader = std::move(*shader);
    }
    std::array<std::uint32_t, 6> values{};
    // This order must match the names unpacked from `values` below.
    constexpr std::array<std::uint64_t, 6> places{f::vertices,          f::triangles,       f::triangles_offset,
                                                  f::tex_coords_offset, f::vertices_offset, f::end_offset};
    for (std::size_t i = 0; i < places.size(); ++i) {
        Result<std::uint32_t> value = fields.count(start + places[i]);
        if (!value) return failure(std::move(value.error()));
        values[i] = *value;
    }
    const auto [vertex_count, triangle_count, triangles_offset, tex_coords_offset, vertices_offset, end] = values;

    // The vertex block is measured with model_frames, so the surface must agree with it before
    // that block is used.
    if (*frames != model_frames) {
        return failure(fmt::format("surface {}: {} frames, model has {}", surface.name, *frames, model_frames));
    }

    // Triangles: each index is read and checked in turn, so the first bad
    // one decides; storage grows only as far as the bytes hold triangles.
    const std::uint64_t triangles_base = start + triangles_offset;
    // The comparison keeps the subtraction from wrapping when the base is past the end. With 60
    // bytes left, a claimed million triangles reserves room for 5.
    const std::uint64_t triangles_held =
        triangles_base < bytes.size() ? (bytes.size() - triangles_base) / triangle_bytes : 0;
    surface.triangles.reserve(std::min<std::uint64_t>(triangle_count, triangles_held));
    for (std::uint32_t t = 0; t < triangle_count; ++t) {
        std::array<std::uint32_t, 3> triangle{};
        for (std::uint32_t corner = 0; corner < 3; ++corner) {
            // Corner 1 of triangle 2 is index 7, 28 bytes past the base.
            Result<std::uint32_t> index = fields.count(triangles_base, std::uint64_t{t} * 3 + corner, 4);
            if (!index) return failure(std::move(index.error()));
            // Stored indexes are therefore valid for any single frame's vertices; with a
            // vertex_count of 0 any triangle is refused.
            if (*index >= vertex_count) return failure(fmt::format("surface {}: bad triangle", surface.name));
            triangle[corner] = *index;
        }
        surface.triangles.push_back(triangle);
    }

    const std::uint64_t tex_coords_base = start + tex_coords_offset;
    const std::uint64_t tex_coords_length = std::uint64_t{vertex_count} * tex_coord_bytes;
    if (Result<std::uint64_t> fits = fields.block(tex_coords_base, tex_coords_length); !fits) {
        return failure(std::move(fits.error()));
    }
    bool overflow = false;
    const std::uint64_t vertices_base = start + vertices_offset;
    const std::uint64_t vertices_length = times(model_frames, vertex_count, vertex_bytes, overflow);
    if (overflow) return failure(std::string(too_short));
    if (Result<std::uint64_t> fits = fields.block(vertices_base, vertices_length); !fits) {
        return failure(std::move(fits.error()));
    }
    // Each block fits the file by itself; here they must also fit together with those of earlier
    // surfaces. In a 1000-byte file, two surfaces of 600 bytes fail on the second, which finds 400
    // left. This comes before the texture coordinates and vertices are allocated.
    if (!budget.take(std::uint64_t{triangle_count} * triangle_bytes) || !budget.take(tex_coords_length) ||
        !budget.take(vertices_length)) {
        return failure(std::string(too_short));
    }

    surface.tex_coords.resize(vertex_count);
    for (std::uint32_t i = 0; i < vertex_count; ++i) {
        const std::uint64_t offset = tex_coords_base + std::uint64_t{i} * tex_coord_bytes;
        surface.tex_coords[i] = {read_f32_le(bytes, offset), read_f32_le(bytes, offset + 4)};
    }

    surface.vertex_count = vertex_count;
    // One run of vertex_count vertices per frame: vertex v of frame f is at f * vertex_count + v.
    surface.vertices.resize(vertices_length / vertex_bytes);
    const AngleTable& table = angles();
    std::uint64_t offset = vertices_base;
    for (Md3Vertex& vertex : surface.vertices) {
        for (std::size_t i = 0; i < 3; ++i) {
            // The cast restores the sign and the factor is 1/64: 0xFFC0 becomes -64 and then -1.0.
            const auto coordinate = static_cast<std::int16_t>(read_u16_le(bytes, offset + 2 * i));
            vertex.position[i] = static_cast<float>(coordinate) * 0.015625f;
        }
        const std::uint16_t packed = read_u16_le(bytes, offset + 6);
        // The high byte turns around the z axis and the low byte tilts away from it, so a packed
        // value of 0 gives (0, 0, 1).
        const std::size_t lat = packed >> 8;
        const std::size_t lng = packed & 0xFFu;
        vertex.normal = {table.cos[lat] * table.sin[lng], table.sin[lat] * table.sin[lng], table.cos[lng]};
        offset += vertex_bytes;
    }
    end_offset = end;
    return {};
}

}  // namespace

// Computes base + index * stride and requires `length` bytes from there to end within size. With
// size 100, base 90, stride 4 and length 4, index 1 gives 94, while index 2 would end at 102 and
// is too short.
Result<std::uint64_t> md3_field_offset(std::uint64_t size, std::uint64_t base, std::uint64_t index,
                                       std::uint64_t stride, std::uint64_t length) {
    std::uint64_t step = 0;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    // A sum that wraps could look like a small valid offset, so each step is checked before the
    // comparison with size.
    if (__builtin_mul_overflow(index, stride, &step) || __builtin_add_overflow(base, step, &offset) ||
        __builtin_add_overflow(offset, length, &end)) {
        return failure(std::string(bad_offset));
    }
    if (end > size) return failure(std::string(too_short));
    return offset;
}

Result<Md3Model> parse_md3(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return failure(std::string(too_short));
    // Comes before the 8-byte check, so a short file of another kind is reported as not an md3
    // file.
    if (!has_identifier(bytes, 0)) return failure("not an md3 file");
    if (bytes.size() < 8) return failure(std::string(too_short));
    const std::int32_t version = read_i32_le(bytes, 4);
    if (version != 15) return failure(fmt::format("md3 version {} (expected 15)", version));

    const Md3Fields fields(bytes);
    std::array<std::uint32_t, 5> header{};
    // Same order as the names unpacked from `header` below.
    constexpr std::array<std::uint64_t, 5> places{76, 80, 84, 96, 100};
    for (std::size_t i = 0; i < places.size(); ++i) {
        Result<std::uint32_t> value = fields.count(places[i]);
        if (!value) return failure(std::move(value.error()));
        header[i] = *value;
    }
    const auto [frame_count, tag_count, surface_count, tags_offset, surfaces_offset] = header;
    // read_tags counts on at least one frame: with 0 its block length would be 0 and would not
    // cover the names it reads.
    if (frame_count == 0) return failure("md3 has no frames");

    Md3Model model;
    model.frame_count = frame_count;
    if (Status tags = read_tags(fields, tags_offset, tag_count, model); !tags) return failure(std::move(tags.error()));

    // Made once, outside the loop, so that the surfaces draw on the same allowance.
    BlockBudget budget{bytes.size()};
    std::uint64_t start = surfaces_offset;
    for (std::uint32_t s = 0; s < surface_count; ++s) {
        Md3Surface surface;
        std::uint32_t end_offset = 0;
        if (Status read = read_surface(fields, start, frame_count, budget, surface, end_offset); !read) {
            return failure(std::move(read.error()));
        }
        model.surfaces.push_back(std::move(surface));
        // An end of 0 would read the same surface again, and one without vertices or triangles
        // takes nothing from the budget to stop that. The last surface is held to this too.
        if (end_offset == 0) return failure("bad surface size");
        // Fewer than 2^31 steps, each below 2^31, cannot wrap the 64-bit start; one past the end
        // fails at the next identifier read.
        start += end_offset;
    }
    return model;
}

}  // namespace varlo
