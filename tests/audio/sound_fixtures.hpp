#pragma once

// Small sound files for the tests: WAV bytes written here sample by sample,
// and files made by sox (Ogg Vorbis, µ-law and 64-bit float WAV).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/audio/probe_run.hpp"

namespace varlo::testing {

inline void put_le(std::string& out, uint64_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) out += static_cast<char>((value >> (8 * index)) & 0xff);
}

// A PCM WAV (format 1) whose samples are given as raw integers of `bits`
// bits (unsigned for 8 bits, as WAV stores them), interleaved.
inline std::string pcm_wav(int bits, int channels, uint32_t rate, const std::vector<int64_t>& samples) {
    const int bytes = bits / 8;
    std::string data;
    for (int64_t sample : samples) put_le(data, static_cast<uint64_t>(sample), bytes);
    std::string out = "RIFF";
    put_le(out, 36 + data.size(), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, static_cast<uint64_t>(channels), 2);
    put_le(out, rate, 4);
    put_le(out, static_cast<uint64_t>(rate) * static_cast<uint64_t>(channels * bytes), 4);
    put_le(out, static_cast<uint64_t>(channels * bytes), 2);
    put_le(out, static_cast<uint64_t>(bits), 2);
    out += "data";
    put_le(out, data.size(), 4);
    return out + data;
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs sox: the input and output format options, the output file, then the
// effects; returns the file's bytes.
inline std::string sox_file(const std::filesystem::path& output, const std::string& formats, const std::string& effects) {
    const std::string command = "sox " + formats + " " + shell_quoted(output.string()) + " " + effects + " 2>&1";
    (void)run_command(command);
    return read_bytes(output);
}

inline std::vector<uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace varlo::testing
