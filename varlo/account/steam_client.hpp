#pragma once

// The started Steam API as one shared handle: the table of callback
// handlers, the one-shot handlers of pending call results, the pump that
// delivers both, and SteamAPI_Shutdown once the last holder lets go.
// Entry points: start_steam, SteamClient (register_handler,
// await_call_result), run_steam_callbacks, steam_library_folders.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "varlo/account/steam_api.hpp"

namespace varlo {

// A handle on the started Steam API; copies share it. When the last copy
// goes, SteamAPI_Shutdown is called, once. The client only ever starts a
// client handle, so the game-server counterparts are not declared.
class SteamClient {
    struct Shared;

public:
    // A callback's parameter block.
    using Handler = std::function<void(std::span<const std::uint8_t> block)>;
    // A call result and Steam's failure flag.
    using ResultHandler = std::function<void(std::span<const std::uint8_t> result, bool failed)>;

    // Removes its handler when it goes, unless another registration for the
    // same id has replaced it since (that one stays).
    class HandlerGuard {
    public:
        HandlerGuard() = default;
        HandlerGuard(HandlerGuard&& other) noexcept;
        HandlerGuard& operator=(HandlerGuard&& other) noexcept;
        ~HandlerGuard();

    private:
        friend class SteamClient;
        HandlerGuard(std::weak_ptr<Shared> shared, std::int32_t callback_id, std::uint64_t registration);
        void release();

        std::weak_ptr<Shared> shared_;
        std::int32_t callback_id_ = 0;
        std::uint64_t registration_ = 0;
    };

    // Takes over the loaded calls of a Steam API that SteamAPI_InitFlat and
    // SteamAPI_ManualDispatch_Init have started.
    explicit SteamClient(const steam::SteamApi& api);

    // The handler for a callback id from now on; one stored before for the
    // id is replaced and dropped. Takes the table's lock, so it must not be
    // called from inside a handler.
    [[nodiscard]] HandlerGuard register_handler(std::int32_t callback_id, Handler handler);

    // A one-shot handler for the result of an asynchronous call.
    void await_call_result(steam::ApiCall call, ResultHandler handler);

    const steam::SteamApi& api() const;

    // How many holders share the handle (for tests of the release).
    long holders() const { return shared_.use_count(); }

private:
    friend void run_steam_callbacks(const SteamClient& client);
    std::shared_ptr<Shared> shared_;
};

// One pass of Steam's manual callback dispatch: runs the library's pending
// work, then takes every waiting callback message in turn. Callback 703
// fetches the call's result and hands it to that call's one-shot handler
// (when there is one); any other id goes to its registered handler, run
// under the table's lock; FreeLastCallback follows every message.
void run_steam_callbacks(const SteamClient& client);

// Loads the library from the folders (then the search path) and starts it:
// SteamAPI_InitFlat with a zeroed error buffer, then, on 0,
// SteamAPI_ManualDispatch_Init. None when the library is missing or
// incomplete or InitFlat answers anything else; the error text is dropped
// and nothing is said.
std::optional<SteamClient> start_steam(std::span<const std::filesystem::path> folders);

// Where the client looks for the library first: its own folder.
std::vector<std::filesystem::path> steam_library_folders();

}  // namespace varlo
