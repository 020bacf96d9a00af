#include "audio/output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "common/output.hpp"
#include "platform/loop_clock.hpp"
#include "platform/named_thread.hpp"

namespace varlo::audio {
namespace {

constexpr PlaybackRequest low_latency_request{48000, 2, 128, true};
constexpr PlaybackRequest standard_request{48000, 2, 480, false};
// The longest sleep between passes: how late a stop may be noticed.
constexpr std::chrono::milliseconds longest_wait{100};

// Only decides between the two ways; SDL converts every sample format to
// float itself, so this never reaches anyone.
[[maybe_unused]] constexpr const char* not_float_reason = "device format isn't 32-bit float";

struct OpenedStream {
    std::unique_ptr<PlaybackStream> stream;
    bool low_latency = false;
};

Result<OpenedStream> open_output(AudioDevices& devices) {
    if (auto low = devices.open_playback(low_latency_request)) return OpenedStream{std::move(*low), true};
    auto standard = devices.open_playback(standard_request);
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
    Result<OpenedStream> opened = open_output(*devices);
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
    // Queue mode has no device buffer of its own: two periods of queued
    // samples stand in for it.
    format.buffer_frames = 2 * format.period_frames;
    format.low_latency = opened->low_latency;
    const uint32_t channels = format.channels == 0 ? 1 : format.channels;
    {
        std::lock_guard guard(mixer->lock());
        reset_mixer_locked(mixer->locked(), format.rate);
    }
    (void)report.send(OutputOpened{report_text(format), format});
    (void)devices->raise_thread_priority();

    // The thread's own block, sized once for a whole buffer.
    std::vector<float> block(static_cast<std::size_t>(format.buffer_frames) * channels, 0.0f);
    if (!stream.queue(block)) return;
    stream.start();

    SystemLoopClock clock;
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(format.period_frames) * 1'000'000'000 /
                                                 (format.rate == 0 ? 1 : format.rate));
    const std::chrono::nanoseconds wait = std::min<std::chrono::nanoseconds>(period, longest_wait);
    while (!stop_flag->load()) {
        clock.sleep_for(wait);
        if (stream.stopped()) return;
        const uint32_t padding = stream.queued_frames();
        if (padding >= format.buffer_frames) continue;
        const std::size_t free_samples = static_cast<std::size_t>(format.buffer_frames - padding) * channels;
        const std::span<float> chunk(block.data(), free_samples);
        {
            std::lock_guard guard(mixer->lock());
            mix_chunk(mixer->locked(), chunk, channels);
        }
        if (!stream.queue(chunk)) return;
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
