/*
 * Runs the server with --info on a worker thread and sends back its parsed listing or an error
 * text. Two threads share the work: the worker starts the child, polls for its exit and enforces
 * the limits, while a detached drain thread reads the pipe so that a full pipe cannot block the
 * child. They meet in OutputDrain, through a flag for too much output and a channel for the
 * finished text.
 */
#include "varlo-launcher/server_app/server_info_reader.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/child_process.hpp"
#include "varlo-launcher/backend/launcher_backend.hpp"

namespace varlo {

namespace {

using Clock = std::chrono::steady_clock;

// What the output thread shares with the worker; the thread owns the
// pipe, which it closes at its end.
struct OutputDrain {
    // Atomic because the drain thread sets it while the worker polls it.
    std::atomic<bool> over_cap = false;
    Channel<std::string> text;  // one message: the output, or empty
};

// A read error counts as the end of the output, and what came before it is still sent.
void drain_output(PipeReadEnd pipe, const std::shared_ptr<OutputDrain>& drain, std::size_t cap) {
    std::string text;
    std::array<std::uint8_t, 8192> buffer{};
    for (;;) {
        Result<std::size_t> got = pipe.read(buffer);
        if (!got || *got == 0) break;
        // Tested before the append, so the text never grows past the cap; output of exactly cap
        // bytes still passes.
        if (text.size() + *got > cap) {
            drain->over_cap = true;
            return;
        }
        text.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
    // Checked once on the whole text, since an 8192-byte read can end in the middle of a
    // character.
    if (!is_valid_utf8(text)) text.clear();
    drain->text.send(std::move(text));
}

void end_killed(ChildProcess& child) {
    (void)child.kill();
    // Collects its end so no zombie stays; a killed child ends at once.
    (void)child.wait();
}

ServerInfoReply run_listing(const std::filesystem::path& server_file, const ListingLimits& limits) {
    ChildStart start;
    start.program = server_file;
    start.arguments = {"--info"};
    // A bare file name has no parent folder, so the current folder is named instead of an empty
    // path.
    start.working_folder = server_file.has_parent_path() ? server_file.parent_path() : std::filesystem::path(".");
    start.input = ChildStream::null;
    start.output = ChildStream::pipe;
    start.error = ChildStream::null;
    Result<ChildProcess> started = ChildProcess::start(start);
    if (!started) return failure(fmt::format("can't start {}: {}", server_file.string(), started.error()));

    ChildProcess& child = *started;
    PipeReadEnd pipe = child.take_output();
    if (!pipe.is_open()) {
        end_killed(child);
        return failure(std::string(listing_no_output));
    }
    // Shared ownership, because the detached thread can still be reading after this function has
    // given up and returned.
    auto drain = std::make_shared<OutputDrain>();
    std::thread([pipe_end = std::move(pipe), drain, cap = limits.output_cap]() mutable {
        drain_output(std::move(pipe_end), drain, cap);
    }).detach();
    const Clock::time_point started_at = Clock::now();
    const Clock::time_point deadline = started_at + limits.time_limit;

    for (;;) {
        if (drain->over_cap) {
            end_killed(child);
            return failure(std::string(listing_not_given));
        }
        Result<std::optional<int>> ended = child.poll_exit();
        if (!ended) {
            end_killed(child);
            return failure(std::string(listing_not_given));
        }
        if (*ended) break;
        if (Clock::now() - started_at >= limits.time_limit) {
            end_killed(child);
            return failure(std::string(listing_not_given));
        }
        std::this_thread::sleep_for(limits.poll_every);
    }

    // A process the server left behind may still hold its output open: the
    // output counts only when its end comes within the time limit.
    Waited<std::string> output = drain->text.receive_until(deadline);
    auto* text = std::get_if<std::string>(&output);
    // No text by the deadline gives the same failure as a server that ran too long, even though
    // this one has exited.
    if (text == nullptr) return failure(std::string(listing_not_given));
    ServerInfo info = parse_server_info(*text);
    if (info.cvars.empty()) return failure(std::string(listing_empty));
    return info;
}

}  // namespace

void read_server_info(const std::filesystem::path& server_file, const Channel<ServerInfoReply>& reply,
                      const ListingLimits& limits) {
    ServerInfoReply result = failure(std::string(listing_not_given));
    try {
        result = run_listing(server_file, limits);
    } catch (const std::exception& error) {
        result = failure(error.what());
    } catch (...) {
        result = failure(std::string(listing_not_given));
    }
    // Sent outside the try block, so the success and the caught failures all pass through this one
    // send.
    reply.send(std::move(result));
}

Result<Receiver<ServerInfoReply>> spawn_server_info_reader(std::filesystem::path server_file, ListingLimits limits) {
    Channel<ServerInfoReply> channel;
    Status started = start_worker_thread(
        [channel, server_file = std::move(server_file), limits] { read_server_info(server_file, channel, limits); });
    if (!started) return failure(started.error());
    return Receiver<ServerInfoReply>(channel);
}

}  // namespace varlo
