#pragma once

// A scripted stand-in for the audio devices: it can refuse the low-latency
// way, have no device at all, lose its device, hang (stop playing what is
// queued) and deliver captured samples or silent packets as the test says.
// Everything played is kept for the test to read.

#include <pthread.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/audio_device.hpp"

namespace varlo::testing {

struct FakeAudioState {
    // Set up before the thread opens.
    bool refuse_low_latency = false;
    bool refuse_standard = false;
    bool refuse_capture = false;
    int playback_devices = 1;
    int capture_devices = 1;
    std::string refusal_text = "device refused";
    std::optional<uint32_t> low_latency_rate;      // what the device offers in place of the request
    std::optional<uint16_t> low_latency_channels;

    // Changed while running.
    std::atomic<bool> lost{false};
    std::atomic<bool> hung{false};
    std::atomic<int> padding_reads{0};

    std::mutex mutex;  // guards what follows
    std::vector<float> played;
    std::vector<PlaybackRequest> playback_requests;
    std::string opening_thread_name;
    int priority_requests = 0;
    int open_streams = 0;
    std::deque<CapturePacket> capture_packets;  // delivered in order
    bool captured_started = false;

    std::size_t played_count() {
        std::lock_guard guard(mutex);
        return played.size();
    }
    int streams() {
        std::lock_guard guard(mutex);
        return open_streams;
    }
};

inline std::string current_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

class FakePlaybackStream final : public PlaybackStream {
public:
    FakePlaybackStream(std::shared_ptr<FakeAudioState> state, uint32_t rate, uint16_t channels, uint32_t period)
        : state_(std::move(state)), rate_(rate), channels_(channels), period_(period) {
        std::lock_guard guard(state_->mutex);
        ++state_->open_streams;
    }
    ~FakePlaybackStream() override {
        std::lock_guard guard(state_->mutex);
        --state_->open_streams;
    }
    uint32_t rate() const override { return rate_; }
    uint16_t channels() const override { return channels_; }
    uint32_t period_frames() const override { return period_; }
    // A working device has played everything by the time it is asked.
    uint32_t queued_frames() override {
        ++state_->padding_reads;
        if (!state_->hung) queued_ = 0;
        return queued_;
    }
    Status queue(std::span<const float> samples) override {
        if (state_->lost) return failure("device lost");
        std::lock_guard guard(state_->mutex);
        state_->played.insert(state_->played.end(), samples.begin(), samples.end());
        queued_ += static_cast<uint32_t>(samples.size() / channels_);
        return {};
    }
    void start() override {}
    bool stopped() override { return state_->lost; }

private:
    std::shared_ptr<FakeAudioState> state_;
    uint32_t rate_;
    uint16_t channels_;
    uint32_t period_;
    uint32_t queued_ = 0;
};

class FakeCaptureStream final : public CaptureStream {
public:
    explicit FakeCaptureStream(std::shared_ptr<FakeAudioState> state) : state_(std::move(state)) {
        std::lock_guard guard(state_->mutex);
        ++state_->open_streams;
    }
    ~FakeCaptureStream() override {
        std::lock_guard guard(state_->mutex);
        --state_->open_streams;
    }
    void start() override {
        std::lock_guard guard(state_->mutex);
        state_->captured_started = true;
    }
    bool next_packet(CapturePacket& packet) override {
        std::lock_guard guard(state_->mutex);
        if (state_->capture_packets.empty()) return false;
        packet = std::move(state_->capture_packets.front());
        state_->capture_packets.pop_front();
        return true;
    }
    bool stopped() override { return state_->lost; }

private:
    std::shared_ptr<FakeAudioState> state_;
};

class FakeAudioDevices final : public AudioDevices {
public:
    explicit FakeAudioDevices(std::shared_ptr<FakeAudioState> state) : state_(std::move(state)) {}

    Result<std::unique_ptr<PlaybackStream>> open_playback(const PlaybackRequest& request) override {
        {
            std::lock_guard guard(state_->mutex);
            state_->playback_requests.push_back(request);
            state_->opening_thread_name = current_thread_name();
        }
        if (request.allow_changes ? state_->refuse_low_latency : state_->refuse_standard) {
            return failure(state_->refusal_text);
        }
        uint32_t rate = request.rate;
        uint16_t channels = request.channels;
        if (request.allow_changes) {
            rate = state_->low_latency_rate.value_or(rate);
            channels = state_->low_latency_channels.value_or(channels);
        }
        return std::make_unique<FakePlaybackStream>(state_, rate, channels, request.period_frames);
    }
    Result<std::unique_ptr<CaptureStream>> open_capture(const CaptureRequest&) override {
        {
            std::lock_guard guard(state_->mutex);
            state_->opening_thread_name = current_thread_name();
        }
        if (state_->refuse_capture) return failure(state_->refusal_text);
        return std::make_unique<FakeCaptureStream>(state_);
    }
    int playback_device_count() override { return state_->playback_devices; }
    int capture_device_count() override { return state_->capture_devices; }
    bool raise_thread_priority() override {
        std::lock_guard guard(state_->mutex);
        ++state_->priority_requests;
        return false;
    }

private:
    std::shared_ptr<FakeAudioState> state_;
};

}  // namespace varlo::testing
