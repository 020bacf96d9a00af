// The client's demo work at the server's 250 snapshots per second: one
// snapshot taken by a running recording and the replay buffer together,
// saving a full 60-minute buffer, reading a 10-minute demo back record by
// record, and watching it: opening it, a seek to 9:59, and one 50 ms frame at
// x16.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version_tag.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/demo/playback.hpp"
#include "varlo/demo/demo_feed.hpp"
#include "varlo/demo/demo_reader.hpp"
#include "varlo/demo/demo_recording.hpp"
#include "varlo/demo/replay_buffer.hpp"

namespace varlo {
namespace {

constexpr std::uint64_t snapshot_step_us = 4000;  // 250 per second
const WallTime first_wall{std::chrono::seconds(1'740'924'187)};

Instant at_us(std::uint64_t us) { return Instant{} + std::chrono::microseconds(static_cast<std::int64_t>(us)); }

// A duel seen by one player: the player and the opponent running circles,
// two more players standing by.
Snapshot duel_snapshot(std::uint32_t seq) {
    const float t = static_cast<float>(seq) * 0.004f;
    Snapshot snapshot;
    snapshot.seq = seq;
    snapshot.time_us = std::uint64_t{seq} * snapshot_step_us;
    snapshot.health = 100;
    snapshot.opponent = 1;
    snapshot.player.origin = {300 * std::cos(t), 300 * std::sin(t), 24};
    snapshot.player.velocity = {-300 * std::sin(t), 300 * std::cos(t), 0};
    snapshot.player.on_ground = true;
    for (std::uint8_t slot = 1; slot <= 3; ++slot) {
        EntityState entity;
        entity.slot = slot;
        const bool moving = slot == 1;
        entity.origin = {moving ? -300 * std::cos(t) : 500.0f * slot, moving ? -300 * std::sin(t) : 0, 24};
        entity.yaw = moving ? std::fmod(t * 90, 360.0f) : 0;
        entity.firing = moving && seq % 50 < 25;
        entity.on_ground = true;
        snapshot.entities.push_back(entity);
        snapshot.items.push_back({.slot = slot, .health = 100, .accuracy = 35});
    }
    return snapshot;
}

UserCmd input_at(std::uint32_t seq) {
    UserCmd input;
    input.yaw = static_cast<float>(seq % 3600) * 0.1f;  // the view turns: a new input every snapshot
    input.forward = 127;
    return input;
}

DemoState buffering_state(const testing::TempFolder& temp, float minutes) {
    DemoState state = new_demo_state(at_us(0));
    state.demos_folder = temp / "demos";
    (void)demo_server_text(state, "map square", at_us(0));
    demo_connected(state, 0, 1, 0);
    set_replay_keep_length(state, replay_keep_length(1, minutes));
    return state;
}

void BM_RecordAndBufferOneSnapshot(benchmark::State& bench) {
    testing::TempFolder temp;
    DemoState state = buffering_state(temp, 5);
    (void)start_recording(state, "bench", at_us(0), first_wall);
    std::uint32_t seq = 1;
    for (auto _ : bench) {
        std::vector<std::string> lines = demo_snapshot(state, duel_snapshot(seq), input_at(seq),
                                                       at_us(std::uint64_t{seq} * snapshot_step_us), first_wall);
        benchmark::DoNotOptimize(lines);
        ++seq;
    }
    (void)finish_recording(state);
    std::error_code error;
    bench.counters["file_bytes_per_second"] =
        static_cast<double>(std::filesystem::file_size(state.demos_folder / "bench.vdemo", error)) /
        (static_cast<double>(seq) * 0.004);
}
BENCHMARK(BM_RecordAndBufferOneSnapshot);

void BM_SaveSixtyMinuteBuffer(benchmark::State& bench) {
    testing::TempFolder temp;
    DemoState state = buffering_state(temp, 60);
    const std::uint32_t snapshots = 60 * 60 * 250;
    for (std::uint32_t seq = 1; seq <= snapshots; ++seq) {
        buffer_snapshot(state, duel_snapshot(seq), input_at(seq), at_us(std::uint64_t{seq} * snapshot_step_us));
    }
    std::size_t buffer_bytes = 0;
    for (const ReplaySegment& segment : state.replay_segments) buffer_bytes += segment.records.size();

    WallTime wall = first_wall;
    for (auto _ : bench) {
        std::string saved = savereplay_command(state, true, wall);
        bench.PauseTiming();
        if (!saved.starts_with("replay saved: ")) bench.SkipWithError(saved.c_str());
        std::filesystem::remove(saved.substr(std::string_view("replay saved: ").size()));
        wall += std::chrono::seconds(1);
        bench.ResumeTiming();
    }
    bench.counters["buffer_bytes"] = static_cast<double>(buffer_bytes);
    bench.counters["segments"] = static_cast<double>(state.replay_segments.size());
}
BENCHMARK(BM_SaveSixtyMinuteBuffer)->Unit(benchmark::kMillisecond);

void BM_ReadTenMinuteDemo(benchmark::State& bench) {
    testing::TempFolder temp;
    DemoState state = buffering_state(temp, 0);
    (void)start_recording(state, "ten", at_us(0), first_wall);
    for (std::uint32_t seq = 1; seq <= 10 * 60 * 250; ++seq) {
        (void)demo_snapshot(state, duel_snapshot(seq), input_at(seq), at_us(std::uint64_t{seq} * snapshot_step_us),
                            first_wall);
    }
    (void)finish_recording(state);
    Result<DemoBytes> data = read_demo_bytes(temp / "demos" / "ten.vdemo");
    if (!data) {
        bench.SkipWithError(data.error().c_str());
        return;
    }
    std::size_t records = 0;
    for (auto _ : bench) {
        Result<DemoReader> reader = read_demo_header(*data);
        records = 0;
        while (true) {
            Result<std::optional<DemoRecord>> next = read_demo_record(*reader);
            if (!next || !*next) break;
            ++records;
        }
    }
    bench.counters["records"] = static_cast<double>(records);
    bench.counters["file_bytes"] = static_cast<double>((*data)->size());
}
BENCHMARK(BM_ReadTenMinuteDemo)->Unit(benchmark::kMillisecond);

// A 10-minute demo at 250 snapshots per second in the demos folder of a
// temporary HOME, made once for the playback figures.
struct TenMinuteDemo {
    testing::TempFolder home;
    testing::ScopedEnv env;

    TenMinuteDemo() {
        env.unset("LOCALAPPDATA");
        env.set("HOME", home.path().string());
        DemoState state = new_demo_state(at_us(0));
        (void)demo_server_text(state, "map square", at_us(0));
        demo_connected(state, 0, 1, 0);
        (void)start_recording(state, "ten", at_us(0), first_wall);
        for (std::uint32_t seq = 1; seq <= 10 * 60 * 250; ++seq) {
            (void)demo_snapshot(state, duel_snapshot(seq), input_at(seq),
                                at_us(std::uint64_t{seq} * snapshot_step_us), first_wall);
        }
        (void)finish_recording(state);
    }
};

const TenMinuteDemo& ten_minute_demo() {
    static const TenMinuteDemo demo;
    return demo;
}

void BM_OpenTenMinuteDemo(benchmark::State& bench) {
    (void)ten_minute_demo();
    std::uint64_t length_us = 0;
    for (auto _ : bench) {
        Result<Playback> playback = open_demo("ten", at_us(0), version_tag);
        if (!playback) {
            bench.SkipWithError(playback.error().c_str());
            return;
        }
        length_us = playback->length_us;
    }
    bench.counters["length_s"] = static_cast<double>(length_us) / 1e6;
}
BENCHMARK(BM_OpenTenMinuteDemo)->Unit(benchmark::kMillisecond);

void BM_SeekTenMinuteDemoToNineFiftyNine(benchmark::State& bench) {
    (void)ten_minute_demo();
    Result<Playback> playback = open_demo("ten", at_us(0), version_tag);
    if (!playback) {
        bench.SkipWithError(playback.error().c_str());
        return;
    }
    std::size_t delivered = 0;
    for (auto _ : bench) {
        seek_demo(*playback, 599'000'000);
        delivered = playback->event_queue.size();
    }
    bench.counters["events_delivered"] = static_cast<double>(delivered);
}
BENCHMARK(BM_SeekTenMinuteDemoToNineFiftyNine)->Unit(benchmark::kMillisecond);

// One frame of 50 ms at x16 in the middle of the demo: 200 snapshots due.
void BM_FiftyMillisecondFrameAtSixteen(benchmark::State& bench) {
    (void)ten_minute_demo();
    Result<Playback> playback = open_demo("ten", at_us(0), version_tag);
    if (!playback) {
        bench.SkipWithError(playback.error().c_str());
        return;
    }
    playback->speed = 16;
    std::size_t events = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        seek_demo(*playback, 300'000'000);
        (void)step_playback(*playback, at_us(0));
        bench.ResumeTiming();
        events = step_playback(*playback, at_us(50'000)).size();
    }
    bench.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_FiftyMillisecondFrameAtSixteen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varlo
