#pragma once

// The audio devices as the sound code needs them: open the default output
// device in queue mode (we push float samples, the device plays them), open
// the default capture device (we pull float samples), count the devices,
// read the last failure text and raise the calling thread's priority.
//
// AudioDevices is the narrow seam: sdl_audio_devices() gives the SDL one;
// tests put a fake in its place. The streams are used by one thread at a
// time; the device layer itself may be shared between threads.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// What to ask of an output device: float samples at this rate and channel
// count, pushed in periods of this many frames; whether the device may
// change rate and channel count to what it prefers.
struct PlaybackRequest {
    uint32_t rate = 48000;
    uint16_t channels = 2;
    uint32_t period_frames = 480;
    bool allow_changes = false;
};

// An open output device, paused until started.
class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;
    virtual uint32_t rate() const = 0;
    virtual uint16_t channels() const = 0;
    virtual uint32_t period_frames() const = 0;
    // Frames queued and not yet played.
    virtual uint32_t queued_frames() = 0;
    // Appends interleaved samples (whole frames) to the device's queue; the
    // failure is the device's text.
    virtual Status queue(std::span<const float> samples) = 0;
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
    // The default output device; the failure is the device layer's text.
    virtual Result<std::unique_ptr<PlaybackStream>> open_playback(const PlaybackRequest& request) = 0;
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
