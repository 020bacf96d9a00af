#pragma once

// Our own declarations of the Steam client library's flat interface (the
// thirteen calls the account code makes, their callback message and the two
// callback blocks it reads), and the loading of the library at run time.
// Entry points: SteamApi, load_steam_api, steam_library_name.
//
// No SDK is at hand: the layouts below are what the calls are expected to
// pass, written from what the client relies on, with their sizes pinned for
// x86-64. They have not been checked against a real library.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace varlo::steam {

using Pipe = std::int32_t;             // the pipe to pump
using ApiCall = std::uint64_t;         // the handle of an asynchronous call
using TicketHandle = std::uint32_t;    // the handle of an auth-session ticket
using SteamUser = void;                // the user interface, never looked into

inline constexpr const char* steam_library_name = "libsteam_api.so";

// The callback ids the client reads.
inline constexpr std::int32_t api_call_completed_callback = 703;
inline constexpr std::int32_t ticket_response_callback = 163;

// The sizes of the buffers the client hands over.
inline constexpr std::size_t init_error_text_size = 1024;
inline constexpr std::size_t ticket_buffer_size = 1024;

// What SteamAPI_ManualDispatch_GetNextCallback fills in: the Steam user,
// the callback id and the callback's parameter block.
struct CallbackMessage {
    std::int32_t user = 0;
    std::int32_t callback_id = 0;
    std::uint8_t* parameters = nullptr;
    std::int32_t parameter_size = 0;
};
static_assert(sizeof(CallbackMessage) == 24 && offsetof(CallbackMessage, parameters) == 8 &&
              offsetof(CallbackMessage, parameter_size) == 16);

// The block of callback 703: an asynchronous call has completed.
struct ApiCallCompleted {
    ApiCall call = 0;
    std::int32_t result_callback = 0;  // the result's callback id
    std::uint32_t result_size = 0;
};
static_assert(sizeof(ApiCallCompleted) == 16 && offsetof(ApiCallCompleted, result_callback) == 8 &&
              offsetof(ApiCallCompleted, result_size) == 12);

// The block of callback 163: the answer to a ticket request.
struct TicketResponse {
    TicketHandle ticket = 0;
    std::int32_t result = 0;  // 1 is success
};
static_assert(sizeof(TicketResponse) == 8 && offsetof(TicketResponse, result) == 4);

// A networking identity as the library clears and reads it. Its real size is
// unknown here: this is room enough for the library's record, kept zeroed.
struct alignas(8) NetworkingIdentity {
    std::byte storage[256] = {};
};

// The library's calls, as loaded. Every one is present when the whole is.
struct SteamApi {
    std::int32_t (*init_flat)(char* error_text);  // SteamAPI_InitFlat: 0 when Steam is up
    void (*manual_dispatch_init)();               // SteamAPI_ManualDispatch_Init
    Pipe (*get_pipe)();                           // SteamAPI_GetHSteamPipe
    void (*run_frame)(Pipe);                      // SteamAPI_ManualDispatch_RunFrame
    bool (*get_next_callback)(Pipe, CallbackMessage*);  // SteamAPI_ManualDispatch_GetNextCallback
    void (*free_last_callback)(Pipe);                    // SteamAPI_ManualDispatch_FreeLastCallback
    // SteamAPI_ManualDispatch_GetAPICallResult: the call, a buffer of the
    // announced size, the expected callback id, Steam's failure flag.
    bool (*get_api_call_result)(Pipe, ApiCall, void* buffer, std::int32_t size, std::int32_t expected_callback,
                                bool* failed);
    SteamUser* (*steam_user)();                           // SteamAPI_SteamUser_v023
    void (*clear_identity)(NetworkingIdentity*);          // SteamAPI_SteamNetworkingIdentity_Clear
    // SteamAPI_ISteamUser_GetAuthSessionTicket: the buffer, its size, the
    // length written, the identity the ticket is for.
    TicketHandle (*get_auth_session_ticket)(SteamUser*, void* buffer, std::int32_t size, std::uint32_t* length,
                                            const NetworkingIdentity*);
    std::uint64_t (*get_steam_id)(SteamUser*);            // SteamAPI_ISteamUser_GetSteamID
    void (*cancel_auth_ticket)(SteamUser*, TicketHandle);  // SteamAPI_ISteamUser_CancelAuthTicket
    void (*shutdown)();                                    // SteamAPI_Shutdown
};

// The library from the first of the folders that has one, else through the
// system's search path, with all thirteen calls; none when it is not there
// or lacks any of them.
std::optional<SteamApi> load_steam_api(std::span<const std::filesystem::path> folders);

}  // namespace varlo::steam
