#include "game/command_ring.hpp"

#include "platform/fatal.hpp"

namespace varlo {

void CommandRing::push_back(const PredictedCmd& entry) {
    if (slots_.empty()) slots_.resize(capacity);
    if (count_ == capacity) pop_front();
    slots_[(head_ + count_) % capacity] = entry;
    ++count_;
}

void CommandRing::pop_front() {
    if (count_ == 0) fatal("pop_front on an empty command ring");
    head_ = (head_ + 1) % capacity;
    --count_;
}

void CommandRing::release() {
    std::vector<PredictedCmd>().swap(slots_);
    head_ = 0;
    count_ = 0;
}

}  // namespace varlo
