#pragma once

// Bytes written as text for the net tests: hex in either direction, keys
// from hex, and the bytes of a string.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/crypto.hpp"
#include "net/shared_bytes.hpp"

namespace varlo::test {

// Hex text of any even length as bytes; blanks are skipped so long vectors
// can be laid out as they are printed.
std::vector<uint8_t> bytes_from_hex(std::string_view text);

Key32 key_from_hex(std::string_view text);

std::vector<uint8_t> bytes_of(std::string_view text);

// The same as a reliable message's bytes.
SharedBytes shared_bytes_of(std::string_view text);

std::string hex_of(const std::vector<uint8_t>& bytes);

}  // namespace varlo::test
