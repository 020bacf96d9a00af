// Config files: the bytes as a .cfg file in the cfg folder, executed the way
// the programs do it (checked as UTF-8, tokenized, put at the front of the
// buffer and run), and then left to the file watcher for a few frames.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "common/command_buffer.hpp"
#include "common/config_files.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/scratch_folder.hpp"

using namespace varlo;
using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path cfg = fuzz::scratch_folder() / "cfg";
    std::filesystem::create_directories(cfg);
    {
        std::ofstream out(cfg / "fuzz.cfg", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) fuzz::broken("writing the config");
    }
    const Instant start = Instant{} + 1h;
    Console console(cfg, start);
    register_command(console, "quit", "leave");
    (void)exec_config_now(console, "fuzz", start);
    for (int frame = 1; frame <= 3; ++frame) (void)console_frame(console, start + frame * 300ms);
    return 0;
}
