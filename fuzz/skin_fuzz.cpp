// Skin files name a texture per surface and come from outside: parsing
// must never crash, and every entry must keep the shape the loader relies
// on (lower-case names, non-empty paths without outer quotes).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "model/skin.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const SkinMap skin = parse_skin(fuzz::text_of({data, size}));
    for (const auto& [name, path] : skin) {
        fuzz::check(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
                    "a surface name with capitals");
        fuzz::check(!path.empty(), "an empty texture path");
        fuzz::check(path.front() != '"' && path.back() != '"', "a path in quotes");
        fuzz::check(name.find('\n') == std::string::npos && path.find('\n') == std::string::npos, "a line feed inside an entry");
    }
    return 0;
}
