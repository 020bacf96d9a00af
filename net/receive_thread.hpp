#pragma once

// A thread that takes a socket's datagrams off the system as they arrive
// and keeps them, in order, for the socket's owner to take without a system
// call: the system's receive costs a server about as much as all it does
// with a packet, and this way its main thread does not pay it. Entry points:
// ReceiveThread::start, take; receive_failure for what the system's errors
// mean to a reader. Used by UdpSocket::receive_on_own_thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "net/udp_socket.hpp"
#include "platform/result.hpp"

namespace varlo {

// What the system's receive error means to a reader; 0 is no error.
ReceiveFailure receive_failure(int error);

class ReceiveThread {
public:
    // Reads the socket from a new thread; a datagram longer than `longest`
    // bytes is kept only as the fact that one came (TooLong for the taker).
    static Result<std::unique_ptr<ReceiveThread>> start(int descriptor, std::size_t longest);

    ReceiveThread(const ReceiveThread&) = delete;
    ReceiveThread& operator=(const ReceiveThread&) = delete;
    // Stops the thread before it returns; what it took and nobody took is
    // dropped.
    ~ReceiveThread();

    // The next datagram the thread took, copied into the buffer, as
    // UdpSocket::receive_from reports it; WouldBlock when none is waiting.
    // One taker only (the socket's owner).
    Received take(std::span<uint8_t> buffer);

    // Most bytes and datagrams kept for the taker: beyond them datagrams are
    // dropped, as the system drops those its own buffer has no room for.
    static constexpr std::size_t most_kept_bytes = std::size_t{4} << 20;
    static constexpr std::size_t most_kept_datagrams = 65536;

private:
    // One datagram taken, or one error the system reported in its place.
    struct Taken {
        SocketAddress from;
        std::size_t offset = 0;
        std::size_t size = 0;
        bool truncated = false;
        int error = 0;
    };

    ReceiveThread(int descriptor, int wake, std::size_t longest);
    void run();
    void keep(std::span<const Taken> taken, std::span<const uint8_t> bytes);

    int descriptor_;
    int wake_;  // an eventfd that ends the thread's wait at the stop
    std::size_t longest_;
    std::atomic<bool> stopping_{false};

    std::mutex lock_;
    std::vector<Taken> kept_;  // under lock_
    std::vector<uint8_t> kept_bytes_;

    // The taker's own: a turn's worth swapped out of kept_.
    std::vector<Taken> taking_;
    std::vector<uint8_t> taking_bytes_;
    std::size_t next_ = 0;

    std::thread thread_;
};

}  // namespace varlo
