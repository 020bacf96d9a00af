/*
 * Builds the bytes of a synthetic IBSP file from plain lists, and edits or reads the lump table of
 * a finished one. Each list is first turned into one string of fixed-size records; only when all
 * strings exist, tails included, are their sizes known and the header filled with running offsets.
 * The lumps then follow the header in index order. Numbers are stored low byte first by shifting,
 * so the output doesn't depend on the host's byte order.
 */
#include "tests/support/ibsp_writer.hpp"

#include <bit>
#include <string_view>

namespace varlo::testing {

namespace {

// One record of fixed size, zeroed at the start, so fields that are never set read as zero.
// Setters return the record for chaining and don't check offsets: a field must end within the size
// given.
class RecordBytes {
public:
    explicit RecordBytes(std::size_t size) : bytes_(size, '\0') {}

    RecordBytes& u32(std::size_t offset, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        return *this;
    }
    // Takes 64 bits so that file offsets and sizes can be passed, but keeps the low 32. A value of
    // -1 becomes four 0xff bytes.
    RecordBytes& i32(std::size_t offset, std::int64_t value) {
        return u32(offset, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
    }
    RecordBytes& f32(std::size_t offset, float value) { return u32(offset, std::bit_cast<std::uint32_t>(value)); }
    RecordBytes& vec3(std::size_t offset, const Vec3& v) { return f32(offset, v.x).f32(offset + 4, v.y).f32(offset + 8, v.z); }
    RecordBytes& byte(std::size_t offset, std::uint8_t value) {
        bytes_[offset] = static_cast<char>(value);
        return *this;
    }
    RecordBytes& chars(std::size_t offset, std::string_view text) {
        // Replaces as many characters as it inserts, which keeps the record's length as long as
        // the text ends inside it.
        bytes_.replace(offset, text.size(), text);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Calls write once per item in list order. The shader and leaf writers rely on that order, as they
// count calls to find the matching entry in a second list.
template <typename T, typename Write>
std::string records(const std::vector<T>& items, std::size_t size, Write&& write) {
    std::string out;
    for (const T& item : items) {
        RecordBytes record(size);
        write(record, item);
        out += record.bytes();
    }
    return out;
}

std::array<std::string, ibsp_lump_count> lump_bytes(const IbspMap& map) {
    std::array<std::string, ibsp_lump_count> lumps;
    lumps[ibsp_entities] = map.entities;
    std::size_t shader = 0;
    lumps[ibsp_shaders] = records(map.shaders, 72, [&](RecordBytes& r, const ShaderFlags& s) {
        r.u32(64, s.surface_flags).u32(68, s.content_flags);
        // The name field is the 64 bytes before the flags; cutting at 63 keeps at least one
        // terminating zero.
        if (shader < map.shader_names.size()) r.chars(0, map.shader_names[shader].substr(0, 63));
        ++shader;
    });
    lumps[ibsp_planes] = records(map.planes, 16, [](RecordBytes& r, const Plane& p) {
        r.vec3(0, p.normal).f32(12, p.distance);
    });
    // Only the first 12 of the 36 bytes are set; the rest stay zero.
    lumps[ibsp_nodes] = records(map.nodes, 36, [](RecordBytes& r, const IbspNodeRecord& n) {
        r.i32(0, n.plane).i32(4, n.front).i32(8, n.back);
    });
    std::size_t leaf = 0;
    lumps[ibsp_leafs] = records(map.leaf_clusters, 48, [&](RecordBytes& r, std::int32_t c) {
        r.i32(0, c);
        if (leaf < map.leaf_surface_runs.size()) r.i32(32, map.leaf_surface_runs[leaf][0]).i32(36, map.leaf_surface_runs[leaf][1]);
        ++leaf;
    });
    lumps[ibsp_leaf_surfaces] = records(map.leaf_surfaces, 4, [](RecordBytes& r, std::int32_t s) { r.i32(0, s); });
    lumps[ibsp_models] = records(map.models, 40, [](RecordBytes& r, const IbspModelRecord& m) {
        r.vec3(0, m.mins).vec3(12, m.maxs).i32(32, m.first_brush).i32(36, m.brush_count);
    });
    lumps[ibsp_brushes] = records(map.brushes, 12, [](RecordBytes& r, const BrushRecord& b) {
        r.i32(0, b.first_side).i32(4, b.side_count).i32(8, b.shader);
    });
    lumps[ibsp_brush_sides] = records(map.brush_sides, 8, [](RecordBytes& r, const BrushSideRecord& s) {
        r.i32(0, s.plane).i32(4, s.shader);
    });
    lumps[ibsp_vertices] = records(map.vertices, 44, [](RecordBytes& r, const WorldVertex& v) {
        r.vec3(0, v.position).f32(20, v.lightmap_u).f32(24, v.lightmap_v).vec3(28, v.normal);
        // Texture coordinates, which the world does not keep.
        r.f32(12, 0.5f).f32(16, 0.25f);
        for (std::size_t k = 0; k < 4; ++k) r.byte(40 + k, v.colour[k]);
    });
    lumps[ibsp_indexes] = records(map.indexes, 4, [](RecordBytes& r, std::uint32_t i) { r.u32(0, i); });
    lumps[ibsp_surfaces] = records(map.surfaces, 104, [](RecordBytes& r, const SurfaceRecord& s) {
        r.i32(0, s.shader).i32(8, s.type).i32(12, s.first_vertex).i32(16, s.vertex_count);
        r.i32(20, s.first_index).i32(24, s.index_count).i32(28, s.lightmap);
        r.i32(96, s.patch_width).i32(100, s.patch_height);
    });
    lumps[ibsp_lightmaps] = map.lightmaps;
    lumps[ibsp_visibility] = map.visibility;
    // Runs over every lump, so those without a list here, such as fogs, hold just their tail. As
    // it comes before sizes are taken, the header's lengths count the tails too.
    for (std::size_t i = 0; i < ibsp_lump_count; ++i) lumps[i] += map.tails[i];
    return lumps;
}

}  // namespace

std::vector<std::uint8_t> write_ibsp(const IbspMap& map) {
    const std::array<std::string, ibsp_lump_count> lumps = lump_bytes(map);
    RecordBytes header(144);
    header.chars(0, "IBSP").i32(4, map.version);
    // Lumps are packed without padding. With 10 bytes of entities and one shader, the entries are
    // 144/10 and 154/72, and the planes start at 226.
    std::size_t offset = 144;
    for (std::size_t i = 0; i < ibsp_lump_count; ++i) {
        header.i32(8 + 8 * i, static_cast<std::int64_t>(offset)).i32(12 + 8 * i, static_cast<std::int64_t>(lumps[i].size()));
        offset += lumps[i].size();
    }
    std::vector<std::uint8_t> file(header.bytes().begin(), header.bytes().end());
    for (const std::string& lump : lumps) file.insert(file.end(), lump.begin(), lump.end());
    return file;
}

// Changes the table alone: no lump data moves, and the values are stored unchecked, so an entry
// can be made to point outside the file or have a negative length.
void set_lump_entry(std::vector<std::uint8_t>& file, std::size_t lump, std::int32_t offset, std::int32_t length) {
    for (std::size_t i = 0; i < 4; ++i) {
        file[8 + 8 * lump + i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(offset) >> (8 * i)) & 0xff);
        file[12 + 8 * lump + i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(length) >> (8 * i)) & 0xff);
    }
}

std::pair<std::int32_t, std::int32_t> lump_entry(const std::vector<std::uint8_t>& file, std::size_t lump) {
    const auto read = [&](std::size_t at) {
        std::uint32_t v = 0;
        // Widened to unsigned before the shift, because a byte promoted to int would reach the
        // sign bit when shifted by 24.
        for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{file[at + i]} << (8 * i);
        return static_cast<std::int32_t>(v);
    };
    return {read(8 + 8 * lump), read(12 + 8 * lump)};
}

// The head's counts are written as given and not compared with the length of rows, so the two can
// be made to disagree.
std::string visibility_lump(std::int32_t clusters, std::int32_t row_size, const std::string& rows) {
    RecordBytes head(8);
    head.i32(0, clusters).i32(4, row_size);
    return head.bytes() + rows;
}

}  // namespace varlo::testing
