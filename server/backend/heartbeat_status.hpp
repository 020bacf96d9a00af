#pragma once

// The server's public state as the master list shows it, and the locked
// copy the main loop writes and the heartbeat thread reads. Entry points:
// HeartbeatStatus, SharedHeartbeatStatus.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varlo {

// One connected client with a name, as the master list shows it.
struct ListedPlayer {
    std::optional<std::uint64_t> steam_id;  // none while not signed in
    std::string name;
    friend bool operator==(const ListedPlayer&, const ListedPlayer&) = default;
};

// The server's public state as the heartbeat reports it.
struct HeartbeatStatus {
    std::string name;  // sv_hostname, at most its first 64 characters
    std::string map;
    std::string mode;
    std::vector<ListedPlayer> players;  // in slot order
    bool is_public = false;             // sv_public is not 0
    friend bool operator==(const HeartbeatStatus&, const HeartbeatStatus&) = default;
};

// The status behind its lock: the main loop rewrites it once a second, the
// heartbeat thread copies it for each heartbeat. The lock is held for one
// copy, never across a request or a channel operation.
class SharedHeartbeatStatus {
public:
    // Replaces the whole record; gives the public flag it held before, so the
    // caller can wake the heartbeat when it changed.
    bool replace(HeartbeatStatus status) {
        std::lock_guard lock(mutex_);
        bool was_public = status_.is_public;
        status_ = std::move(status);
        return was_public;
    }

    HeartbeatStatus copy() const {
        std::lock_guard lock(mutex_);
        return status_;
    }

private:
    mutable std::mutex mutex_;
    HeartbeatStatus status_;
};

}  // namespace varlo
