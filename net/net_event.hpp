#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/tagged_variant.hpp"

namespace varlo {

// What one poll of a client connection reports, in the order it arose.
struct NetEventKinds {
    struct Connected {
        uint64_t client_number = 0;  // the client's slot on the server
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct Unreliable {
        std::vector<uint8_t> data;  // never empty
        friend bool operator==(const Unreliable&, const Unreliable&) = default;
    };
    struct Reliable {
        std::vector<uint8_t> data;  // one message, in order, exactly once
        friend bool operator==(const Reliable&, const Reliable&) = default;
    };
    struct Voice {
        std::vector<uint8_t> data;  // possibly empty
        friend bool operator==(const Voice&, const Voice&) = default;
    };
    // The connection ended or could not be made; the client is now failed.
    struct Disconnected {
        std::string reason;
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };

    using Value = std::variant<Connected, Unreliable, Reliable, Voice, Disconnected>;
};
using NetEvent = TaggedVariant<NetEventKinds>;

}  // namespace varlo
