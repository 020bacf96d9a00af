#pragma once

// The two environment variables the Steam library reads when it starts.
// Entry point: set_steam_environment, which the client's main calls first,
// before any thread starts.

#include "platform/result.hpp"

namespace varlo {

// The application Steam is started as.
inline constexpr const char* steam_app_id = "480";

// Sets SteamAppId and SteamGameId to steam_app_id. Changing the environment
// while another thread may read it is a data race in the C library, so this
// runs in main while the process has one thread, not on the account thread
// that starts Steam later.
Status set_steam_environment();

}  // namespace varlo
