#pragma once

// What the dedicated server prints, on its way from its two pipes to the
// window: one reader thread per pipe cuts the bytes into lines and sends
// them, and a mark when its pipe ended, over one channel that the window
// drains once a frame without waiting.
// Entry points: ServerOutput, start_pipe_reader, pipe_reader, drain_lines,
// trim_end_white_space, output_line_limit.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/channel.hpp"
#include "platform/child_process.hpp"
#include "platform/result.hpp"

namespace varlo {

// A reader's pipe ended (or failed): it sends nothing after this.
struct ServerOutputEnd {
    friend bool operator==(const ServerOutputEnd&, const ServerOutputEnd&) = default;
};
// One line, valid UTF-8 without trailing white space; or a reader's end.
using ServerOutput = std::variant<std::string, ServerOutputEnd>;

// Bytes read from a pipe at once.
inline constexpr std::size_t pipe_read_size = 8 * 1024;
// A server that prints without ever ending its line must not fill our
// memory: longer runs are delivered in pieces of this many bytes.
inline constexpr std::size_t output_line_limit = 64 * 1024;

// The text without the Unicode white space at its end ("\r\n" and blanks
// included); leading blanks stay.
std::string_view trim_end_white_space(std::string_view text);

// The body of a reader thread: reads through an 8 KiB buffer (interrupted
// reads repeated, any other failure ends it), sends each line decoded
// lossily and trimmed at its end, a last line without line feed too, then
// the end mark. Ends early once the receiver is gone; the pipe closes when
// it returns.
void pipe_reader(PipeReadEnd pipe, Channel<ServerOutput> sender);

// pipe_reader on a thread of its own that nobody joins; the failure is the
// system's text when no thread could be made.
Status start_pipe_reader(PipeReadEnd pipe, Channel<ServerOutput> sender);

// Everything waiting in the channel now, in arrival order, never waiting.
std::vector<ServerOutput> drain_lines(const Receiver<ServerOutput>& lines);

}  // namespace varlo
