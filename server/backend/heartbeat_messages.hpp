#pragma once

// The messages between the main loop and the heartbeat thread, both ways.
// Entry points: HeartbeatCommand, MasterEvent. Records only.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/tagged_variant.hpp"

namespace varlo {

// Messages from the main loop to the heartbeat thread.
struct HeartbeatCommandKinds {
    // The master to report to from now on: the trimmed base address, or none
    // when sv_master is empty, and the server's UDP port.
    struct Master {
        std::optional<std::string> address;
        std::uint16_t port = 0;
        friend bool operator==(const Master&, const Master&) = default;
    };
    // Send a heartbeat now.
    struct Wake {
        friend bool operator==(const Wake&, const Wake&) = default;
    };
    // Leave the master's list, then end.
    struct Stop {
        friend bool operator==(const Stop&, const Stop&) = default;
    };

    using Value = std::variant<Master, Wake, Stop>;
};
using HeartbeatCommand = TaggedVariant<HeartbeatCommandKinds>;

// Messages from the heartbeat thread to the main loop.
struct MasterEventKinds {
    // A console line, ready to print.
    struct Log {
        std::string text;
        friend bool operator==(const Log&, const Log&) = default;
    };
    // Whether the backend counts this server as official.
    struct Official {
        bool official = false;
        friend bool operator==(const Official&, const Official&) = default;
    };
    // A message from the backend's administrators, as the backend sent it:
    // the main loop cleans it before it reaches players or the console.
    struct Broadcast {
        std::string text;
        friend bool operator==(const Broadcast&, const Broadcast&) = default;
    };
    // A player the administrators banned; ends in Unix seconds, none for a
    // ban without end.
    struct Ban {
        std::uint64_t steam_id = 0;
        std::string reason;
        std::optional<std::int64_t> ends;
        friend bool operator==(const Ban&, const Ban&) = default;
    };

    using Value = std::variant<Log, Official, Broadcast, Ban>;
};
using MasterEvent = TaggedVariant<MasterEventKinds>;

}  // namespace varlo
