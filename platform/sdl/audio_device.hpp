#pragma once

// The audio devices as the sound code needs them: open the default output
// device, which asks for float samples through a fill function called on
// the device's own thread whenever it has room (so no second thread has to
// keep a queue topped up in time), open the default capture device (we pull
// float samples), count the devices and raise the calling thread's priority.
//
// AudioDevices is the narrow seam: sdl_audio_devices() gives the SDL one;
// tests put a fake in its place. The streams are used by one thread at a
// time; the device layer itself may be shared between threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// What to ask of an output device: float samples at this rate and channel
// count, asked for in periods of this many frames; whether the device may
// change rate and channel count to what it prefers.
struct PlaybackRequest {
    uint32_t rate = 48000;
    uint16_t channels = 2;
    uint32_t period_frames = 480;
    bool allow_changes = false;
};

// Fills every sample of `samples` (interleaved, `channels` per frame). Runs
// on the device's thread, one call at a time, only while the stream is
// started; it must not wait for anything but short locks.
using PlaybackFill = std::function<void(std::span<float> samples, uint16_t channels)>;

// An open output device, paused (playing silence) until started. Dropping
// it waits for a fill call under way to return.
class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;
    virtual uint32_t rate() const = 0;
    virtual uint16_t channels() const = 0;
    virtual uint32_t period_frames() const = 0;
    // From now on the device calls the fill function for what it plays.
    virtual void start() = 0;
    // True once the device has stopped for good (unplugged, lost).
    virtual bool stopped() = 0;
};

// What to ask of a capture device: float samples at this rate and channel
// count, converted by the device layer from whatever the device delivers.
struct CaptureRequest {
    uint32_t rate = 48000;
    uint16_t channels = 1;
    uint32_t period_frames = 128;
};

// One packet of captured frames as the device delivered it; a silent packet
// carries its frame count and no samples.
struct CapturePacket {
    std::vector<float> samples;  // interleaved, frames × channels unless silent
    uint32_t frames = 0;
    bool silent = false;
};

// An open capture device, paused until started.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual void start() = 0;
    // The next packet waiting; false when none is.
    virtual bool next_packet(CapturePacket& packet) = 0;
    virtual bool stopped() = 0;
};

class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    // The default output device, fed by `fill` once started; the failure is
    // the device layer's text.
    virtual Result<std::unique_ptr<PlaybackStream>> open_playback(const PlaybackRequest& request,
                                                                  PlaybackFill fill) = 0;
    virtual Result<std::unique_ptr<CaptureStream>> open_capture(const CaptureRequest& request) = 0;
    virtual int playback_device_count() = 0;
    virtual int capture_device_count() = 0;
    // Asks for the highest priority for the calling thread; false when refused.
    virtual bool raise_thread_priority() = 0;
};

// The SDL audio subsystem, started for as long as the object lives. Its
// driver comes from SDL_AUDIODRIVER as SDL reads it; when it cannot start,
// every open fails with its text.
std::shared_ptr<AudioDevices> sdl_audio_devices();

}  // namespace varlo
