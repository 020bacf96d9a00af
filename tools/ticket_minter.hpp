#pragma once

// Sign-in tickets signed with a backend key of the test's own, in the byte
// form the server checks (net/sign_in_ticket.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sodium.h>

#include "net/crypto.hpp"

namespace varlo::test {

class TicketMinter {
public:
    // A fresh Ed25519 key pair.
    TicketMinter();

    Key32 public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

    // The hex text of a signed ticket for the connection key; a ban is its
    // end in Unix seconds and its reason.
    std::string ticket(const Key32& connection_key, std::uint64_t steam_id, std::string_view name,
                       std::uint64_t expiry, std::optional<std::pair<std::uint64_t, std::string>> ban = {}) const;
};

}  // namespace varlo::test
