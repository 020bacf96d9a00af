// Opening a web page: the desktop's opener found through PATH (a stand-in
// script here, which records what it was given), the address passed as one
// argument that no shell reads, the opener left running, and its end
// collected so that no zombie stays.

#include "platform/web_page.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using varlo::testing::file_text;
using namespace std::chrono_literals;

constexpr auto patience = 30s;

// A stand-in xdg-open that waits for the file "go" beside it, then writes
// its arguments one per line to "arguments" (after their count), and what
// its standard input is to "input".
void write_stand_in(const std::filesystem::path& folder) {
    const std::filesystem::path script = folder / "xdg-open";
    testing::write_file(script,
                        "#!/bin/sh\n"
                        "dir=$(dirname \"$0\")\n"
                        "readlink /proc/$$/fd/0 > \"$dir/input\"\n"
                        "n=0\n"
                        "while [ ! -e \"$dir/go\" ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n"
                        "printf '%s\\n' \"$#\" \"$@\" > \"$dir/arguments.part\"\n"
                        "mv \"$dir/arguments.part\" \"$dir/arguments\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

// The process's state letter from /proc ('Z' for a zombie); none once the
// process is gone entirely.
std::optional<char> process_state(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return std::nullopt;
    return line[name_end + 2];
}

template <typename Done>
bool wait_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(WebPage, StartsTheOpenerWithTheAddressAsItsOneArgumentAndReapsIt) {
    testing::TempFolder folder;
    write_stand_in(folder.path());
    testing::ScopedEnv env;
    env.set("PATH", folder.path().string() + ":/usr/bin:/bin");

    // Words a shell would split, expand or run.
    const std::string address = "https://a.example/p q?x=1&y=$(touch pwned);`touch pwned` *";
    Result<std::uint32_t> opened = open_web_page(address);
    ASSERT_TRUE(opened.has_value()) << opened.error();

    // Not waited for: the opener still runs, held by the missing "go".
    const std::optional<char> running = process_state(*opened);
    ASSERT_TRUE(running.has_value());
    EXPECT_NE(*running, 'Z');

    testing::write_file(folder / "go", "");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(folder / "arguments"); }));
    EXPECT_EQ(file_text(folder / "arguments"), "1\n" + address + "\n");
    EXPECT_EQ(file_text(folder / "input"), "/dev/null\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));

    // Once it ended, nothing of it stays: no zombie in the process list.
    EXPECT_TRUE(wait_until([&] { return !process_state(*opened).has_value(); }))
        << "the opener's process stays as " << process_state(*opened).value_or('?');
}

TEST(WebPage, AMissingOpenerIsTheSystemsText) {
    testing::TempFolder empty;
    testing::ScopedEnv env;
    env.set("PATH", empty.path().string());
    Result<std::uint32_t> opened = open_web_page("https://a.example/");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "No such file or directory");
}

}  // namespace
}  // namespace varlo
