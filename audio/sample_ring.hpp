#pragma once

// A first-in first-out queue of float samples in one ring of storage. Only
// appending grows it; dropping from the front and reading never allocate, so
// the audio thread can consume what the main thread queued without touching
// the heap.

#include <cstddef>
#include <span>
#include <vector>

namespace varlo::audio {

class SampleRing {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The sample at `index` counted from the oldest; index < size().
    float operator[](std::size_t index) const { return storage_[(head_ + index) & mask()]; }

    void append(std::span<const float> samples) {
        reserve(size_ + samples.size());
        for (float sample : samples) {
            storage_[(head_ + size_) & mask()] = sample;
            ++size_;
        }
    }

    void drop_front(std::size_t count) {
        if (count >= size_) {
            clear();
            return;
        }
        head_ = (head_ + count) & mask();
        size_ -= count;
    }

    void clear() {
        head_ = 0;
        size_ = 0;
    }

private:
    // The storage is empty or a power of two long, so wrapping is a mask.
    std::size_t mask() const { return storage_.size() - 1; }

    void reserve(std::size_t wanted) {
        if (wanted <= storage_.size()) return;
        std::size_t capacity = storage_.empty() ? 4096 : storage_.size();
        while (capacity < wanted) capacity *= 2;
        std::vector<float> grown(capacity);
        for (std::size_t index = 0; index < size_; ++index) grown[index] = (*this)[index];
        storage_ = std::move(grown);
        head_ = 0;
    }

    std::vector<float> storage_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace varlo::audio
