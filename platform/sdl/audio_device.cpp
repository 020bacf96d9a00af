#include "platform/sdl/audio_device.hpp"

#include <SDL.h>

#include <mutex>

namespace varlo {
namespace {

// SDL keeps its open devices in one table that its open and close calls do
// not guard; the output and capture threads open and close from their own
// threads, so those calls take turns here. Nothing else waits on this lock.
std::mutex& device_table_lock() {
    static std::mutex lock;
    return lock;
}

// What both directions ask of SDL: floats in the machine's byte order.
SDL_AudioSpec float_spec(uint32_t rate, uint16_t channels, uint32_t period_frames) {
    SDL_AudioSpec spec{};
    spec.freq = static_cast<int>(rate);
    spec.format = AUDIO_F32SYS;
    spec.channels = static_cast<Uint8>(channels);
    spec.samples = static_cast<Uint16>(period_frames);
    return spec;
}

// What SDL's callback reaches through its user data: the fill function and
// the channel count the device was opened with.
struct PlaybackFeed {
    PlaybackFill fill;
    uint16_t channels = 1;
};

// SDL's audio thread asks for `length` bytes of floats.
void fill_from_feed(void* user_data, Uint8* stream, int length) {
    auto& feed = *static_cast<PlaybackFeed*>(user_data);
    const std::size_t count = static_cast<std::size_t>(length > 0 ? length : 0) / sizeof(float);
    // SDL hands the buffer as bytes; it holds floats, the format the device was opened with.
    feed.fill(std::span<float>(reinterpret_cast<float*>(stream), count), feed.channels);
}

class SdlPlaybackStream final : public PlaybackStream {
public:
    SdlPlaybackStream(std::shared_ptr<const void> owner, SDL_AudioDeviceID device, const SDL_AudioSpec& spec,
                      std::unique_ptr<PlaybackFeed> feed)
        : owner_(std::move(owner)), device_(device), spec_(spec), feed_(std::move(feed)) {}
    // Closing waits for SDL's audio thread, so the feed outlives every call.
    ~SdlPlaybackStream() override {
        std::lock_guard guard(device_table_lock());
        SDL_CloseAudioDevice(device_);
    }

    uint32_t rate() const override { return spec_.freq > 0 ? static_cast<uint32_t>(spec_.freq) : 0; }
    uint16_t channels() const override { return spec_.channels; }
    uint32_t period_frames() const override { return spec_.samples; }

    void start() override { SDL_PauseAudioDevice(device_, 0); }
    bool stopped() override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

private:
    std::shared_ptr<const void> owner_;  // keeps SDL's audio subsystem up
    SDL_AudioDeviceID device_;
    SDL_AudioSpec spec_;
    std::unique_ptr<PlaybackFeed> feed_;
};

class SdlCaptureStream final : public CaptureStream {
public:
    SdlCaptureStream(std::shared_ptr<const void> owner, SDL_AudioDeviceID device, const SDL_AudioSpec& spec)
        : owner_(std::move(owner)), device_(device), channels_(spec.channels == 0 ? 1u : spec.channels) {}
    ~SdlCaptureStream() override {
        std::lock_guard guard(device_table_lock());
        SDL_CloseAudioDevice(device_);
    }

    void start() override { SDL_PauseAudioDevice(device_, 0); }

    // Everything SDL holds is one packet; SDL never marks one silent.
    bool next_packet(CapturePacket& packet) override {
        const std::size_t frame_bytes = sizeof(float) * channels_;
        const std::size_t frames = SDL_GetQueuedAudioSize(device_) / frame_bytes;
        if (frames == 0) return false;
        packet.samples.resize(frames * channels_);
        const Uint32 got = SDL_DequeueAudio(device_, packet.samples.data(), static_cast<Uint32>(frames * frame_bytes));
        packet.frames = static_cast<uint32_t>(got / frame_bytes);
        packet.samples.resize(packet.frames * channels_);
        packet.silent = false;
        return packet.frames > 0;
    }

    bool stopped() override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

private:
    std::shared_ptr<const void> owner_;
    SDL_AudioDeviceID device_;
    std::size_t channels_;
};

class SdlAudioDevices final : public AudioDevices, public std::enable_shared_from_this<SdlAudioDevices> {
public:
    SdlAudioDevices() {
        std::lock_guard guard(device_table_lock());
        started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!started_) start_error_ = SDL_GetError();
    }
    ~SdlAudioDevices() override {
        if (!started_) return;
        std::lock_guard guard(device_table_lock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    Result<std::unique_ptr<PlaybackStream>> open_playback(const PlaybackRequest& request,
                                                          PlaybackFill fill) override {
        if (!started_) return failure(start_error_);
        auto feed = std::make_unique<PlaybackFeed>(PlaybackFeed{std::move(fill), 1});
        SDL_AudioSpec want = float_spec(request.rate, request.channels, request.period_frames);
        want.callback = fill_from_feed;
        want.userdata = feed.get();
        SDL_AudioSpec have{};
        const int changes = request.allow_changes ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0;
        std::lock_guard guard(device_table_lock());
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
        if (device == 0) return failure(SDL_GetError());
        // The device stays paused (no callback) until start().
        feed->channels = have.channels == 0 ? 1 : have.channels;
        return std::make_unique<SdlPlaybackStream>(shared_from_this(), device, have, std::move(feed));
    }

    Result<std::unique_ptr<CaptureStream>> open_capture(const CaptureRequest& request) override {
        if (!started_) return failure(start_error_);
        SDL_AudioSpec want = float_spec(request.rate, request.channels, request.period_frames);
        SDL_AudioSpec have{};
        std::lock_guard guard(device_table_lock());
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (device == 0) return failure(SDL_GetError());
        return std::make_unique<SdlCaptureStream>(shared_from_this(), device, have);
    }

    int playback_device_count() override { return device_count(0); }
    int capture_device_count() override { return device_count(1); }

    bool raise_thread_priority() override { return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0; }

private:
    int device_count(int capture) {
        if (!started_) return -1;
        std::lock_guard guard(device_table_lock());
        return SDL_GetNumAudioDevices(capture);
    }

    bool started_ = false;
    std::string start_error_;
};

}  // namespace

std::shared_ptr<AudioDevices> sdl_audio_devices() { return std::make_shared<SdlAudioDevices>(); }

}  // namespace varlo
