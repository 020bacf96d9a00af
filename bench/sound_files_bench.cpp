// Decoding every WAV and Ogg Vorbis file of the free game data (227 files in
// pak0.pk3 and pak6-patch088.pk3); the bytes are read from the archives once,
// outside the timing. Target: 2 s for all of them.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/sound_file.hpp"
#include "common/game_files.hpp"
#include "tests/support/test_data.hpp"

using namespace varlo;

namespace {

std::vector<std::vector<uint8_t>> sound_file_bytes() {
    std::vector<std::vector<uint8_t>> all;
    for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
        const auto path = testing::game_pk3(name);
        if (!path) continue;
        std::optional<ArchiveSource> source = open_archive_source(*path);
        if (!source) continue;
        std::vector<std::string> names;
        for (const auto& [lower, entry] : source->names) {
            if (lower.ends_with(".wav") || lower.ends_with(".ogg")) names.push_back(lower);
        }
        GameFiles files;
        files.sources.emplace_back(std::move(*source));
        for (const std::string& entry : names) {
            if (auto bytes = read_game_file(files, entry)) all.push_back(std::move(*bytes));
        }
    }
    return all;
}

void decode_all_sounds(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> files = sound_file_bytes();
    if (files.empty()) {
        state.SkipWithError("the free game data is missing (VARLO_TEST_DATA)");
        return;
    }
    for (auto _ : state) {
        std::size_t samples = 0;
        for (const auto& bytes : files) {
            if (auto sound = audio::decode_sound(bytes)) samples += sound->samples.size();
        }
        benchmark::DoNotOptimize(samples);
    }
    state.counters["files"] = static_cast<double>(files.size());
}

}  // namespace

BENCHMARK(decode_all_sounds)->Unit(benchmark::kMillisecond)->Iterations(3);
