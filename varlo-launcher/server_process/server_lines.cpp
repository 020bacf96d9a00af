/*
 * Sorts printed lines around at most one open status capture. A status echo closes the previous
 * answer and opens a new one, a header line marks it as real, client lines fill it, and the first
 * other line after that commits it to the players. Any line but the status echo passes through the
 * secret masking first, so both the log and the capture get the masked text.
 */
#include "varlo-launcher/server_process/server_lines.hpp"

#include <utility>

#include "common/cvar.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

namespace {

// The server echoes each line it runs after this, and answers "status"
// with a header line and one line per client.
constexpr std::string_view echo_mark = "] ";
constexpr std::string_view status_echo = "] status";
constexpr std::string_view status_header = "map ";
constexpr std::string_view client_line = "  client ";

// Where a command's secret value begins, for a secret set directly or
// through `set`.
std::optional<std::size_t> secret_value_start(const CommandWords& words, const ServerProcessHost& host) {
    // A name alone sets nothing, so a value must follow: "{secret} x" gives 1 and "set {secret} x"
    // gives 2. Names are lowered because the host compares lowered names.
    if (words.size() >= 2 && host.is_secret_setting(ascii_lower(words[0]))) return 1;
    if (words.size() >= 3 && ascii_lower(words[0]) == "set" && host.is_secret_setting(ascii_lower(words[1])))
        return 2;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> hide_echoed_secret(std::string_view line, const ServerProcessHost& host) {
    if (!line.starts_with(echo_mark)) return std::nullopt;
    bool hides = false;
    std::string shown(echo_mark);
    bool first_command = true;
    for (const CommandWords& words : tokenize_commands(line.substr(echo_mark.size()))) {
        if (!first_command) shown += "; ";
        first_command = false;
        const std::optional<std::size_t> hidden_from = secret_value_start(words, host);
        hides = hides || hidden_from.has_value();
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i > 0) shown.push_back(' ');
            // Each word from the value on is replaced separately, so "set {secret} a b" shows the
            // hidden text twice. Other commands on the same line stay readable.
            shown += hidden_from && i >= *hidden_from ? std::string(hidden_text) : quoted_word(words[i]);
        }
    }
    // The rebuilt line is quoted afresh, so a line without a secret returns none and the caller
    // keeps the original text.
    if (!hides) return std::nullopt;
    return shown;
}

void push_log_line(ServerProcess& process, std::string line) {
    process.log.push(std::move(line));
}

void finish_status_capture(ServerProcess& process) {
    // The exchange closes the capture whether or not its lines are then used.
    std::optional<StatusCapture> capture = std::exchange(process.capture, std::nullopt);
    if (capture && capture->header_seen) process.players = std::move(capture->lines);
}

void handle_server_line(ServerProcess& process, const ServerProcessHost& host, std::string line) {
    if (line == status_echo) {
        finish_status_capture(process);
        // An echo does not say who asked, so it is matched by count: while a written poll is
        // unanswered, the next echo is taken as that poll's.
        const bool hidden = process.pending_polls > 0;
        if (hidden) --process.pending_polls;
        process.capture = StatusCapture{{}, hidden, false};
        if (!hidden) push_log_line(process, std::move(line));
        return;
    }
    if (std::optional<std::string> shown = hide_echoed_secret(line, host)) line = std::move(*shown);
    if (!process.capture) {
        push_log_line(process, std::move(line));
        return;
    }
    StatusCapture& capture = *process.capture;
    // Until the header comes, other lines are logged even during a poll, and the capture stays
    // open.
    if (!capture.header_seen) {
        if (line.starts_with(status_header)) {
            capture.header_seen = true;
            if (capture.hidden) return;
        }
        push_log_line(process, std::move(line));
        return;
    }
    if (line.starts_with(client_line)) {
        capture.lines.emplace_back(trim_white_space(line));
        if (!capture.hidden) push_log_line(process, std::move(line));
        return;
    }
    // This resets process.capture, so the reference above must not be used afterwards.
    finish_status_capture(process);
    push_log_line(process, std::move(line));
}

}  // namespace varlo
