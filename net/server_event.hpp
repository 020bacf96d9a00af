#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/tagged_variant.hpp"
#include "net/crypto.hpp"

namespace varlo {

// What one poll of the server socket reports, per connection slot, in the
// order it happened; within one packet its reliable messages come first.
struct ServerEventKinds {
    // A "connect" was accepted into the slot.
    struct Connected {
        std::size_t slot = 0;
        std::string name;
        std::optional<std::string> ticket;  // word 4 as sent; none for "-" or a missing word
        Key32 client_key{};                 // the client's X25519 public key from word 3
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct Unreliable {
        std::size_t slot = 0;
        std::vector<uint8_t> data;  // never empty
        friend bool operator==(const Unreliable&, const Unreliable&) = default;
    };
    struct Reliable {
        std::size_t slot = 0;
        std::vector<uint8_t> data;  // one message, in order, exactly once
        friend bool operator==(const Reliable&, const Reliable&) = default;
    };
    struct Voice {
        std::size_t slot = 0;
        std::vector<uint8_t> data;  // possibly empty
        friend bool operator==(const Voice&, const Voice&) = default;
    };
    // The slot is free again.
    struct Disconnected {
        std::size_t slot = 0;
        std::string reason;
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };

    using Value = std::variant<Connected, Unreliable, Reliable, Voice, Disconnected>;
};
using ServerEvent = TaggedVariant<ServerEventKinds>;

// The reasons with which the server frees a slot on its own.
inline constexpr std::string_view client_left_reason = "left";
inline constexpr std::string_view client_timed_out_reason = "timed out";
inline constexpr std::string_view client_reconnected_reason = "reconnected";
inline constexpr std::string_view unconfirmed_messages_reason = "too many unconfirmed messages";

}  // namespace varlo
