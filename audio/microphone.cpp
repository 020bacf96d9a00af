/*
 * Captures microphone audio on its own thread and passes it to the owner in blocks.
 * begin_microphone starts the thread and returns a MicrophoneStart; the thread opens the device,
 * sends one status, and outcome() turns that into a Microphone or a failure text. After that,
 * drain() collects what the thread has sent. The thread handle, the stop flag and the block
 * channel move together from one owner to the next, so one object at a time answers for the
 * thread.
 */
#include "audio/microphone.hpp"

#include <fmt/format.h>

#include <chrono>

#include "platform/loop_clock.hpp"
#include "platform/named_thread.hpp"

namespace varlo::audio {
namespace {

// 48 kHz mono float, converted by the device layer from what the device has;
// no changes allowed.
constexpr CaptureRequest capture_request{48000, 1, 128};
// At 48,000 samples a second a pass gathers about 240 samples. It is also how long the loop sleeps
// before it looks at the stop flag again.
constexpr std::chrono::milliseconds pass_length{5};

}  // namespace

Microphone::Microphone(Channel<SampleBlock> blocks, std::shared_ptr<std::atomic<bool>> stop_flag, std::thread thread)
    : blocks_(std::move(blocks)), stop_flag_(std::move(stop_flag)), thread_(std::move(thread)) {}

Microphone& Microphone::operator=(Microphone&& other) noexcept {
    if (this != &other) {
        // The old thread has to be joined before the members are replaced: assigning over a
        // std::thread that is still joinable ends the program.
        stop();
        blocks_ = std::move(other.blocks_);
        stop_flag_ = std::move(other.stop_flag_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Microphone::~Microphone() { stop(); }

void Microphone::stop() {
    // The flag is set before the join, which would otherwise wait on a loop with no reason to end.
    // A moved-from handle has a null flag and no joinable thread, so nothing happens for it.
    if (stop_flag_) stop_flag_->store(true);
    if (thread_.joinable()) thread_.join();
    // Our end is gone: a thread still running would stop at its next send.
    if (stop_flag_) blocks_.close();
}

std::vector<float> Microphone::drain() {
    std::vector<float> samples;
    while (std::optional<SampleBlock> block = blocks_.try_receive()) {
        samples.insert(samples.end(), block->begin(), block->end());
    }
    return samples;
}

void microphone_thread(Channel<Status> status, Channel<SampleBlock> blocks, std::shared_ptr<std::atomic<bool>> stop_flag,
                       std::shared_ptr<AudioDevices> devices) {
    Result<std::unique_ptr<CaptureStream>> opened = devices->open_capture(capture_request);
    if (!opened) {
        // The device count is asked for only after a failed open, to choose between the two texts.
        if (devices->capture_device_count() == 0) {
            (void)status.send(failure("no microphone found"));
        } else {
            (void)status.send(failure(fmt::format("can't open the microphone: {}", opened.error())));
        }
        return;
    }
    CaptureStream& stream = **opened;
    (void)status.send(Status{});
    stream.start();

    SystemLoopClock clock;
    CapturePacket packet;
    while (!stop_flag->load()) {
        clock.sleep_for(pass_length);
        if (stream.stopped()) return;
        SampleBlock block;
        while (stream.next_packet(packet)) {
            // A silent packet keeps the stream's timing with zeros.
            if (packet.silent || packet.samples.empty()) {
                // One zero per frame is enough because the stream is mono: a silent packet of 128
                // frames adds 128 zeros.
                block.insert(block.end(), packet.frames, 0.0f);
            } else {
                block.insert(block.end(), packet.samples.begin(), packet.samples.end());
            }
        }
        if (block.empty()) continue;
        if (!blocks.send(std::move(block))) return;
    }
}

MicrophoneStart::MicrophoneStart(Channel<Status> status, Channel<SampleBlock> blocks,
                                 std::shared_ptr<std::atomic<bool>> stop_flag, std::thread thread)
    : status_(std::move(status)), blocks_(std::move(blocks)), stop_flag_(std::move(stop_flag)),
      thread_(std::move(thread)) {}

MicrophoneStart& MicrophoneStart::operator=(MicrophoneStart&& other) noexcept {
    if (this != &other) {
        abandon();
        status_ = std::move(other.status_);
        blocks_ = std::move(other.blocks_);
        stop_flag_ = std::move(other.stop_flag_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

MicrophoneStart::~MicrophoneStart() { abandon(); }

// Detaches instead of joining, since the thread may still be inside a slow open. Once outcome()
// has run, thread_ is no longer joinable and this does nothing.
void MicrophoneStart::abandon() {
    if (!thread_.joinable()) return;
    stop_flag_->store(true);
    blocks_.close();
    thread_.detach();
}

std::optional<Result<Microphone>> MicrophoneStart::poll() {
    // A joinable thread_ also marks that the outcome is still to be given; outcome() detaches it
    // or moves it away.
    if (!thread_.joinable()) return std::nullopt;
    if (std::optional<Status> status = status_.try_receive()) return outcome(std::move(status));
    // A status sent just before the close still counts.
    if (status_.closed()) return outcome(status_.try_receive());
    return std::nullopt;
}

Result<Microphone> MicrophoneStart::wait() {
    if (!thread_.joinable()) return failure("the microphone thread stopped");
    return outcome(status_.receive());
}

Result<Microphone> MicrophoneStart::outcome(std::optional<Status> status) {
    if (!status || !*status) {
        // The thread ends by itself; nothing waits for it.
        thread_.detach();
        blocks_.close();
        if (!status) return failure("the microphone thread stopped");
        return failure(status->error());
    }
    return Microphone(std::move(blocks_), std::move(stop_flag_), std::move(thread_));
}

Result<MicrophoneStart> begin_microphone(std::shared_ptr<AudioDevices> devices) {
    auto stop_flag = std::make_shared<std::atomic<bool>>(false);
    Channel<Status> status;
    Channel<SampleBlock> blocks;
    // The lambda holds its own copies, so the flag, the channels and the devices stay alive for a
    // thread whose handle has been abandoned.
    Result<std::thread> thread = start_named_thread("microphone", [status, blocks, stop_flag, devices] {
        microphone_thread(status, blocks, stop_flag, devices);
        status.close();
    });
    if (!thread) return failure(thread.error());
    return MicrophoneStart(std::move(status), std::move(blocks), std::move(stop_flag), std::move(*thread));
}

Result<Microphone> start_microphone(std::shared_ptr<AudioDevices> devices) {
    Result<MicrophoneStart> started = begin_microphone(std::move(devices));
    if (!started) return failure(started.error());
    return started->wait();
}

}  // namespace varlo::audio
