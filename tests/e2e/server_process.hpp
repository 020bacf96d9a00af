#pragma once

// varlo-ds started as a process by the test, in a temporary home, on a port
// the system picks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {

class DedicatedServerProcess : public ::testing::Test {
protected:
    // The server with these arguments after a port the system picks and no
    // master server, so that no test talks to the real backend.
    ProgramProcess& start(std::vector<std::string> arguments = {}) {
        std::vector<std::string> all{"+set", "net_port", "0", "+set sv_master \"\""};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run(all);
    }

    // The program with exactly these arguments.
    ProgramProcess& run(const std::vector<std::string>& arguments) {
        processes.push_back(std::make_unique<ProgramProcess>(VARLO_DS_PROGRAM, home.path(), arguments));
        return *processes.back();
    }

    // The port of a started server, from its "listening" line.
    static std::uint16_t listening_port(ProgramProcess& server) {
        std::optional<std::string> line = server.line_starting("listening on udp port ");
        if (!line) {
            ADD_FAILURE() << "no listening line";
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoul(line->substr(std::string_view("listening on udp port ").size())));
    }

    static void expect_exit(ProgramProcess& process, int status) {
        std::optional<ProcessEnd> end = process.wait();
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_EQ(end->exit_status, status);
    }

    testing::TempFolder home;
    std::vector<std::unique_ptr<ProgramProcess>> processes;
};

}  // namespace varlo::test
