#include "server/host/broadcast_text.hpp"

#include "common/text.hpp"
#include "net/connection.hpp"
#include "server/host/chat.hpp"
#include "server/host/host_messages.hpp"

namespace varlo {

std::string clean_broadcast_text(std::string_view text) {
    std::string clean = clean_chat_text(text, max_broadcast_chars);
    const std::size_t room = max_reliable_message_size - broadcast_message("").size();
    if (clean.size() <= room) return clean;
    return std::string(trim_white_space(cut_on_char_boundary(std::move(clean), room)));
}

}  // namespace varlo
