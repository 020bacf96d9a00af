#pragma once

// How a backend thread waits: its incoming channel and its clock behind one
// interface, so tests can run a thread's schedule on a clock of their own.
// Entry points: Inbox, ChannelInbox (the real one).

#include <chrono>

#include "common/channel.hpp"
#include "common/console.hpp"

namespace varlo {

// A backend thread's view of time and of its incoming channel. The threads
// read the clock and wait only through this, so a test can drive a thread
// through hours of its schedule on a clock of its own.
template <typename T>
class Inbox {
public:
    virtual ~Inbox() = default;
    virtual Instant now() = 0;
    // The next message, or the deadline passing, or the channel found closed
    // and empty.
    virtual Waited<T> receive_until(Instant deadline) = 0;
    // Whether the sender has closed the channel, even with messages still
    // waiting: a thread in the middle of a long piece of work asks this to
    // end early.
    virtual bool closed() = 0;
};

// The real one: the steady clock and the channel itself.
template <typename T>
class ChannelInbox final : public Inbox<T> {
public:
    explicit ChannelInbox(Channel<T> channel) : channel_(std::move(channel)) {}
    Instant now() override { return Clock::now(); }
    Waited<T> receive_until(Instant deadline) override { return channel_.receive_until(deadline); }
    bool closed() override { return channel_.closed(); }

private:
    Channel<T> channel_;
};

}  // namespace varlo
