/*
 * Carries the server through its life, mostly one frame at a time: started, asked to quit, seen to
 * have ended, gone. Each update takes the waiting lines first, then finishes an end seen earlier,
 * or kills an overdue child, checks for its end and polls for status. An end found this way goes
 * through finish_exit, which clears the run's state and carries out a pending restart. Closing the
 * window takes a blocking path of its own instead, with no log line and no restart.
 */
#include "varlo-launcher/server_process/server_process.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "varlo-launcher/server_process/server_lines.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"

namespace varlo {

namespace {

constexpr std::string_view config_name = "serverapp";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The whole text into the child's input, or the reason it did not go: a
// pipe too full to take it at once would block the window, so it fails as
// a pipe that is gone does. Lines this short go into a pipe whole or not at
// all.
Status write_whole(ChildProcess& child, std::string_view text) {
    Result<std::size_t> written = child.write_input(bytes_of(text));
    if (!written) return failure(written.error());
    if (*written != text.size()) return failure(std::make_error_code(std::errc::resource_unavailable_try_again).message());
    return {};
}

// Fractions are cut off, so 2.9 s counts as 2 and does not yet reach 3.
bool whole_seconds_at_least(Instant now, Instant since, std::chrono::seconds count) {
    return std::chrono::duration_cast<std::chrono::seconds>(time_since(now, since)) >= count;
}

void take_lines(ServerProcess& process, ServerProcessHost& host) {
    for (ServerOutput& output : drain_lines(process.child->lines)) {
        if (std::holds_alternative<ServerOutputEnd>(output)) {
            // Both readers share one channel, so a count of 2 means that neither pipe has more to
            // deliver.
            ++process.child->readers_ended;
        } else {
            handle_server_line(process, host, std::get<std::string>(std::move(output)));
        }
    }
}

// The end was seen and its last lines are in: the child goes, and the log
// and the message line say so.
void finish_exit(ServerProcess& process, ServerProcessHost& host, Instant now) {
    // Last chance to take lines: resetting the child below also drops the receiver they wait in.
    // The exit code is copied out before that for the same reason.
    take_lines(process, host);
    const int code = *process.child->exit_code;
    process.child.reset();
    process.capture.reset();
    process.players.clear();
    process.pending_polls = 0;
    push_log_line(process, server_stopped_text(static_cast<std::uint32_t>(code)));
    process.status = MessageLine{"server stopped", false};
    host.server_state_changed(now);
    if (process.restart_pending) {
        // Cleared before the start, so a start that fails is not tried again on its own. The child
        // is already gone here, as start_server does nothing while one is present.
        process.restart_pending = false;
        start_server(process, host, now);
    }
}

}  // namespace

std::optional<std::filesystem::path> server_exe_path(const std::filesystem::path& launcher_folder,
                                                     const std::optional<std::string>& version) {
    if (!version) return std::nullopt;
    std::filesystem::path path = launcher_folder / launcher_names::versions_folder / *version /
                                 launcher_names::dedicated_server;
    std::error_code error;
    // The error_code overload reports trouble such as an unreadable folder without throwing; that
    // counts as no program.
    if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
    return path;
}

std::string server_stopped_text(std::uint32_t exit_code) {
    // A negative code arrives here converted to unsigned, so -1 reads 0xffffffff, while 1 stays
    // decimal.
    if ((exit_code & 0x8000'0000u) != 0) return fmt::format("server stopped (exit code: 0x{:x})", exit_code);
    return fmt::format("server stopped (exit code: {})", exit_code);
}

void start_server(ServerProcess& process, ServerProcessHost& host, Instant now) {
    if (process.child) return;
    std::optional<std::filesystem::path> program = host.server_program();
    if (!program) {
        process.status = MessageLine{"no varlo-ds to start (see what's missing above)", true};
        return;
    }
    if (Status written = host.write_server_settings(); !written) {
        process.status = MessageLine{written.error(), true};
        return;
    }
    ChildStart start;
    start.program = *program;
    start.arguments = {"+exec", std::string(config_name)};
    // A bare file name has an empty parent path, so the current folder stands in for it.
    start.working_folder = program->has_parent_path() ? program->parent_path() : std::filesystem::path(".");
    start.input = ChildStream::pipe;
    start.output = ChildStream::pipe;
    start.error = ChildStream::pipe;
    start.group = ChildGroup::own_process_group;
    Result<ChildProcess> started = ChildProcess::start(start);
    if (!started) {
        process.status = MessageLine{fmt::format("can't start {}: {}", program->string(), started.error()), true};
        return;
    }
    Channel<ServerOutput> channel;
    // Both readers get the same channel, so standard output and error lines reach the log in the
    // order they were sent.
    Status readers = start_pipe_reader(started->take_output(), channel);
    if (readers) readers = start_pipe_reader(started->take_error(), channel);
    if (!readers) {
        // Without its readers it would fill its pipes and hang: it goes.
        (void)started->kill();
        (void)started->wait();
        process.status = MessageLine{fmt::format("can't start {}: {}", program->string(), readers.error()), true};
        return;
    }
    // Cleared only once the child and both readers are running, so a failed start leaves the last
    // run's log in place.
    process.log.clear();
    process.players.clear();
    process.capture.reset();
    process.pending_polls = 0;
    push_log_line(process, fmt::format("starting {} +exec {}", program->string(), config_name));
    // The last poll is set to the start time, so the first status request goes out 3 s after the
    // start, not at once.
    process.child.emplace(RunningServer{std::move(*started), Receiver<ServerOutput>(std::move(channel)), now,
                                      std::nullopt, std::nullopt, Instant{}, 0});
    process.status = MessageLine{"server starting", false};
    host.server_state_changed(now);
}

void stop_server(ServerProcess& process, Instant now) {
    // A second request changes nothing, so repeated stops cannot push back the kill that is timed
    // from the first one.
    if (!process.child || process.child->stop_requested_at || process.child->exit_code) return;
    process.child->stop_requested_at = now;
    // If "quit" cannot be written there is nothing to wait for, so the child is killed at once. It
    // still stays present until a later update sees its end.
    if (!write_whole(process.child->process, "quit\n")) (void)process.child->process.kill();
    process.status = MessageLine{"stopping the server...", false};
}

void restart_server(ServerProcess& process, Instant now) {
    if (!process.child) return;
    // Set before stop_server, which returns early when a stop is already under way; a restart
    // asked for during a stop therefore still takes effect.
    process.restart_pending = true;
    stop_server(process, now);
}

void send_console_line(ServerProcess& process, std::string_view line) {
    if (!process.child) return;
    if (Status written = write_whole(process.child->process, std::string(line) + "\n"); !written)
        process.status = MessageLine{fmt::format("can't reach the server: {}", written.error()), true};
}

void update_server_process(ServerProcess& process, ServerProcessHost& host, Instant now) {
    if (!process.child) return;
    take_lines(process, host);
    // A status answer has no closing line, so the end of this frame's lines closes it too. One
    // still waiting for its header stays open for the next frame.
    if (process.capture && process.capture->header_seen) finish_status_capture(process);
    RunningServer& child = *process.child;
    if (child.exit_code) {
        // The end was seen in an earlier frame. Normally both end marks finish it; the time limit
        // keeps a reader that has not ended from holding it up.
        if (child.readers_ended >= 2 || time_since(now, child.exited_at) >= last_output_wait)
            finish_exit(process, host, now);
        return;
    }
    // Repeated each frame past the grace time until the poll below sees the end.
    if (child.stop_requested_at && time_since(now, *child.stop_requested_at) > quit_grace)
        (void)child.process.kill();
    Result<std::optional<int>> ended = child.process.poll_exit();
    // A failed poll is not taken as an end; the child counts as running and is asked again next
    // frame.
    if (ended && *ended) {
        child.exit_code = **ended;
        child.exited_at = now;
        if (child.readers_ended >= 2) finish_exit(process, host, now);
        return;
    }
    // No polls are sent once a stop was requested. The time is noted before the write, so a failed
    // write also waits 3 s for the next try, and only written polls are counted, because each
    // count is to be matched by one echo.
    if (!child.stop_requested_at && whole_seconds_at_least(now, child.last_poll, status_poll_interval)) {
        child.last_poll = now;
        if (write_whole(child.process, "status\n")) ++process.pending_polls;
    }
}

void close_server_process(ServerProcess& process) {
    stop_server(process, Clock::now());
    while (process.child) {
        RunningServer& child = *process.child;
        Result<std::optional<int>> ended = child.process.poll_exit();
        // A child that can no longer be polled is let go like an ended one, so closing cannot hang
        // on it.
        if (!ended || *ended) {
            process.child.reset();
            break;
        }
        const Instant now = Clock::now();
        // The grace runs from the first request: if "quit" was sent 4 s before closing, about 1 s
        // of waiting remains. A request time later than the clock read here also counts as
        // waiting.
        const bool waiting = child.stop_requested_at &&
                             (now < *child.stop_requested_at ||
                              !whole_seconds_at_least(now, *child.stop_requested_at, quit_grace));
        if (waiting) {
            std::this_thread::sleep_for(close_poll_step);
            continue;
        }
        (void)child.process.kill();
        (void)child.process.wait();
        process.child.reset();
    }
}

}  // namespace varlo
