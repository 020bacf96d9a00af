// The server's "pmove" text as a client reads it; an accepted text must
// format and read back to the same record.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "game/move_params.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::optional<MoveParams> params = parse_move_params(fuzz::text_of({data, size}));
    if (!params) return 0;
    const std::string text = format_move_params(*params);
    std::optional<MoveParams> again = parse_move_params(text);
    fuzz::check(again.has_value(), "a formatted pmove text that does not read back");
    fuzz::check(format_move_params(*again) == text, "a pmove text that does not format back");
    return 0;
}
