// The library on the UI thread: list_entry_files for a sound entry over a
// pk3 index of 50,000 names and 2,000 files on disk (it runs in the frame
// of a click; target 15 ms), one library frame with a 50,000-name listing
// and a filter typed (target 1 ms of CPU), and load_pick_preview of a sky
// whose six faces are 512 x 512 (the click's frame; its time is reported),
// all on a headless toolkit at 1280 x 720.
#include <benchmark/benchmark.h>

#include <stb/stb_image_write.h>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/library/library_preview.hpp"
#include "varlo/library/library_screen.hpp"
#include "varlo/main/app/client_cvars.hpp"

namespace {

using namespace varlo;

constexpr std::size_t sound_entry = 11;
constexpr std::size_t sky_entry = 2;

struct SoundFolders {
    testing::TempFolder temp;
    std::filesystem::path data = temp / "data";
    GameFiles files;

    SoundFolders() {
        for (int i = 0; i < 2000; ++i) {
            testing::write_file(data / fmt::format("sound/mine/folder{:02}/file{:04}.wav", i % 40, i), "");
        }
        std::vector<testing::Pk3Entry> entries;
        for (int i = 0; i < 50000; ++i) {
            // Most of a package lies outside "sound/"; a fifth lies in it.
            const char* root = i % 5 == 0 ? "sound/pak" : "textures/pak";
            entries.emplace_back(fmt::format("{}/group{:03}/name{:05}.wav", root, i % 500, i), "", false);
        }
        testing::write_pk3(temp / "pak0.pk3", entries);
        files.sources.emplace_back(FolderSource{data});
        files.sources.emplace_back(std::move(*open_archive_source(temp / "pak0.pk3")));
    }
};

void BM_ListSoundEntryFiles(benchmark::State& state) {
    SoundFolders folders;
    const LibraryEntry entry = library_entries()[sound_entry];
    for (auto _ : state) benchmark::DoNotOptimize(list_entry_files(entry, folders.files, folders.data));
    state.counters["names"] =
        static_cast<double>(list_entry_files(entry, folders.files, folders.data).size());
}
BENCHMARK(BM_ListSoundEntryFiles)->Unit(benchmark::kMillisecond);

// Argument 0: the typed filter stays; 1: a letter typed in every frame
// ("n" to "name12", then again), each frame searching what the last kept,
// but the list whole when it starts again; 2: a filter unlike the last in
// every frame, so the whole list is searched each time.
void BM_LibraryFrameOverFiftyThousandNames(benchmark::State& state) {
    testing::TempFolder temp;
    Console console{temp.path()};
    ClientCvars cvars;
    for (ClientCvarBlock block : {ClientCvarBlock::after_weapprev, ClientCvarBlock::after_savefight,
                                  ClientCvarBlock::after_specview, ClientCvarBlock::after_held_actions}) {
        register_client_cvar_block(console, cvars, block);
    }
    GameFiles none;
    LibraryState library;
    library.selected = sound_entry;
    std::vector<LibraryFile> names;
    for (int i = 0; i < 50000; ++i) names.push_back({fmt::format("sound/pak/group{:03}/name{:05}.wav", i % 500, i), false});
    library.listing = LibraryListing{sound_entry, std::move(names), {}, {}};
    library.filter = "name1";
    ui::UiContext context = ui::UiContext::create();
    const auto frame = [&] {
        context.begin_frame({}, 1280, 720, 1.0f, 0.016f);
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        benchmark::DoNotOptimize(library_tab(context, library, console, none, temp.path()));
        ImGui::End();
        benchmark::DoNotOptimize(context.end_frame());
    };
    frame();
    const std::array<std::string, 6> typing{"n", "na", "nam", "name", "name1", "name12"};
    const std::array<std::string, 2> unlike{"name1", "group1"};
    std::size_t typed = 0;
    for (auto _ : state) {
        ++typed;
        if (state.range(0) == 1) library.filter = typing[typed % typing.size()];
        if (state.range(0) == 2) library.filter = unlike[typed % unlike.size()];
        frame();
    }
}
BENCHMARK(BM_LibraryFrameOverFiftyThousandNames)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void BM_LoadSkyOfSixFaces(benchmark::State& state) {
    testing::TempFolder temp;
    const std::filesystem::path data = temp / "data";
    std::vector<std::uint8_t> pixels(512 * 512 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    for (const char* face : {"rt", "bk", "lf", "ft", "up", "dn"}) {
        const std::string path = (data / fmt::format("textures/skies/dusk_{}.png", face)).string();
        std::filesystem::create_directories(data / "textures/skies");
        stbi_write_png(path.c_str(), 512, 512, 3, pixels.data(), 512 * 3);
    }
    GameFiles files;
    files.sources.emplace_back(FolderSource{data});
    const LibraryEntry entry = library_entries()[sky_entry];
    ui::UiContext context = ui::UiContext::create();
    for (auto _ : state) {
        context.begin_frame({}, 1280, 720, 1.0f, 0.016f);
        benchmark::DoNotOptimize(load_pick_preview(entry, "skies/dusk", files, data, context));
        benchmark::DoNotOptimize(context.end_frame());
    }
}
BENCHMARK(BM_LoadSkyOfSixFaces)->Unit(benchmark::kMillisecond);

}  // namespace
