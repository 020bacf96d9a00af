// Input messages as the server reads them; whatever it accepts must code
// back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "game/wire.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::optional<InputMessage> message = read_input_message({data, size});
    if (!message) return 0;
    fuzz::check(message->commands.size() <= max_accepted_commands, "more commands than the server accepts");
    const std::vector<uint8_t> written = write_input_message(*message);
    std::optional<InputMessage> again = read_input_message(written);
    fuzz::check(again.has_value(), "a written message that does not read back");
    fuzz::check(write_input_message(*again) == written, "a message that does not code back to its bytes");
    return 0;
}
