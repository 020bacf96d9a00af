#pragma once

// The one way threads talk: Channel<T>, an unbounded queue whose copies share
// one queue, with send, try_receive (main loops), receive and receive_until
// (workers) and close; Receiver<T>, the receiving end a caller keeps, which
// closes the channel when it goes. The lock is held only inside each call.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace varlo {

// What a wait with a deadline gives besides a message.
struct ChannelTimedOut {
    friend bool operator==(const ChannelTimedOut&, const ChannelTimedOut&) = default;
};
struct ChannelClosed {
    friend bool operator==(const ChannelClosed&, const ChannelClosed&) = default;
};
template <typename T>
using Waited = std::variant<T, ChannelTimedOut, ChannelClosed>;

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

    // Waits for a message until the deadline. Messages sent before the close
    // still come out; only an empty closed channel reads as closed.
    template <typename ClockType, typename Duration>
    Waited<T> receive_until(std::chrono::time_point<ClockType, Duration> deadline) const {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_until(lock, deadline, [&] { return !shared_->queue.empty() || shared_->closed; });
        if (std::optional<T> message = pop_locked()) return Waited<T>(std::in_place_index<0>, std::move(*message));
        if (shared_->closed) return ChannelClosed{};
        return ChannelTimedOut{};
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

// The end a caller keeps of a worker's channel: dropping it closes the
// channel, so the worker's later sends fail and it ends by itself, never
// joined. Move-only: one owner decides when the replies stop mattering.
template <typename T>
class Receiver {
public:
    explicit Receiver(Channel<T> channel) : channel_(std::move(channel)) {}
    Receiver(Receiver&& other) noexcept : channel_(std::move(other.channel_)) { other.channel_.reset(); }
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            channel_ = std::move(other.channel_);
            other.channel_.reset();
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    std::optional<T> try_receive() const { return channel_ ? channel_->try_receive() : std::nullopt; }

    // Waits until the deadline; for tests and workers, never a main loop.
    template <typename ClockType, typename Duration>
    Waited<T> receive_until(std::chrono::time_point<ClockType, Duration> deadline) const {
        if (!channel_) return ChannelClosed{};
        return channel_->receive_until(deadline);
    }

private:
    void close() {
        if (channel_) channel_->close();
    }
    std::optional<Channel<T>> channel_;
};

}  // namespace varlo
