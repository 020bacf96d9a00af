/*
 * Connects a client to fakes whose state lives in the harness, so a test can script failures
 * before start-up and read the results afterwards. start() builds a ClientSystem and passes it to
 * start_client, and started() turns an error into a test failure. The lambdas capture this, so the
 * harness must outlive the system and any fakes made from it.
 */
#include "tests/varlo/harness/client_harness.hpp"

#include <gtest/gtest.h>

namespace varlo::testing {

ClientHarness::ClientHarness() {
    environment.set("HOME", home.path().string());
    environment.unset("LOCALAPPDATA");
    // begin_frame advances this same clock, so simulated frame work shows up in the time the
    // client reads.
    display.clock = &clock;
}

ClientSystem ClientHarness::system() {
    ClientSystem system;
    system.clock = &clock;
    system.create_window = [this]() -> Result<std::unique_ptr<ClientWindow>> {
        // Looked up when the factory runs, so an entry added after system() but before the window
        // is created still counts.
        if (auto failing = display.failures.find("window"); failing != display.failures.end()) {
            return failure(failing->second);
        }
        return std::make_unique<FakeWindow>(display);
    };
    system.create_renderer = [this](ClientWindow&) -> Result<std::unique_ptr<ClientRenderer>> {
        if (auto failing = display.failures.find("renderer"); failing != display.failures.end()) {
            return failure(failing->second);
        }
        return std::make_unique<FakeRenderer>(display);
    };
    system.audio_devices = [this] { return std::make_shared<FakeAudioDevices>(audio); };
    system.start_account_thread = [this](Channel<AccountReply> replies, Channel<AccountTask> requests) -> Status {
        // No thread starts: the test answers requests itself through these ends.
        account_requests = std::move(requests);
        account_replies = std::move(replies);
        return {};
    };
    system.process_id = process_id;
    return system;
}

Result<std::unique_ptr<ClientApp>> ClientHarness::start(const std::vector<std::string>& arguments) {
    ClientSystem made = system();
    return start_client(made, arguments);
}

std::unique_ptr<ClientApp> ClientHarness::started(const std::vector<std::string>& arguments) {
    Result<std::unique_ptr<ClientApp>> app = start(arguments);
    if (!app) {
        // ADD_FAILURE does not stop the test, so callers can receive null.
        ADD_FAILURE() << "start-up failed: " << app.error();
        return nullptr;
    }
    return std::move(*app);
}

void ClientHarness::write_data_file(const std::filesystem::path& relative, std::string_view text) const {
    write_file(data_folder() / relative, text);
}

Playback playback_named(std::string_view name) {
    Playback playback;
    playback.name = std::string(name);
    return playback;
}

std::vector<std::string> console_lines(const ClientApp& app) {
    return {app.console.output_lines.begin(), app.console.output_lines.end()};
}

}  // namespace varlo::testing
