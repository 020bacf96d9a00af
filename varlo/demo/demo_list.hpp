#pragma once

// The replay viewer's list of demo files: every demo of the data folder's
// `demos` folder, then of its `serverdemos` folder, with the version its
// header names, its size and last-write time, newest first; and the times
// in the unit the list keeps them (100 ns since 1601).
// Entry points: DemoListEntry, DemoListing, list_demos,
// read_demo_list_entry, demo_name_of_file, file_time_of.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo {

struct DemoListEntry {
    std::string name;          // the file name without ".vdemo"
    std::string version;       // of the header; empty when it does not read
    std::uint64_t size = 0;    // bytes
    std::uint64_t modified = 0;  // last write, in 100 ns since 1601
    bool server_demo = false;  // in `serverdemos`
    friend bool operator==(const DemoListEntry&, const DemoListEntry&) = default;
};

// The demo name of a file name: what comes before ".vdemo" (exact case)
// when that is at least one character and valid UTF-8.
std::optional<std::string> demo_name_of_file(std::string_view file_name);

// The entry of one folder entry of `folder` ("demos" or "serverdemos"), or
// none when it is not a demo file.
std::optional<DemoListEntry> read_demo_list_entry(const std::filesystem::directory_entry& entry,
                                                  std::string_view folder);

// Both folders' demos (a missing folder gives none), newest first; equal
// times keep the folders' order.
std::vector<DemoListEntry> list_demos();

// The replay viewer's listing of both demo folders, newest first, as last
// read.
struct DemoListing {
    std::vector<DemoListEntry> demos;
};

// A wall-clock or file time in 100 ns since 1601 (0 before then).
std::uint64_t file_time_of(std::chrono::system_clock::time_point time);

}  // namespace varlo
