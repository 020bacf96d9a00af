// Model files from pk3s and downloads: the reader must never crash, never
// read outside the bytes, never allocate beyond what the bytes describe,
// and hand back a model whose every index and count agrees with its lists.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "model/md3.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Result<Md3Model> model = parse_md3({data, size});
    if (!model) {
        fuzz::check(!model.error().empty(), "an empty failure text");
        return 0;
    }
    fuzz::check(model->frame_count >= 1, "a model without frames");
    fuzz::check(model->tags.size() == std::size_t{model->frame_count} * model->tag_names.size(),
                "tags not frames x names");
    for (const Md3Surface& surface : model->surfaces) {
        fuzz::check(std::none_of(surface.name.begin(), surface.name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
                    "a surface name with capitals");
        fuzz::check(surface.tex_coords.size() == surface.vertex_count, "texture coordinates not one per vertex");
        fuzz::check(surface.vertices.size() == std::size_t{surface.vertex_count} * model->frame_count,
                    "vertices not frames x count");
        for (const auto& triangle : surface.triangles) {
            for (std::uint32_t index : triangle) fuzz::check(index < surface.vertex_count, "a triangle index past the vertices");
        }
    }
    return 0;
}
