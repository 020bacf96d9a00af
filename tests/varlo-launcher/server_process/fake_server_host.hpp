#pragma once

// The window's side of the server process as the tests play it: a program
// path they choose, a settings write that copies a text of theirs into a
// file (or fails as they say), a count of the reveal restarts, and the one
// secret setting.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.hpp"
#include "varlo-launcher/server_process/server_process.hpp"

namespace varlo::testing {

class FakeServerHost : public ServerProcessHost {
public:
    std::optional<std::filesystem::path> server_program() override { return program; }

    Status write_server_settings() override {
        ++writes;
        if (write_error) return failure(*write_error);
        if (!settings_file.empty()) write_file(settings_file, settings);
        return {};
    }

    void server_state_changed(Instant) override { ++state_changes; }

    bool is_secret_setting(std::string_view name) const override { return name == "sv_rankedkey"; }

    std::optional<std::filesystem::path> program;
    std::filesystem::path settings_file;
    std::string settings;
    std::optional<std::string> write_error;
    int writes = 0;
    int state_changes = 0;
};

}  // namespace varlo::testing
