#pragma once

// Building the client from its command line, after the launcher check:
// the data folder, the console and its vocabulary, the window, renderer and
// UI, the local game on "square", the game files, the default models, the
// sound output, the local player, the configs and the command line, the
// binds, the account thread, the query socket, the server lists and the
// demo listing, in that order. What touches the system comes in through
// ClientSystem, so tests build a whole client on fakes.
// Entry points: ClientSystem, system_client, start_client.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/loop_clock.hpp"
#include "platform/result.hpp"
#include "platform/sdl/audio_device.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

struct ClientSystem {
    LoopClock* clock = nullptr;
    std::function<Result<std::unique_ptr<ClientWindow>>()> create_window;
    std::function<Result<std::unique_ptr<ClientRenderer>>(ClientWindow&)> create_renderer;
    std::function<std::shared_ptr<AudioDevices>()> audio_devices;
    // Starts the "account" thread on the far ends of the two channels.
    std::function<Status(Channel<AccountReply> replies, Channel<AccountTask> requests)> start_account_thread;
    std::uint32_t process_id = 0;
    // Called as each step of start-up ends, with the step's name; for
    // measuring start-up, unset in the program.
    std::function<void(std::string_view step)> step_done;
};

// The program's own: SDL's window and audio, the GPU renderer, the detached
// "account" thread, the system clock given.
ClientSystem system_client(LoopClock& clock);

// The client ready for its first frame, or the fatal failure's text
// ("create the window: ...") after releasing what was made.
Result<std::unique_ptr<ClientApp>> start_client(ClientSystem& system, std::span<const std::string> arguments);

}  // namespace varlo
