#include "world/bsp.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_coding.hpp"
#include "common/text.hpp"
#include "platform/parallel_jobs.hpp"
#include "world/load_workers.hpp"
#include "world/bsp_tables.hpp"
#include "world/entities.hpp"
#include "world/map_surfaces.hpp"
#include "world/patch.hpp"

namespace varlo {

namespace {

constexpr std::size_t header_bytes = 144;
constexpr std::size_t lump_count = 17;

enum Lump : std::size_t {
    entities_lump = 0,
    shaders_lump = 1,
    planes_lump = 2,
    nodes_lump = 3,
    leafs_lump = 4,
    leaf_surfaces_lump = 5,
    models_lump = 7,
    brushes_lump = 8,
    brush_sides_lump = 9,
    vertices_lump = 10,
    indexes_lump = 11,
    surfaces_lump = 13,
    lightmaps_lump = 14,
    visibility_lump = 16,
};

// The name a damaged lump has in the message; the text-like lumps share one.
constexpr std::string_view section_name = "a section";

struct LumpEntry {
    std::int32_t offset = 0;
    std::int32_t length = 0;
};

class MapFile {
public:
    explicit MapFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        for (std::size_t i = 0; i < lump_count; ++i) {
            entries_[i] = {read_i32_le(bytes, 8 + 8 * i), read_i32_le(bytes, 12 + 8 * i)};
        }
    }

    // The lump's bytes, or PastEnd with its name when its range does not lie
    // inside the file.
    std::expected<std::span<const std::uint8_t>, MapError> lump(Lump index, std::string_view name) const {
        const LumpEntry entry = entries_[index];
        if (entry.offset < 0 || entry.length < 0 ||
            std::uint64_t{static_cast<std::uint32_t>(entry.offset)} + static_cast<std::uint32_t>(entry.length) >
                bytes_.size()) {
            return std::unexpected(MapError{MapError::PastEnd{std::string(name)}});
        }
        return bytes_.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.length));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::array<LumpEntry, lump_count> entries_{};
};

// Calls read(record bytes) for each whole record; a partial record at the
// end is ignored.
template <typename T, typename Read>
std::vector<T> read_records(std::span<const std::uint8_t> lump, std::size_t record_size, Read&& read) {
    std::vector<T> records;
    const std::size_t count = lump.size() / record_size;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) records.push_back(read(lump.subspan(i * record_size, record_size)));
    return records;
}

Vec3 read_vec3(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return {read_f32_le(bytes, offset), read_f32_le(bytes, offset + 4), read_f32_le(bytes, offset + 8)};
}

ShaderFlags read_shader(std::span<const std::uint8_t> r) { return {read_u32_le(r, 64), read_u32_le(r, 68)}; }

// The name field of a shader record: 64 bytes, ended by the first zero.
std::string read_shader_name(std::span<const std::uint8_t> r) {
    const std::span<const std::uint8_t> field = r.first(64);
    const auto end = std::ranges::find(field, std::uint8_t{0});
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(field.data()),
                                       static_cast<std::size_t>(end - field.begin())));
}

Plane read_plane(std::span<const std::uint8_t> r) { return {read_vec3(r, 0), read_f32_le(r, 12)}; }

BrushSideRecord read_brush_side(std::span<const std::uint8_t> r) { return {read_i32_le(r, 0), read_i32_le(r, 4)}; }

ModelRecord read_model(std::span<const std::uint8_t> r) {
    return {read_vec3(r, 0), read_vec3(r, 12), read_i32_le(r, 32), read_i32_le(r, 36)};
}

BrushRecord read_brush(std::span<const std::uint8_t> r) { return {read_i32_le(r, 0), read_i32_le(r, 4), read_i32_le(r, 8)}; }

WorldVertex read_vertex(std::span<const std::uint8_t> r) {
    return {.lightmap_u = read_f32_le(r, 20),
            .lightmap_v = read_f32_le(r, 24),
            .position = read_vec3(r, 0),
            .normal = read_vec3(r, 28),
            .colour = {r[40], r[41], r[42], r[43]}};
}

std::uint32_t read_index(std::span<const std::uint8_t> r) { return read_u32_le(r, 0); }

SurfaceRecord read_surface(std::span<const std::uint8_t> r) {
    return {.shader = read_i32_le(r, 0),
            .type = read_i32_le(r, 8),
            .first_vertex = read_i32_le(r, 12),
            .vertex_count = read_i32_le(r, 16),
            .first_index = read_i32_le(r, 20),
            .index_count = read_i32_le(r, 24),
            .lightmap = read_i32_le(r, 28),
            .patch_width = read_i32_le(r, 96),
            .patch_height = read_i32_le(r, 100)};
}

