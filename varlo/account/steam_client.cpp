/*
 * Starts Steam and hands its callbacks to handlers, which the client pumps itself through manual
 * dispatch. Callback handlers are kept by callback id and stay until their guard goes or another
 * replaces them; call results are kept by call handle and are used up by the first delivery. Both
 * live in Shared, which the client owns and guards only watch, so a guard may outlive the client.
 * Each map has its own lock.
 */
#include "varlo/account/steam_client.hpp"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/shared_library.hpp"

namespace varlo {
namespace {

// A result larger than this is not fetched: the size comes from the
// callback block, and a broken block must not make us allocate gigabytes.
constexpr std::uint32_t largest_call_result = 1 << 20;

// The number tells apart successive handlers of one callback id, so that an old guard can't remove
// a newer handler.
struct RegisteredHandler {
    std::uint64_t registration = 0;
    SteamClient::Handler handler;
};

}  // namespace

// The destructor shuts Steam down, so this can't be copied and lives behind a shared_ptr: shutdown
// runs once, when the last owner lets go.
struct SteamClient::Shared {
    explicit Shared(const steam::SteamApi& loaded) : api(loaded) {}
    ~Shared() { api.shutdown(); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    steam::SteamApi api;

    std::mutex handlers_lock;  // also held while a handler runs
    std::map<std::int32_t, RegisteredHandler> handlers;
    std::uint64_t last_registration = 0;

    std::mutex results_lock;
    std::map<steam::ApiCall, ResultHandler> pending_results;

    void remove_handler(std::int32_t callback_id, std::uint64_t registration) {
        // Dropped outside the lock: a handler's destructor may be arbitrary.
        Handler dropped;
        std::lock_guard lock(handlers_lock);
        auto found = handlers.find(callback_id);
        // If registration 1 was replaced by 2, the guard of 1 finds 2 here and leaves it alone.
        if (found == handlers.end() || found->second.registration != registration) return;
        dropped = std::move(found->second.handler);
        handlers.erase(found);
    }
};

SteamClient::SteamClient(const steam::SteamApi& api) : shared_(std::make_shared<Shared>(api)) {}

const steam::SteamApi& SteamClient::api() const { return shared_->api; }

SteamClient::HandlerGuard SteamClient::register_handler(std::int32_t callback_id, Handler handler) {
    // Declared outside the locked block so that the replaced handler is destroyed after the lock
    // is released.
    Handler replaced;
    std::uint64_t registration = 0;
    {
        std::lock_guard lock(shared_->handlers_lock);
        registration = ++shared_->last_registration;
        RegisteredHandler& slot = shared_->handlers[callback_id];
        replaced = std::move(slot.handler);
        slot = RegisteredHandler{registration, std::move(handler)};
    }
    return HandlerGuard(shared_, callback_id, registration);
}

// Must be called before the completion is pumped, as a result without a waiting handler is fetched
// and dropped. A second handler for the same call replaces the first.
void SteamClient::await_call_result(steam::ApiCall call, ResultHandler handler) {
    std::lock_guard lock(shared_->results_lock);
    shared_->pending_results[call] = std::move(handler);
}

SteamClient::HandlerGuard::HandlerGuard(std::weak_ptr<Shared> shared, std::int32_t callback_id,
                                        std::uint64_t registration)
    : shared_(std::move(shared)), callback_id_(callback_id), registration_(registration) {}

SteamClient::HandlerGuard::HandlerGuard(HandlerGuard&& other) noexcept
    : shared_(std::move(other.shared_)), callback_id_(other.callback_id_), registration_(other.registration_) {
    other.shared_.reset();
}

SteamClient::HandlerGuard& SteamClient::HandlerGuard::operator=(HandlerGuard&& other) noexcept {
    if (this != &other) {
        // The handler guarded so far is removed first; otherwise it would stay registered with no
        // guard left to remove it.
        release();
        shared_ = std::move(other.shared_);
        other.shared_.reset();
        callback_id_ = other.callback_id_;
        registration_ = other.registration_;
    }
    return *this;
}

SteamClient::HandlerGuard::~HandlerGuard() { release(); }

void SteamClient::HandlerGuard::release() {
    // Holding a shared_ptr keeps Shared alive through the removal. Once the weak pointer is reset,
    // a second release does nothing, and neither does one after the client is gone.
    std::shared_ptr<Shared> held = shared_.lock();
    shared_.reset();
    if (held) held->remove_handler(callback_id_, registration_);
}

void run_steam_callbacks(const SteamClient& client) {
    SteamClient::Shared& shared = *client.shared_;
    const steam::SteamApi& api = shared.api;
    const steam::Pipe pipe = api.get_pipe();
    api.run_frame(pipe);
    steam::CallbackMessage message{};
    while (api.get_next_callback(pipe, &message)) {
        // A negative size counts as 0; cast directly, -1 would become a huge length.
        const std::size_t size = message.parameter_size > 0 ? static_cast<std::size_t>(message.parameter_size) : 0;
        std::span<const std::uint8_t> block;
        if (message.parameters != nullptr) block = std::span<const std::uint8_t>(message.parameters, size);
        if (message.callback_id == steam::api_call_completed_callback) {
            // A block shorter than its record is not read at all.
            steam::ApiCallCompleted completed{};
            if (block.size() >= sizeof(completed)) std::memcpy(&completed, block.data(), sizeof(completed));
            if (block.size() >= sizeof(completed) && completed.result_size <= largest_call_result) {
                std::vector<std::uint8_t> result(completed.result_size, 0);
                bool failed = false;
                if (api.get_api_call_result(pipe, completed.call, result.data(),
                                            static_cast<std::int32_t>(result.size()), completed.result_callback,
                                            &failed)) {
                    SteamClient::ResultHandler handler;
                    {
                        std::lock_guard lock(shared.results_lock);
                        auto found = shared.pending_results.find(completed.call);
                        if (found != shared.pending_results.end()) {
                            // Moved out and erased under the lock but called after it, so the
                            // handler runs at most once and may itself call await_call_result.
                            handler = std::move(found->second);
                            shared.pending_results.erase(found);
                        }
                    }
                    if (handler) handler(result, failed);
                }
            }
        } else {
            // Held through the call, so when a guard's release returns on another thread, its
            // handler is no longer running. The mutex isn't recursive: a handler must not register
            // handlers or release a live guard.
            std::lock_guard lock(shared.handlers_lock);
            auto found = shared.handlers.find(message.callback_id);
            if (found != shared.handlers.end() && found->second.handler) found->second.handler(block);
        }
        // The block points at the library's memory and is freed only after the handlers have run,
        // so they must copy what they want to keep.
        api.free_last_callback(pipe);
        message = steam::CallbackMessage{};
    }
}

std::optional<SteamClient> start_steam(std::span<const std::filesystem::path> folders) {
    std::optional<steam::SteamApi> api = steam::load_steam_api(folders);
    if (!api) return std::nullopt;
    // The library's error text is not used: without Steam the client just
    // goes on.
    char error_text[steam::init_error_text_size] = {};
    // Returns before a SteamClient exists, so shutdown is not called for a Steam that never came
    // up.
    if (api->init_flat(error_text) != 0) return std::nullopt;
    // Switches to manual dispatch before the client is handed out, so it precedes the first
    // run_steam_callbacks.
    api->manual_dispatch_init();
    return SteamClient(*api);
}

// An unknown executable folder gives an empty list, not an error.
std::vector<std::filesystem::path> steam_library_folders() {
    Result<std::filesystem::path> own = executable_folder();
    if (!own) return {};
    return {*own};
}

}  // namespace varlo
