// The costs of a version download: SHA-256 over a 500 MB archive piece by
// piece as it arrives, and a 500 MB release fetched from the local HTTPS
// backend over loopback and installed: the time from its last byte to
// "installed" (digest compared, archive read in place, programs written and
// synced, the folder moved in) and the install's peak resident memory above
// its start, which should stay within the archive plus its largest entry.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "common/sha256_digest.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-launcher/backend/download_job.hpp"

namespace varlo {
namespace {

constexpr std::size_t archive_size = 500'000'000;

// Bytes that no compressor shrinks, made quickly.
std::string noise(std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t state = seed | 1;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (int b = 0; b < 8; ++b) bytes[i + static_cast<std::size_t>(b)] = static_cast<char>(state >> (8 * b));
    }
    return bytes;
}

void BM_Sha256Of500MegabytesInPieces(benchmark::State& state) {
    const std::string bytes = noise(archive_size, 7);
    // curl hands a body on in pieces of at most 16 KiB.
    constexpr std::size_t piece = 16 * 1024;
    for (auto _ : state) {
        Sha256Digest digest;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            digest.add(std::string_view(bytes).substr(at, piece));
        benchmark::DoNotOptimize(digest.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Sha256Of500MegabytesInPieces)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident memory now and at its peak since the last reset, in bytes.
std::int64_t status_field(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == name) {
            std::int64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return -1;
}
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Install500MegabyteReleaseOverLoopback(benchmark::State& state) {
    // The client and the server as stored entries, the rest a filler the
    // install passes over: 500 MB in all.
    const std::size_t client = 300'000'000;
    const std::size_t server = 120'000'000;
    std::string archive = testing::pk3_bytes({testing::Pk3Entry("varlo", noise(client, 1), false),
                                              testing::Pk3Entry("varlo-ds", noise(server, 2), false),
                                              testing::Pk3Entry("assets.bin", noise(archive_size - client - server - 400, 3), false)});
    const std::size_t archive_bytes = archive.size();
    test::SecureBackend backend;
    const std::string digest = backend.publish_release("0.0.5", std::move(archive));
    const Release release{"0.0.5", archive_bytes, digest};
    double after_last_byte = 0;
    std::int64_t growth = 0;
    for (auto _ : state) {
        testing::TempFolder launcher;
        HttpAgent agent(test::test_ca_file());
        reset_peak_memory();
        const std::int64_t start = status_field("VmRSS:");
        Result<FetchedArchive> fetched = fetch_release_archive(agent, backend.base(), release.version, download_limits);
        if (!fetched) {
            state.SkipWithError(fetched.error().c_str());
            return;
        }
        const auto last_byte = std::chrono::steady_clock::now();
        DownloadResult result = install_release_archive(*fetched, release, launcher.path());
        after_last_byte = std::chrono::duration<double>(std::chrono::steady_clock::now() - last_byte).count();
        growth = status_field("VmHWM:") - start;
        if (!std::holds_alternative<DownloadResult::Installed>(result.value)) {
            state.SkipWithError(std::get<DownloadResult::Failed>(result.value).text.c_str());
            return;
        }
    }
    state.counters["last_byte_to_installed_s"] = after_last_byte;
    state.counters["peak_growth_MB"] = static_cast<double>(growth) / 1e6;
    state.counters["archive_plus_largest_MB"] = static_cast<double>(archive_bytes + client) / 1e6;
}
BENCHMARK(BM_Install500MegabyteReleaseOverLoopback)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace varlo
