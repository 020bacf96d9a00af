#pragma once

// The backend's signing key as the key thread hands it to the main loop.
// Entry point: BackendKeySlot (store on the thread, copy on the main loop).

#include <mutex>
#include <optional>

#include "net/crypto.hpp"

namespace varlo {

// The backend's Ed25519 public key, handed from the backend key thread to the
// main loop, which copies it into the Host once per pass. Empty until the
// first good fetch and never emptied afterwards, so a later failed fetch
// keeps the last good key in use. The signature check takes the 32 bytes as
// they are, so nothing beside them is kept. The lock is held for one copy.
class BackendKeySlot {
public:
    void store(const Key32& key) {
        std::lock_guard lock(mutex_);
        key_ = key;
    }

    std::optional<Key32> copy() const {
        std::lock_guard lock(mutex_);
        return key_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Key32> key_;
};

}  // namespace varlo
