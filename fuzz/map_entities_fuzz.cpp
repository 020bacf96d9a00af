// A map's entity text: the block parser, origins and the spawns taken from it.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "world/entities.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of({data, size});
    std::vector<Entity> entities = parse_entities(text);
    for (const Entity& entity : entities) {
        for (const auto& [key, value] : entity) (void)parse_vec3(value);
    }
    (void)parse_vec3(text);
    (void)collect_spawns(entities);
    BspTables tables;
    (void)collect_jump_pads(entities, tables);
    return 0;
}
