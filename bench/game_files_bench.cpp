#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/game_files.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using varlo::testing::Pk3Entry;

// A data folder with a player's usual sub-folders and one archive of 2000
// small textures, as a map load sees them.
struct Install {
    Install() {
        for (const char* folder : {"cfg", "demos", "textures", "models/players", "sound", "Maps"}) {
            varlo::testing::write_file(temp / "data" / folder / "file.txt", "x");
        }
        std::vector<Pk3Entry> entries;
        for (int i = 0; i < 2000; ++i) entries.emplace_back("textures/base/Wall" + std::to_string(i) + ".TGA", "tga", false);
        varlo::testing::write_pk3(temp / "classic" / "baseq3" / "pak0.pk3", entries);
        files = varlo::build_game_files(temp / "data", temp / "classic");
    }
    varlo::testing::TempFolder temp;
    varlo::GameFiles files;
};

// The data folder misses (with its any-case search) and the archive gives the file.
void read_archived_file(benchmark::State& state) {
    Install install;
    for (auto _ : state) benchmark::DoNotOptimize(varlo::read_game_file(install.files, "textures/base/wall1234.tga"));
}
BENCHMARK(read_archived_file);

// Neither source has the file.
void read_missing_file(benchmark::State& state) {
    Install install;
    for (auto _ : state) benchmark::DoNotOptimize(varlo::read_game_file(install.files, "textures/base/none.tga"));
}
BENCHMARK(read_missing_file);

}  // namespace
