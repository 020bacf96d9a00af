#include "varlo/account/steam_environment.hpp"

#include "platform/environment.hpp"

namespace varlo {

Status set_steam_environment() {
    if (Status set = set_environment_variable("SteamAppId", steam_app_id); !set) return set;
    return set_environment_variable("SteamGameId", steam_app_id);
}

}  // namespace varlo
