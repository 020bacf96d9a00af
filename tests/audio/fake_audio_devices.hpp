#pragma once

// A scripted stand-in for the audio devices: it can refuse the low-latency
// way, have no device at all, lose its device, hang (stop asking for
// samples) and deliver captured samples or silent packets as the test says.
// Everything played is kept for the test to read.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
    std::atomic<int> fills{0};  // periods the device asked for
    std::atomic<int> capture_opens{0};           // attempts begun
    std::atomic<int> capture_opens_finished{0};  // attempts that returned
    std::atomic<bool> hold_capture_open{false};  // an open waits while set (at most 30 s)

    static constexpr std::size_t played_limit = 1 << 22;

    std::mutex mutex;  // guards what follows
    std::vector<float> played;  // what the device asked for, up to played_limit samples
    std::vector<PlaybackRequest> playback_requests;
    std::string opening_thread_name;
    std::string filling_thread_name;  // the thread that called the fill first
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

// Once started, its own "device" thread asks for one period about every
// period of real time, unless the device hangs or is lost.
class FakePlaybackStream final : public PlaybackStream {
public:
    FakePlaybackStream(std::shared_ptr<FakeAudioState> state, uint32_t rate, uint16_t channels, uint32_t period,
                       PlaybackFill fill)
        : state_(std::move(state)), rate_(rate), channels_(channels), period_(period), fill_(std::move(fill)) {
        std::lock_guard guard(state_->mutex);
        ++state_->open_streams;
    }
    ~FakePlaybackStream() override {
        closing_ = true;
        if (device_.joinable()) device_.join();
        std::lock_guard guard(state_->mutex);
        --state_->open_streams;
    }
    uint32_t rate() const override { return rate_; }
    uint16_t channels() const override { return channels_; }
    uint32_t period_frames() const override { return period_; }
    void start() override {
        device_ = std::thread([this] { run(); });
    }
    bool stopped() override { return state_->lost; }

private:
    void run() {
        pthread_setname_np(pthread_self(), "fake device");
        std::vector<float> period(static_cast<std::size_t>(period_) * channels_);
        const auto period_time = std::chrono::microseconds(std::uint64_t{period_} * 1'000'000 / (rate_ == 0 ? 1 : rate_));
        while (!closing_ && !state_->lost) {
            std::this_thread::sleep_for(period_time);
            if (state_->hung) continue;
            std::fill(period.begin(), period.end(), 0.0f);
            if (state_->fills == 0) {
                std::lock_guard guard(state_->mutex);
                state_->filling_thread_name = current_thread_name();
            }
            fill_(period, channels_);
            ++state_->fills;
            std::lock_guard guard(state_->mutex);
            // Kept up to a bound, so that a long test does not grow it for ever.
            if (state_->played.size() < FakeAudioState::played_limit) {
                state_->played.insert(state_->played.end(), period.begin(), period.end());
            }
        }
    }

    std::shared_ptr<FakeAudioState> state_;
    uint32_t rate_;
    uint16_t channels_;
    uint32_t period_;
    PlaybackFill fill_;
    std::atomic<bool> closing_{false};
    std::thread device_;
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

    Result<std::unique_ptr<PlaybackStream>> open_playback(const PlaybackRequest& request, PlaybackFill fill) override {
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
        return std::make_unique<FakePlaybackStream>(state_, rate, channels, request.period_frames, std::move(fill));
    }
    Result<std::unique_ptr<CaptureStream>> open_capture(const CaptureRequest&) override {
        ++state_->capture_opens;
        {
            std::lock_guard guard(state_->mutex);
            state_->opening_thread_name = current_thread_name();
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (state_->hold_capture_open && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        struct Finished {
            FakeAudioState& state;
            ~Finished() { ++state.capture_opens_finished; }
        } finished{*state_};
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
