// Console text: the tokenizer, then a run of the command buffer over
// several frames, built-in commands (aliases, waits, cvars) included.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/command_buffer.hpp"
#include "common/config_files.hpp"
#include "common/cvar.hpp"
#include "common/tokenizer.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/scratch_folder.hpp"

using namespace varlo;
using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of({data, size});
    for (const CommandWords& words : tokenize_commands(text)) fuzz::check(!words.empty(), "a command without words");

    const Instant start = Instant{} + 1h;
    Console console(fuzz::scratch_folder() / "cfg", start);
    register_command(console, "+attack", "fire");
    register_command(console, "quit", "leave");
    register_cvar(console, "sensitivity", "2", "mouse speed");
    (void)submit_console_line(console, text, start);
    for (int frame = 1; frame <= 4; ++frame) (void)console_frame(console, start + frame * 700ms);
    fuzz::check(console.output_lines.size() <= output_ring_capacity, "the output ring outgrew its capacity");
    return 0;
}
