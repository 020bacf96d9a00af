/*
 * Hashes a versioned text built from the machine's hardware source into a hex id.
 */
#include "varlo/account/records/hardware_id.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <sodium.h>

#include "net/crypto.hpp"

namespace varlo {

std::string hardware_id_of(std::string_view source) {
    const std::string text = fmt::format("varlo hwid 1\n{}", source);
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hex_encode(digest);
}

std::optional<std::string> compute_hardware_id(const HardwareSourceFiles& files) {
    const std::optional<std::string> source = read_hardware_source(files);
    // No source gives no id; hashing an empty text instead would give all such machines the same
    // one.
    if (!source) return std::nullopt;
    return hardware_id_of(*source);
}

}  // namespace varlo
