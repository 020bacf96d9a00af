#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace varlo {

// An unbounded queue between two threads. Main loops only ever use the
// non-blocking receive; a worker may block until a message comes or the
// channel closes. Copies share one queue.
template <typename T>
class Channel {
public:
    Channel() : shared_(std::make_shared<Shared>()) {}

    // False once the channel is closed: the message is dropped.
    bool send(T message) const {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->closed) return false;
            shared_->queue.push_back(std::move(message));
        }
        shared_->ready.notify_one();
        return true;
    }

    std::optional<T> try_receive() const {
        std::lock_guard lock(shared_->mutex);
        return pop_locked();
    }

    // Waits for a message; none once the channel is closed and drained.
    std::optional<T> receive() const {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->closed; });
        return pop_locked();
    }

    void close() const {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closed = true;
        }
        shared_->ready.notify_all();
    }

    bool closed() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->closed;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> queue;
        bool closed = false;
    };

    std::optional<T> pop_locked() const {
        if (shared_->queue.empty()) return std::nullopt;
        T message = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        return message;
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace varlo
