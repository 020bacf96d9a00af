/*
 * Turns the raw bytes of a pipe into trimmed UTF-8 lines on a reader thread and hands them to the
 * window through a channel. Bytes gather in a pending buffer, from which complete lines are cut
 * first and overlong remains second. A refused send ends the reader at once, without an end mark.
 */
#include "varlo-launcher/server_process/server_output.hpp"

#include <array>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "common/text.hpp"

namespace varlo {

std::string_view trim_end_white_space(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar decoded = decode_utf8_at(text, at);
        at += decoded.length;
        // The end moves only past characters that are not white space: for "a b \r\n" it stops at
        // 3, keeping the inner blank.
        if (!is_white_space(decoded.code_point)) end = at;
    }
    return text.substr(0, end);
}

namespace {

bool send_line(const Channel<ServerOutput>& sender, std::string_view bytes) {
    return sender.send(ServerOutput(std::in_place_index<0>, std::string(trim_end_white_space(utf8_lossy(bytes)))));
}

}  // namespace

void pipe_reader(PipeReadEnd pipe, Channel<ServerOutput> sender) {
    std::array<std::uint8_t, pipe_read_size> buffer{};
    std::string pending;
    for (;;) {
        Result<std::size_t> got = pipe.read(buffer);
        if (!got || *got == 0) break;
        pending.append(reinterpret_cast<const char*>(buffer.data()), *got);
        std::size_t start = 0;
        for (;;) {
            const std::size_t feed = pending.find('\n', start);
            if (feed == std::string::npos) break;
            if (!send_line(sender, std::string_view(pending).substr(start, feed + 1 - start))) return;
            start = feed + 1;
        }
        // Only the unfinished line stays, to be continued by the next read.
        pending.erase(0, start);
        while (pending.size() >= output_line_limit) {
            // Cut between characters, so no piece ends in half of one.
            std::size_t cut = output_line_limit;
            while (cut > 0 && (static_cast<unsigned char>(pending[cut]) & 0xC0) == 0x80) --cut;
            // Stepping back to 0 means no character start was found; a cut of 0 would erase
            // nothing and loop forever, so the full limit is taken.
            if (cut == 0) cut = output_line_limit;
            if (!send_line(sender, std::string_view(pending).substr(0, cut))) return;
            pending.erase(0, cut);
        }
    }
    if (!pending.empty() && !send_line(sender, pending)) return;
    // Sent after a read failure too, since the window counts these marks to know that both pipes
    // are drained.
    sender.send(ServerOutput(ServerOutputEnd{}));
}

Status start_pipe_reader(PipeReadEnd pipe, Channel<ServerOutput> sender) {
    try {
        std::thread(pipe_reader, std::move(pipe), std::move(sender)).detach();
    } catch (const std::system_error& error) {
        return failure(error.code().message());
    }
    return {};
}

std::vector<ServerOutput> drain_lines(const Receiver<ServerOutput>& lines) {
    std::vector<ServerOutput> waiting;
    while (std::optional<ServerOutput> output = lines.try_receive()) waiting.push_back(std::move(*output));
    return waiting;
}

}  // namespace varlo