BspNode read_node(std::span<const std::uint8_t> r) { return {read_i32_le(r, 0), {read_i32_le(r, 4), read_i32_le(r, 8)}}; }

std::int32_t read_cluster(std::span<const std::uint8_t> r) { return read_i32_le(r, 0); }

// A leaf's cluster and its run of the leaf-surfaces list.
struct LeafSurfaces {
    std::int32_t cluster = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
};

LeafSurfaces read_leaf_surfaces(std::span<const std::uint8_t> r) {
    return {read_i32_le(r, 0), read_i32_le(r, 32), read_i32_le(r, 36)};
}

// Gives each drawn surface the clusters of the leaves that list it, so that
// a frame can leave out what the viewer's cluster cannot see. `drawn_index`
// maps a surface record to its place among the drawn surfaces (or none).
// The lists only ever narrow what is drawn, so a damaged list is not an
// error: a leaf whose run lies outside the list, or an entry naming no drawn
// surface, adds nothing, and a surface no leaf names is always drawn.
void assign_surface_clusters(std::span<const LeafSurfaces> leaves, std::span<const std::uint8_t> list_lump,
                             std::span<const std::optional<std::size_t>> drawn_index, std::vector<Surface>& surfaces) {
    const std::size_t list_length = list_lump.size() / 4;
    for (const LeafSurfaces& leaf : leaves) {
        if (leaf.cluster < 0 || leaf.first < 0 || leaf.count < 0) continue;
        const auto first = static_cast<std::uint64_t>(leaf.first);
        const auto count = static_cast<std::uint64_t>(leaf.count);
        if (first + count > list_length) continue;
        for (std::uint64_t i = first; i < first + count; ++i) {
            const std::int32_t record = read_i32_le(list_lump, static_cast<std::size_t>(4 * i));
            if (record < 0 || static_cast<std::size_t>(record) >= drawn_index.size()) continue;
            const std::optional<std::size_t> drawn = drawn_index[static_cast<std::size_t>(record)];
            if (!drawn) continue;
            std::vector<std::int32_t>& clusters = surfaces[*drawn].clusters;
            if (std::ranges::find(clusters, leaf.cluster) == clusters.end()) clusters.push_back(leaf.cluster);
        }
    }
}

// A walk down the tree only ever moves to higher node indexes, so it always
// ends; a child that points back at its node or an earlier one would let a
// damaged map loop forever.
bool children_point_forward(const std::vector<BspNode>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (const std::int32_t child : nodes[i].children) {
            if (child >= 0 && static_cast<std::size_t>(child) <= i) return false;
        }
    }
    return true;
}

// The rows, when the lump holds all that its head claims and every cluster
// fits a row. The claimed size is counted in 64 bits (two non-negative i32s
// cannot overflow it) and checked against the lump before anything is kept.
void read_visibility(std::span<const std::uint8_t> lump, BspTree& tree) {
    std::uint64_t clusters = 0;
    std::uint64_t row_size = 0;
    if (lump.size() >= 8) {
        clusters = static_cast<std::uint64_t>(std::max(read_i32_le(lump, 0), 0));
        row_size = static_cast<std::uint64_t>(std::max(read_i32_le(lump, 4), 0));
    }
    const std::uint64_t row_bytes = clusters * row_size;
    if (lump.size() < row_bytes + 8 || row_size * 8 < clusters) return;
    const std::span<const std::uint8_t> rows = lump.subspan(8, static_cast<std::size_t>(row_bytes));
    tree.visibility_rows.assign(rows.begin(), rows.end());
    tree.row_size = static_cast<std::size_t>(row_size);
}

// What a map file of this size may cost, with room for a small hand-made
// map: the real maps of the free game data stay at least three times below
// (grid entries more than ten times), while a crafted file that repeats huge
// brushes or shared curves is refused before it takes gigabytes.
std::uint64_t most_grid_entries(std::size_t file_bytes) { return 65536 + std::uint64_t{file_bytes}; }
std::uint64_t most_curve_vertices(std::size_t file_bytes) { return 16384 + std::uint64_t{file_bytes} / 8; }

