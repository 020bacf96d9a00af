/*
 * Grows and refills buffers by name, without binding them. Call ensure_dynamic_buffer with the
 * data's size before refill_dynamic_buffer, which does not compare the data with the capacity. Use
 * the name it returns for that refill and draw only: a later call that grows the slot deletes that
 * buffer.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <bit>

#include "platform/fatal.hpp"
#include "render/dynamic_buffer.hpp"
#include "render/gpu_errors.hpp"

namespace varlo {

Result<std::uint32_t> ensure_dynamic_buffer(DynamicBuffer& slot, std::size_t bytes, BufferBind bind) {
    if (slot.buffer != 0 && slot.capacity >= bytes) return slot.buffer;
    // GL buffers serve every binding; the bind flag only names the use.
    (void)bind;
    // 100 bytes get the 65536 minimum and 70000 get 131072, so a need that creeps upwards seldom
    // makes a new buffer.
    const std::size_t capacity = std::max(std::bit_ceil(std::max<std::size_t>(bytes, 1)), min_dynamic_buffer_bytes);
    clear_gl_errors();
    GLuint made = 0;
    glCreateBuffers(1, &made);
    if (made == 0) fatal("glCreateBuffers gave no buffer");
    glNamedBufferData(made, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    if (Status status = gl_call_status("glNamedBufferData"); !status) {
        // The slot has not been touched yet, so only the new name has to go.
        glDeleteBuffers(1, &made);
        return failure(status.error());
    }
    if (slot.buffer != 0) glDeleteBuffers(1, &slot.buffer);
    slot.buffer = made;
    slot.capacity = capacity;
    return made;
}

Status refill_dynamic_buffer(std::uint32_t buffer, std::span<const std::byte> data) {
    clear_gl_errors();
    glInvalidateBufferData(buffer);
    glNamedBufferSubData(buffer, 0, static_cast<GLsizeiptr>(data.size()), data.data());
    return gl_call_status("glNamedBufferSubData");
}

void release_dynamic_buffer(DynamicBuffer& slot) {
    if (slot.buffer != 0) glDeleteBuffers(1, &slot.buffer);
    slot = {};
}

}  // namespace varlo
