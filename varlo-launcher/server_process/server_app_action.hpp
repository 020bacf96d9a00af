#pragma once

// What one frame of the server app's screen hands back; at most one a
// frame. Entry points: ServerAppAction and its five kinds.

#include <string>
#include <variant>

#include "varlo-launcher/backend/release_list.hpp"

namespace varlo {

struct StartServer {
    friend bool operator==(const StartServer&, const StartServer&) = default;
};
struct StopServer {
    friend bool operator==(const StopServer&, const StopServer&) = default;
};
struct RestartServer {
    friend bool operator==(const RestartServer&, const RestartServer&) = default;
};
struct DownloadVersion {
    Release release;
    friend bool operator==(const DownloadVersion&, const DownloadVersion&) = default;
};
struct TypedLine {
    std::string line;
    friend bool operator==(const TypedLine&, const TypedLine&) = default;
};
using ServerAppAction = std::variant<StartServer, StopServer, RestartServer, DownloadVersion, TypedLine>;

}  // namespace varlo
