#pragma once

// How each line the server prints is taken: its echo of a typed "status"
// opens a status answer, whose header and client lines become the players
// list; a poll's answer stays out of the log; everything else is logged.
// An echoed line that sets a secret setting is logged with the value as
// "(hidden)" (older servers echo it as typed).
// Entry points: handle_server_line, finish_status_capture, push_log_line,
// hide_echoed_secret.

#include <optional>
#include <string>
#include <string_view>

#include "varlo-launcher/server_process/server_process.hpp"

namespace varlo {

void handle_server_line(ServerProcess& process, const ServerProcessHost& host, std::string line);

// Commits the open answer when its header came (its lines become the
// players, none empties them), else drops it; none open afterwards.
void finish_status_capture(ServerProcess& process);

// Appends to the log, dropping the oldest line once it holds 2000.
void push_log_line(ServerProcess& process, std::string line);

// The echo "] {command}" with every word from a secret's value on shown as
// "(hidden)", for "{secret} …" and "set {secret} …" commands; none when the
// line shows no secret.
std::optional<std::string> hide_echoed_secret(std::string_view line, const ServerProcessHost& host);

}  // namespace varlo
