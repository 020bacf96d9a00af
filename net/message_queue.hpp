#pragma once

// The queues of a connection's reliable channel (MessageQueue): the messages
// in flight and those waiting for room. Each keeps the sum of its messages'
// lengths as it changes, because every message queued checks the limits and
// a server queues several for every client each second; so every change
// goes through the few edits below, and reading is what a deque offers.
// A message type gives its length through message_length.

#include <cstddef>
#include <deque>
#include <utility>

namespace varlo {

template <typename Message>
class MessageQueue {
public:
    using const_iterator = typename std::deque<Message>::const_iterator;

    const_iterator begin() const { return messages_.begin(); }
    const_iterator end() const { return messages_.end(); }
    std::size_t size() const { return messages_.size(); }
    bool empty() const { return messages_.empty(); }
    const Message& front() const { return messages_.front(); }
    const Message& back() const { return messages_.back(); }
    const Message& operator[](std::size_t at) const { return messages_[at]; }

    // The messages' lengths summed.
    std::size_t bytes() const { return bytes_; }

    void push_back(Message message) {
        bytes_ += message_length(message);
        messages_.push_back(std::move(message));
    }


    // Takes the oldest message out; the queue must not be empty.
    Message pop_front() {
        Message oldest = std::move(messages_.front());
        messages_.pop_front();
        bytes_ -= message_length(oldest);
        return oldest;
    }

    // Takes out every message the predicate holds for, the others keeping
    // their order; returns how many went.
    template <typename Predicate>
    std::size_t erase_if(Predicate&& drops) {
        std::size_t dropped_bytes = 0;
        const std::size_t dropped = std::erase_if(messages_, [&](const Message& message) {
            if (!drops(message)) return false;
            dropped_bytes += message_length(message);
            return true;
        });
        bytes_ -= dropped_bytes;
        return dropped;
    }

    void clear() {
        messages_.clear();
        bytes_ = 0;
    }

    friend bool operator==(const MessageQueue& a, const MessageQueue& b) { return a.messages_ == b.messages_; }

private:
    std::deque<Message> messages_;
    std::size_t bytes_ = 0;
};

}  // namespace varlo
