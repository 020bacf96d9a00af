#pragma once

// The client's record of commands sent but not yet confirmed, each with the
// state predicted after it: CommandRing, a fixed-size double-ended queue that
// allocates once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/move_records.hpp"

namespace varlo {

// One sent command and the predicted state after it; none when there was no
// state to predict from.
struct PredictedCmd {
    NumberedCmd command;
    std::optional<MoveState> state_after;

    friend bool operator==(const PredictedCmd&, const PredictedCmd&) = default;
};

// A double-ended queue of at most `capacity` predicted commands, oldest first,
// over storage allocated once at the first push and kept until release(), so
// that predicting and replaying allocate nothing.
class CommandRing {
public:
    static constexpr std::size_t capacity = 256;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // i counts from the oldest entry; i < size().
    PredictedCmd& operator[](std::size_t i) { return slots_[(head_ + i) % capacity]; }
    const PredictedCmd& operator[](std::size_t i) const { return slots_[(head_ + i) % capacity]; }
    PredictedCmd& front() { return (*this)[0]; }
    const PredictedCmd& front() const { return (*this)[0]; }
    PredictedCmd& back() { return (*this)[count_ - 1]; }
    const PredictedCmd& back() const { return (*this)[count_ - 1]; }

    // Appends at the back; a full ring first drops its oldest entry.
    void push_back(const PredictedCmd& entry);
    // Drops the oldest entry; the ring must not be empty.
    void pop_front();
    // Empties the ring and gives its storage back.
    void release();

private:
    std::vector<PredictedCmd> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace varlo
