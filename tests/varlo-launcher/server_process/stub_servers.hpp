#pragma once

// Stand-ins for the dedicated server as shell scripts, and the frames of a
// window driving a ServerProcess over them on the real clock (optionally
// set ahead, so that a test reaches the 5 s kill without waiting for it).

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/standard_output.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo-launcher/server_process/fake_server_host.hpp"
#include "varlo-launcher/server_process/server_process.hpp"

namespace varlo::testing {

// Answers as the dedicated server does: it says how it was started, echoes
// each line, answers status with a header and one client, ends on quit.
inline constexpr std::string_view answering_server = R"sh(#!/bin/sh
echo "args: $*"
echo "cwd: $(pwd)"
echo "group: $(ps -o pgid= -p $$ | tr -d ' ') pid: $$"
echo "settings: $(cat "$SETTINGS" 2>/dev/null)"
echo "to standard error" >&2
while IFS= read -r line; do
  echo "] $line"
  case "$line" in
    status) echo "map square | tickrate 60"; echo "  client 0: ann (not signed in)  ping 12  ";;
    quit) echo "bye"; exit 0;;
  esac
done
)sh";

class StubServerTest : public ::testing::Test {
protected:
    StubServerTest() {
        ignore_write_signals();
        host.settings_file = root / "settings.cfg";
        host.program = root / "versions" / "1.0" / "varlo-ds";
    }
    ~StubServerTest() override { close_server_process(process); }

    // The stub's script, with $SETTINGS naming the file the host writes.
    void write_server(std::string_view script) {
        std::string text(script);
        text.insert(text.find('\n') + 1, "SETTINGS='" + host.settings_file.string() + "'\n");
        write_file(*host.program, text);
        std::filesystem::permissions(*host.program, std::filesystem::perms(0755));
    }

    // Frames until `done` holds (whether it did before the limit).
    template <typename Done>
    bool frames_until(Done done, std::chrono::nanoseconds ahead = {}) {
        return test::wait_until([&] {
            update_server_process(process, host, Clock::now() + ahead);
            return done();
        });
    }

    bool logged(std::string_view line) const {
        for (const std::string& entry : process.log)
            if (entry == line) return true;
        return false;
    }
    std::vector<std::string> log() const { return {process.log.begin(), process.log.end()}; }
    bool stopped() const { return !process.child.has_value(); }

    TempFolder root;
    FakeServerHost host;
    ServerProcess process;
};

}  // namespace varlo::testing
