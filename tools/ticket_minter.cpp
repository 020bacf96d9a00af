/*
 * Packs a ticket into one flat byte string, signs it with the key the constructor drew and returns
 * both as hex, so it verifies only against the same minter's public_key.
 */
#include "tools/ticket_minter.hpp"

#include <vector>

#include "common/byte_coding.hpp"
#include "platform/fatal.hpp"

namespace varlo::test {

TicketMinter::TicketMinter() {
    // A result of 1 means the library was already set up, so only a negative one is fatal.
    if (sodium_init() < 0) fatal("sodium_init failed");
    crypto_sign_keypair(public_key.data(), secret_key.data());
}

std::string TicketMinter::ticket(const Key32& connection_key, std::uint64_t steam_id, std::string_view name,
                                 std::uint64_t expiry,
                                 std::optional<std::pair<std::uint64_t, std::string>> ban) const {
    std::vector<std::uint8_t> bytes{1};
    append_u64(bytes, steam_id);
    append_u64(bytes, expiry);
    bytes.insert(bytes.end(), connection_key.begin(), connection_key.end());
    bytes.push_back(static_cast<std::uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    // No flag byte marks a ban; its fields just lengthen the signed bytes. Without one, the name
    // "bob" gives 1 + 8 + 8 + 32 + 1 + 3 = 53 bytes, 117 with the signature.
    if (ban) {
        append_u64(bytes, ban->first);
        bytes.push_back(static_cast<std::uint8_t>(ban->second.size()));
        bytes.insert(bytes.end(), ban->second.begin(), ban->second.end());
    }
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), secret_key.data());
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    return hex_encode(bytes);
}

}  // namespace varlo::test
