#include "audio/output.hpp"

#include <fmt/format.h>

#include <chrono>

#include "common/output.hpp"
#include "platform/loop_clock.hpp"
#include "platform/named_thread.hpp"

namespace varlo::audio {
namespace {

constexpr PlaybackRequest low_latency_request{48000, 2, 128, true};
constexpr PlaybackRequest standard_request{48000, 2, 480, false};
// How often the thread looks at the stop flag and the device's state: how
// late a stop or a lost device may be noticed.
constexpr std::chrono::milliseconds watch_interval{10};

// Only decides between the two ways; SDL converts every sample format to
// float itself, so this never reaches anyone.
[[maybe_unused]] constexpr const char* not_float_reason = "device format isn't 32-bit float";

struct OpenedStream {
    std::unique_ptr<PlaybackStream> stream;
    bool low_latency = false;
};

Result<OpenedStream> open_output(AudioDevices& devices, const PlaybackFill& fill) {
    if (auto low = devices.open_playback(low_latency_request, fill)) return OpenedStream{std::move(*low), true};
    auto standard = devices.open_playback(standard_request, fill);
    if (standard) return OpenedStream{std::move(*standard), false};
    if (devices.playback_device_count() == 0) return failure("no sound device");
    return failure(standard.error());
}

std::string report_text(const OutputFormat& format) {
    const float rate = static_cast<float>(format.rate == 0 ? 1 : format.rate);
    const float period_ms = static_cast<float>(format.period_frames) * 1000.0f / rate;
    const float buffer_ms = static_cast<float>(format.buffer_frames) * 1000.0f / rate;
    return fmt::format("sound: {} hz, {} channels, {} mode, period {:.1f} ms, buffer {:.1f} ms", format.rate,
                       format.channels, format.low_latency ? "low-latency" : "standard", period_ms, buffer_ms);
}

}  // namespace

AudioOutput::AudioOutput(std::shared_ptr<SharedMixer> mixer, std::shared_ptr<std::atomic<bool>> stop_flag,
                         std::thread thread, OutputOpened opened)
    : mixer_(std::move(mixer)), stop_flag_(std::move(stop_flag)), thread_(std::move(thread)),
      opened_(std::move(opened)) {}

AudioOutput& AudioOutput::operator=(AudioOutput&& other) noexcept {
    if (this != &other) {
        stop();
        mixer_ = std::move(other.mixer_);
        stop_flag_ = std::move(other.stop_flag_);
        thread_ = std::move(other.thread_);
        opened_ = std::move(other.opened_);
    }
    return *this;
}

AudioOutput::~AudioOutput() { stop(); }

void AudioOutput::stop() {
    if (stop_flag_) stop_flag_->store(true);
    if (thread_.joinable()) thread_.join();
}

void audio_output_thread(Channel<OutputStartReport> report, std::shared_ptr<SharedMixer> mixer,
                         std::shared_ptr<std::atomic<bool>> stop_flag, std::shared_ptr<AudioDevices> devices) {
    // The device's own thread mixes each period as it asks for it, so a busy
    // machine has one thread to wake in time, not two; the thread that fills
    // is asked once to run at the highest priority.
    PlaybackFill fill = [mixer, devices, raised = false](std::span<float> samples, uint16_t channels) mutable {
        if (!raised) (void)devices->raise_thread_priority();
        raised = true;
        std::lock_guard guard(mixer->lock());
        mix_chunk(mixer->locked(), samples, channels == 0 ? 1u : channels);
    };
    Result<OpenedStream> opened = open_output(*devices, std::move(fill));
    if (!opened) {
        (void)report.send(failure(opened.error()));
        return;
    }
    PlaybackStream& stream = *opened->stream;
    OutputFormat format;
    format.rate = stream.rate();
    format.channels = stream.channels();
    format.period_frames = opened->low_latency ? stream.period_frames() : standard_request.period_frames;
    if (format.period_frames == 0) format.period_frames = standard_request.period_frames;
    // The device layer holds two periods: the one playing and the next one
    // mixed.
    format.buffer_frames = 2 * format.period_frames;
    format.low_latency = opened->low_latency;
    {
        std::lock_guard guard(mixer->lock());
        reset_mixer_locked(mixer->locked(), format.rate);
    }
    (void)report.send(OutputOpened{report_text(format), format});
    stream.start();

    SystemLoopClock clock;
    while (!stop_flag->load()) {
        clock.sleep_for(watch_interval);
        if (stream.stopped()) return;
    }
}

Result<AudioOutput> start_audio_output(std::shared_ptr<AudioDevices> devices, std::shared_ptr<SharedMixer> mixer) {
    auto stop_flag = std::make_shared<std::atomic<bool>>(false);
    Channel<OutputStartReport> report;
    Result<std::thread> thread = start_named_thread("audio", [report, mixer, stop_flag, devices] {
        audio_output_thread(report, mixer, stop_flag, devices);
        report.close();
    });
    if (!thread) return failure(thread.error());
    std::optional<OutputStartReport> received = report.receive();
    if (!received || !*received) {
        // The thread ends by itself; nothing waits for it.
        thread->detach();
        if (!received) return failure("the audio thread stopped");
        return failure(received->error());
    }
    return AudioOutput(std::move(mixer), std::move(stop_flag), std::move(*thread), std::move(**received));
}

std::optional<AudioOutput> start_sound_output(Console& console, std::shared_ptr<AudioDevices> devices,
                                              std::shared_ptr<SharedMixer> mixer) {
    Result<AudioOutput> output = start_audio_output(std::move(devices), std::move(mixer));
    if (!output) {
        console_print(console, fmt::format("no sound: {}", output.error()));
        return std::nullopt;
    }
    console_print(console, output->report());
    return std::move(*output);
}

}  // namespace varlo::audio
