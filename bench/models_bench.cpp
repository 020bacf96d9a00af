// Reading every MD3 model of the free game data's two archives, as a client
// start-up or a model browser would: the files are read from the archives
// once, then each iteration parses all of them. Counters: files, refused
// (files the reader turned down) and vertex_frames (decoded vertices, all
// frames of all surfaces).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/game_files.hpp"
#include "model/md3.hpp"
#include "tests/support/test_data.hpp"

namespace {

std::vector<std::vector<std::uint8_t>> archived_models() {
    std::vector<std::vector<std::uint8_t>> models;
    for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
        const std::optional<std::filesystem::path> pk3 = varlo::testing::game_pk3(name);
        if (!pk3) return {};
        std::optional<varlo::ArchiveSource> archive = varlo::open_archive_source(*pk3);
        if (!archive) return {};
        for (const auto& [lower_name, entry] : archive->names) {
            if (!lower_name.ends_with(".md3")) continue;
            if (auto bytes = archive->archive.read_entry(entry.index)) models.push_back(std::move(*bytes));
        }
    }
    return models;
}

void parse_every_model(benchmark::State& state) {
    const std::vector<std::vector<std::uint8_t>> models = archived_models();
    if (models.empty()) {
        state.SkipWithError("the free game data is missing: set VARLO_TEST_DATA");
        return;
    }
    std::size_t refused = 0;
    std::size_t vertex_frames = 0;
    for (auto _ : state) {
        refused = 0;
        vertex_frames = 0;
        for (const std::vector<std::uint8_t>& bytes : models) {
            varlo::Result<varlo::Md3Model> model = varlo::parse_md3(bytes);
            if (!model) {
                ++refused;
                continue;
            }
            for (const varlo::Md3Surface& surface : model->surfaces) vertex_frames += surface.vertices.size();
            benchmark::DoNotOptimize(model);
        }
    }
    state.counters["files"] = static_cast<double>(models.size());
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["vertex_frames"] = static_cast<double>(vertex_frames);
}
BENCHMARK(parse_every_model)->Unit(benchmark::kMillisecond);

}  // namespace
