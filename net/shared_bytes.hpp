#pragma once

// The bytes of one reliable message, which the queues of many connections
// may hold at once without a copy each (SharedBytes): a server queues the
// same message for every client, several times a second. Never changed once
// made; read like a span.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace varlo {

class SharedBytes {
public:
    SharedBytes() = default;
    // Takes the bytes over as they are, without a copy.
    explicit SharedBytes(std::vector<uint8_t> bytes)
        : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
    explicit SharedBytes(std::span<const uint8_t> bytes) : SharedBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())) {}

    const uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool empty() const { return size() == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    uint8_t operator[](std::size_t at) const { return (*bytes_)[at]; }
    std::span<const uint8_t> span() const { return {data(), size()}; }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b) { return std::ranges::equal(a.span(), b.span()); }

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

inline std::size_t message_length(const SharedBytes& message) { return message.size(); }

}  // namespace varlo
