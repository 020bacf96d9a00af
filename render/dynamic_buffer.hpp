#pragma once

// The GPU buffers the passes refill every frame. A slot only grows: a need
// it cannot hold makes a buffer of the next power of two (64 KiB at least),
// and the old one goes only once the new one exists. Every refill orphans
// the old contents and writes the whole data, so the GPU never waits on a
// frame still reading them.
// Entry points: ensure_dynamic_buffer, refill_dynamic_buffer,
// release_dynamic_buffer.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/result.hpp"

namespace varlo {

inline constexpr std::size_t min_dynamic_buffer_bytes = 65536;

enum class BufferBind { vertex = 1, index = 2 };

struct DynamicBuffer {
    std::uint32_t buffer = 0;  // GL name, 0 while absent
    std::size_t capacity = 0;  // bytes
};

// The slot's buffer, at least `bytes` large, or GL's error (the slot then
// keeps its old buffer).
Result<std::uint32_t> ensure_dynamic_buffer(DynamicBuffer& slot, std::size_t bytes, BufferBind bind);

// The data written from offset 0 after the buffer's old contents are given up.
Status refill_dynamic_buffer(std::uint32_t buffer, std::span<const std::byte> data);

void release_dynamic_buffer(DynamicBuffer& slot);

}  // namespace varlo
