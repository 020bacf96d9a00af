/*
 * Loads the Steam library at run time and fills a table of function pointers, one per exported
 * name. The table is handed out only when every name was found, so callers need no null checks on
 * its members.
 */
#include "varlo/account/steam_api.hpp"

#include <cstring>

#include "platform/shared_library.hpp"

namespace varlo::steam {
namespace {

// Stores the library's function in the pointer; false when it has none of
// that name. A copy of the bytes, because the language gives no cast from
// an object address to a function pointer.
template <typename Function>
bool bind(const LoadedLibrary& library, const char* name, Function*& target) {
    // Function is deduced from the table's member, so the pointer's type comes from SteamApi
    // alone. The lookup knows only the name: a name paired with the wrong member of the table
    // would still compile.
    void* address = library.find(name);
    if (address == nullptr) return false;
    // The copy below is whole only if both kinds of pointer have the same size; a platform where
    // they differ fails to compile.
    static_assert(sizeof(target) == sizeof(address));
    std::memcpy(&target, &address, sizeof(target));
    return true;
}

}  // namespace

std::optional<SteamApi> load_steam_api(std::span<const std::filesystem::path> folders) {
    std::optional<LoadedLibrary> library = load_library(steam_library_name, folders);
    if (!library) return std::nullopt;
    SteamApi api{};
    // The chain stops at the first missing name and leaves the later members null, which is why an
    // incomplete table is dropped.
    const bool complete = bind(*library, "SteamAPI_InitFlat", api.init_flat) &&
                          bind(*library, "SteamAPI_ManualDispatch_Init", api.manual_dispatch_init) &&
                          bind(*library, "SteamAPI_GetHSteamPipe", api.get_pipe) &&
                          bind(*library, "SteamAPI_ManualDispatch_RunFrame", api.run_frame) &&
                          bind(*library, "SteamAPI_ManualDispatch_GetNextCallback", api.get_next_callback) &&
                          bind(*library, "SteamAPI_ManualDispatch_FreeLastCallback", api.free_last_callback) &&
                          bind(*library, "SteamAPI_ManualDispatch_GetAPICallResult", api.get_api_call_result) &&
                          bind(*library, "SteamAPI_SteamUser_v023", api.steam_user) &&
                          bind(*library, "SteamAPI_SteamNetworkingIdentity_Clear", api.clear_identity) &&
                          bind(*library, "SteamAPI_ISteamUser_GetAuthSessionTicket", api.get_auth_session_ticket) &&
                          bind(*library, "SteamAPI_ISteamUser_GetSteamID", api.get_steam_id) &&
                          bind(*library, "SteamAPI_ISteamUser_CancelAuthTicket", api.cancel_auth_ticket) &&
                          bind(*library, "SteamAPI_Shutdown", api.shutdown);
    if (!complete) return std::nullopt;
    return api;
}

}  // namespace varlo::steam