// Helper threads for the load: none for a tiny file, a few for a real map.
std::size_t load_helpers(std::size_t file_bytes) {
    constexpr std::size_t bytes_worth_helpers = 64 * 1024;
    constexpr std::size_t most_helpers = 7;
    return file_bytes < bytes_worth_helpers ? 0 : helper_threads(most_helpers);
}

// What the surfaces are made from.
struct SurfaceTables {
    std::vector<WorldVertex> vertices;
    std::vector<std::uint32_t> indexes;
    std::vector<SurfaceRecord> records;
};

// The vertices, indexes and surface records, checked in that order. Records
// may share control points, so a small file could ask for endless curves:
// their vertices are counted before any is made.
std::expected<SurfaceTables, MapError> read_surface_tables(const MapFile& file, std::span<const ShaderFlags> shaders,
                                                           std::size_t file_bytes) {
    SurfaceTables read;
    const auto vertex_lump = file.lump(vertices_lump, "vertices");
    if (!vertex_lump) return std::unexpected(vertex_lump.error());
    read.vertices = read_records<WorldVertex>(*vertex_lump, 44, read_vertex);

    const auto index_lump = file.lump(indexes_lump, "indexes");
    if (!index_lump) return std::unexpected(index_lump.error());
    read.indexes = read_records<std::uint32_t>(*index_lump, 4, read_index);

    const auto surface_lump = file.lump(surfaces_lump, "surfaces");
    if (!surface_lump) return std::unexpected(surface_lump.error());
    read.records = read_records<SurfaceRecord>(*surface_lump, 104, read_surface);
    std::uint64_t curve_vertices = 0;
    for (const SurfaceRecord& record : read.records) {
        curve_vertices += tessellated_vertices(record, shaders, read.vertices.size());
        if (curve_vertices > most_curve_vertices(file_bytes)) return std::unexpected(MapError{MapError::TooLarge{}});
    }
    return read;
}

// Appends the collision brushes of the solid patches, in record order. A patch's
// brushes cost far more than its mesh and one patch may hold a good share of
// a map's curves, so the triangles are shared out in pieces of this many,
// each made into its own list, and the lists joined in order.
constexpr std::size_t piece_triangles = 128;

