#pragma once

// The "microphone" thread: opens the default capture device for 48 kHz mono
// float samples (the device layer converts whatever the device delivers),
// reports once whether that worked, and every 5 ms sends what was captured
// since the last pass as one block over a channel.
//
// Entry points: begin_microphone (starts the thread; the MicrophoneStart it
// gives is polled for the outcome without waiting, so a frame loop never
// waits for a device to open), start_microphone (the same, waiting for the
// outcome) and Microphone, the main thread's handle: drain() takes the
// waiting blocks without blocking; dropping it stops the thread and waits
// for it (one 5 ms pass and one device read at most).
//
// Failure texts: "no microphone found" (the device does not open and none is
// listed), "can't open the microphone: {}" (the device layer's text), "the
// microphone thread stopped" (it ended before reporting), or the system's
// text when the thread cannot start.

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "platform/sdl/audio_device.hpp"

namespace varlo::audio {

using SampleBlock = std::vector<float>;

class Microphone {
public:
    Microphone(Channel<SampleBlock> blocks, std::shared_ptr<std::atomic<bool>> stop_flag, std::thread thread);
    Microphone(Microphone&&) noexcept = default;
    Microphone& operator=(Microphone&&) noexcept;
    ~Microphone();

    // Every block waiting, joined in capture order; empty when none waited.
    std::vector<float> drain();

private:
    void stop();

    Channel<SampleBlock> blocks_;
    std::shared_ptr<std::atomic<bool>> stop_flag_;
    std::thread thread_;
};

// The thread body. A device that stops, a failing device read or a main
// thread that has dropped its end ends it silently.
void microphone_thread(Channel<Status> status, Channel<SampleBlock> blocks, std::shared_ptr<std::atomic<bool>> stop_flag,
                       std::shared_ptr<AudioDevices> devices);

// The "microphone" thread while it opens the device.
class MicrophoneStart {
public:
    MicrophoneStart(Channel<Status> status, Channel<SampleBlock> blocks, std::shared_ptr<std::atomic<bool>> stop_flag,
                    std::thread thread);
    MicrophoneStart(MicrophoneStart&&) noexcept = default;
    MicrophoneStart& operator=(MicrophoneStart&&) noexcept;
    // Given up before the outcome: the thread is told to stop and ends by
    // itself once its open returns; nothing waits for it.
    ~MicrophoneStart();

    // None while the device is still opening; then, once, the Microphone or
    // the failure text. Never waits.
    std::optional<Result<Microphone>> poll();
    // Waits for the outcome.
    Result<Microphone> wait();

private:
    Result<Microphone> outcome(std::optional<Status> status);
    void abandon();

    Channel<Status> status_;
    Channel<SampleBlock> blocks_;
    std::shared_ptr<std::atomic<bool>> stop_flag_;
    std::thread thread_;
};

// Starts the thread; the failure is the system's text.
Result<MicrophoneStart> begin_microphone(std::shared_ptr<AudioDevices> devices);

// begin_microphone, then waits for the outcome.
Result<Microphone> start_microphone(std::shared_ptr<AudioDevices> devices);

}  // namespace varlo::audio
