#pragma once

// A whole client built in-process on fakes: a temporary HOME (so the data
// folder is the test's), the fake clock, window, renderer, audio devices,
// client play and an account thread that is only the test's end of its two
// channels. start() runs the program's own start-up on them; the fakes'
// logs stay readable while the client owns the fakes.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/audio/fake_audio_devices.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/harness/fake_client_parts.hpp"
#include "varlo/demo/playback.hpp"
#include "varlo/main/client_startup.hpp"

namespace varlo::testing {

class ClientHarness {
public:
    ClientHarness();

    // The system the client starts on; "window" or "renderer" in
    // display.failures makes that creation fail with the text.
    ClientSystem system();

    Result<std::unique_ptr<ClientApp>> start(const std::vector<std::string>& arguments = {});

    // Starts and expects success.
    std::unique_ptr<ClientApp> started(const std::vector<std::string>& arguments = {});

    std::filesystem::path data_folder() const { return home / ".varlo"; }

    // Writes a file under the data folder.
    void write_data_file(const std::filesystem::path& relative, std::string_view text) const;

    TempFolder home;
    ScopedEnv environment;
    FakeClock clock;
    FakeDisplayLog display;
    std::shared_ptr<FakeAudioState> audio = std::make_shared<FakeAudioState>();
    // The account thread's ends, once start-up made them.
    std::optional<Channel<AccountTask>> account_requests;
    std::optional<Channel<AccountReply>> account_replies;
    std::uint32_t process_id = 4242;
};

// A demo being watched that holds no records: the view's source for tests
// that need only the demo situation.
Playback playback_named(std::string_view name);

// Every console line printed so far, oldest first.
std::vector<std::string> console_lines(const ClientApp& app);

}  // namespace varlo::testing
