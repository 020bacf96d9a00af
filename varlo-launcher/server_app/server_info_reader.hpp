#pragma once

// Asking a version's dedicated server for its listing: `<server> --info`
// runs in the server's folder with standard input and error on /dev/null
// and its standard output drained whole by a second thread while the
// worker asks every 20 ms whether it ended. The worker sends exactly one
// reply, a ServerInfo or one of these texts:
//   "can't start {}: {}"       (the server's path, the system's text)
//   "no output from varlo-ds"  its output pipe could not be taken
//   "varlo-ds didn't list its settings (is this version too old?)"
//       still running 15 s after the start, the poll failed, or more than
//       16 MiB of output: the server is killed and its output dropped
//   "varlo-ds listed no settings (is this version too old?)"
//       it ended, but no `cvar` line of 4 words came (also: no output, or
//       output that is not UTF-8)
// Its exit code is not looked at: a listing followed by an error exit is a
// listing. Entry points: ServerInfoReply, ListingLimits, read_server_info,
// spawn_server_info_reader.

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "varlo-launcher/server_app/server_info.hpp"

namespace varlo {

using ServerInfoReply = Result<ServerInfo>;

inline constexpr std::string_view listing_not_given = "varlo-ds didn't list its settings (is this version too old?)";
inline constexpr std::string_view listing_no_output = "no output from varlo-ds";
inline constexpr std::string_view listing_empty = "varlo-ds listed no settings (is this version too old?)";

struct ListingLimits {
    std::chrono::milliseconds poll_every{20};
    // From the start to the end, for the server and then its output.
    std::chrono::milliseconds time_limit{15'000};
    // A server that prints without end would otherwise fill our memory
    // until the time limit.
    std::size_t output_cap = 16 * 1024 * 1024;
};

// The worker's body: runs the server, sends the one reply (a send into a
// closed channel is dropped) and returns. Anything thrown on the way
// becomes the reply's text.
void read_server_info(const std::filesystem::path& server_file, const Channel<ServerInfoReply>& reply,
                      const ListingLimits& limits = {});

// Starts read_server_info on a worker nobody joins and hands back the
// receiving end at once; the failure is the system's text when no thread
// could be started.
Result<Receiver<ServerInfoReply>> spawn_server_info_reader(std::filesystem::path server_file,
                                                           ListingLimits limits = {});

}  // namespace varlo
