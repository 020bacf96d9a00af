#pragma once

// The clocks and read-back helpers of the recording and replay suites: a
// steady instant moved by hand, a fixed wall time in UTC, and demo files
// read back through the client's own reader.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"
#include "tests/support/time_zone.hpp"
#include "varlo/demo/demo_reader.hpp"
#include "varlo/demo/demo_state.hpp"

namespace varlo::test {

// 2025-03-02 14:03:07 UTC.
inline const WallTime march_second{std::chrono::seconds(1'740'924'187)};

inline Instant at_us(std::uint64_t us) {
    return Instant{} + std::chrono::hours(1) + std::chrono::microseconds(static_cast<std::int64_t>(us));
}

// Every record of a demo file, failing the test at the first error.
inline std::vector<DemoRecord> read_back(const std::filesystem::path& path) {
    std::vector<DemoRecord> records;
    Result<DemoBytes> data = read_demo_bytes(path);
    EXPECT_TRUE(data) << path << ": " << data.error();
    if (!data) return records;
    Result<DemoReader> reader = read_demo_header(*data);
    EXPECT_TRUE(reader) << path << ": " << reader.error();
    if (!reader) return records;
    for (;;) {
        Result<std::optional<DemoRecord>> next = read_demo_record(*reader);
        EXPECT_TRUE(next) << path << ": " << next.error();
        if (!next || !*next) return records;
        records.push_back(std::move(**next));
    }
}

inline std::vector<std::string> texts_of(const std::vector<DemoRecord>& records) {
    std::vector<std::string> texts;
    for (const DemoRecord& record : records) {
        if (const auto* text = std::get_if<std::string>(&record.content)) texts.push_back(*text);
    }
    return texts;
}

inline std::vector<std::uint32_t> seqs_of(const std::vector<DemoRecord>& records) {
    std::vector<std::uint32_t> seqs;
    for (const DemoRecord& record : records) {
        if (const auto* snapshot = std::get_if<Snapshot>(&record.content)) seqs.push_back(snapshot->seq);
    }
    return seqs;
}

// A demo state whose demos folder is a fresh temporary one, in UTC.
struct DemoStateFixture : ::testing::Test {
    InZone utc{"UTC"};
    testing::TempFolder temp;
    DemoState state = new_demo_state(at_us(0));

    DemoStateFixture() { state.demos_folder = temp / "demos"; }

    std::filesystem::path demo(const std::string& stem) const { return state.demos_folder / (stem + ".vdemo"); }
};

}  // namespace varlo::test
