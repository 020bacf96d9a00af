#pragma once

// The hardware id the client sends with every join-ticket request: a
// SHA-256 digest of this PC's hardware source text (platform/hardware), so
// that only the digest leaves the PC, never a serial number. Computed once
// when the account thread starts.
//
// Entry points: hardware_id_of (the digest of one source text),
// compute_hardware_id (the machine's sources, digested).

#include <optional>
#include <string>
#include <string_view>

#include "platform/hardware.hpp"

namespace varlo {

// SHA-256 of the UTF-8 text "varlo hwid 1", a line feed and the source, as
// 64 lower-case hex digits in digest order. The version line lets a later
// rule give other ids without colliding with these.
std::string hardware_id_of(std::string_view source);

// The id of the source read from `files` (the machine's own by default);
// none when no source gives anything. Never fails and says nothing.
std::optional<std::string> compute_hardware_id(const HardwareSourceFiles& files = {});

}  // namespace varlo