//
// `alongside` runs as one more job of the same batch, taken first: a long
// job that depends on none of this finishes while the pieces are made.
void append_patch_brushes(const std::vector<MapSurfaceParts>& parts, LoadWorkers& workers, std::vector<Brush>& brushes,
                          const std::function<void()>& alongside) {
    struct Piece {
        const Surface* mesh = nullptr;
        std::size_t first = 0;
        std::vector<Brush> brushes;
    };
    std::vector<Piece> pieces;
    for (const MapSurfaceParts& part : parts) {
        if (!part.collides) continue;
        for (std::size_t first = 0; first < patch_triangles(*part.mesh); first += piece_triangles) {
            pieces.push_back({&*part.mesh, first, {}});
        }
    }
    workers.run(pieces.size() + 1, [&](std::size_t job) {
        if (job == 0) {
            alongside();
            return;
        }
        Piece& piece = pieces[job - 1];
        piece.brushes = patch_brushes(*piece.mesh, piece.first, piece.first + piece_triangles);
    });
    std::size_t count = brushes.size();
    for (const Piece& piece : pieces) count += piece.brushes.size();
    brushes.reserve(count);
    for (Piece& piece : pieces) std::ranges::move(piece.brushes, std::back_inserter(brushes));
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<World, MapError> load_bsp(std::string name, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < header_bytes || std::memcmp(bytes.data(), "IBSP", 4) != 0) {
        return std::unexpected(MapError{MapError::NoHeader{}});
    }
    const std::int32_t version = read_i32_le(bytes, 4);
    if (version != 46 && version != 47) return std::unexpected(MapError{MapError::UnsupportedVersion{version}});
    const MapFile file(bytes);
    LoadWorkers workers(load_helpers(bytes.size()));

    BspTables tables;
    const auto shaders = file.lump(shaders_lump, "shaders");
    if (!shaders) return std::unexpected(shaders.error());
    tables.shaders = read_records<ShaderFlags>(*shaders, 72, read_shader);
    const std::vector<std::string> shader_names = read_records<std::string>(*shaders, 72, read_shader_name);

    const auto planes = file.lump(planes_lump, "planes");
    if (!planes) return std::unexpected(planes.error());
    tables.planes = read_records<Plane>(*planes, 16, read_plane);

    const auto sides = file.lump(brush_sides_lump, "brush sides");
    if (!sides) return std::unexpected(sides.error());
    tables.brush_sides = read_records<BrushSideRecord>(*sides, 8, read_brush_side);

    const auto models = file.lump(models_lump, "models");
    if (!models) return std::unexpected(models.error());
    tables.models = read_records<ModelRecord>(*models, 40, read_model);

    const auto brush_records = file.lump(brushes_lump, "brushes");
    if (!brush_records) return std::unexpected(brush_records.error());
    tables.brushes = read_records<BrushRecord>(*brush_records, 12, read_brush);

    // The world's brushes depend on the tables alone, so they are made while
    // the surfaces' lumps are read.
    std::vector<Brush> brushes;
    std::expected<SurfaceTables, MapError> surface_tables;
    workers.run(2, [&](std::size_t part) {
        if (part == 0) {
            brushes = model_brushes(tables, 0, true, workers);
        } else {
            surface_tables = read_surface_tables(file, tables.shaders, bytes.size());
        }
    });
    if (!surface_tables) return std::unexpected(surface_tables.error());
    const std::vector<WorldVertex>& vertices = surface_tables->vertices;
    const std::vector<std::uint32_t>& indexes = surface_tables->indexes;
    const std::vector<SurfaceRecord>& records = surface_tables->records;
    // Each record's parts depend on nothing but the tables, so the records
    // are shared out over the helpers and then taken in record order.
    std::vector<MapSurfaceParts> parts(records.size());
    workers.run(records.size(), [&](std::size_t i) {
        parts[i] = map_surface_parts(records[i], tables.shaders, vertices, indexes);
    });
    // The lightmap lump is checked where it always was, after the surfaces,
    // but its pages, a few megabytes of fresh memory, are copied while the
    // curves' brushes are made.
    const auto lightmap_lump = file.lump(lightmaps_lump, section_name);
    if (!lightmap_lump) return std::unexpected(lightmap_lump.error());
    std::vector<std::vector<std::uint8_t>> lightmaps;
    append_patch_brushes(parts, workers, brushes, [&] { lightmaps = lightmap_pages(*lightmap_lump); });
    std::vector<Surface> surfaces;
    surfaces.reserve(static_cast<std::size_t>(std::ranges::count_if(parts, &MapSurfaceParts::drawn)));
    std::vector<std::optional<std::size_t>> drawn_index(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].drawn) continue;
        // A drawn record's shader index was checked by map_surface_parts.
        parts[i].mesh->shader = shader_names[static_cast<std::size_t>(records[i].shader)];
        drawn_index[i] = surfaces.size();
        push_surface(surfaces, std::move(*parts[i].mesh));
    }
    parts.clear();

    const auto entity_lump = file.lump(entities_lump, section_name);
    if (!entity_lump) return std::unexpected(entity_lump.error());
    const std::string entity_text = utf8_lossy(as_text(*entity_lump));
    // One parse serves both: the parse depends on nothing but the text.
    const auto entities = parse_entities(entity_text);
    std::vector<Spawn> spawns = collect_spawns(entities);
    std::vector<JumpPad> jump_pads = collect_jump_pads(entities, tables);

    BspTree tree;
    tree.planes = std::move(tables.planes);
    const auto node_lump = file.lump(nodes_lump, "nodes");
    if (!node_lump) return std::unexpected(node_lump.error());
    tree.nodes = read_records<BspNode>(*node_lump, 36, read_node);

    const auto leaf_lump = file.lump(leafs_lump, "leafs");
    if (!leaf_lump) return std::unexpected(leaf_lump.error());
    tree.leaf_clusters = read_records<std::int32_t>(*leaf_lump, 48, read_cluster);
    if (const auto leaf_list = file.lump(leaf_surfaces_lump, "leaf surfaces"); leaf_list) {
        const std::vector<LeafSurfaces> leaves = read_records<LeafSurfaces>(*leaf_lump, 48, read_leaf_surfaces);
        assign_surface_clusters(leaves, *leaf_list, drawn_index, surfaces);
    }

    const auto visibility = file.lump(visibility_lump, section_name);
    if (!visibility) return std::unexpected(visibility.error());
    read_visibility(*visibility, tree);

    std::expected<World, MapError> world = World::build(std::move(name), std::move(brushes), std::move(spawns),
                                                        std::move(surfaces), std::move(lightmaps),
                                                        std::move(jump_pads), most_grid_entries(bytes.size()), workers);
    if (!world) return world;
    if (children_point_forward(tree.nodes)) world->tree = std::move(tree);
    return world;
}

}  // namespace varlo
