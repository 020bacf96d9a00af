#pragma once

// The "audio" thread: opens the default output device, reports once whether
// that worked, then keeps the device's queue filled from the shared Mixer
// until it is told to stop.
//
// Entry points: start_audio_output (starts the thread and waits for its
// report), start_sound_output (the same, printing the report or "no sound: {}"
// as a console line) and AudioOutput, the main thread's handle; dropping it
// stops the thread and waits for it.
//
// The device's own thread asks for each period and mixes it under the
// Mixer's lock as it asks (a sound played reaches the device within about
// two periods: 5.3 ms on the low-latency way, 20 ms on the standard one);
// the "audio" thread opens, reports, starts the device and then only
// watches, every 10 ms, for the stop flag or a lost device.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/mixer.hpp"
#include "common/channel.hpp"
#include "common/console.hpp"
#include "platform/result.hpp"
#include "platform/sdl/audio_device.hpp"

namespace varlo::audio {

// The output's shape as the thread reported it.
struct OutputFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint32_t period_frames = 0;
    uint32_t buffer_frames = 0;
    bool low_latency = false;
};

// The one message of the thread: success with its report text, or the error.
struct OutputOpened {
    std::string report;
    OutputFormat format;
};
using OutputStartReport = Result<OutputOpened>;

class AudioOutput {
public:
    AudioOutput(std::shared_ptr<SharedMixer> mixer, std::shared_ptr<std::atomic<bool>> stop_flag,
                std::thread thread, OutputOpened opened);
    AudioOutput(AudioOutput&&) noexcept = default;
    AudioOutput& operator=(AudioOutput&&) noexcept;
    ~AudioOutput();

    SharedMixer& mixer() const { return *mixer_; }
    const std::string& report() const { return opened_.report; }
    const OutputFormat& format() const { return opened_.format; }

    // Sets the stop flag and waits for the thread (it notices within 10 ms);
    // the device is closed with it. Done once; dropping the handle does it too.
    void stop();

private:
    std::shared_ptr<SharedMixer> mixer_;
    std::shared_ptr<std::atomic<bool>> stop_flag_;
    std::thread thread_;
    OutputOpened opened_;
};

// The thread body: open, report, start, watch until the stop flag is set.
// A device that stops ends it silently.
void audio_output_thread(Channel<OutputStartReport> report, std::shared_ptr<SharedMixer> mixer,
                         std::shared_ptr<std::atomic<bool>> stop_flag, std::shared_ptr<AudioDevices> devices);

// Starts the "audio" thread and waits without a time limit for its report.
// Failures: the thread's error ("no sound device" or the device's text), "the
// audio thread stopped" when it ended without a report, or the system's text
// when it could not start.
Result<AudioOutput> start_audio_output(std::shared_ptr<AudioDevices> devices, std::shared_ptr<SharedMixer> mixer);

// start_audio_output, with the report or "no sound: {}" printed to the console.
std::optional<AudioOutput> start_sound_output(Console& console, std::shared_ptr<AudioDevices> devices,
                                              std::shared_ptr<SharedMixer> mixer);

}  // namespace varlo::audio
