#pragma once

// SHA-256 over bytes as they arrive: a file copied chunk by chunk, a download
// read piece by piece, each piece added once and never held whole. OpenSSL's
// digest does the work (it hashes several times faster than the other
// libraries we link). Entry points: Sha256Digest (add, finish),
// sha256_of, sha256_hex.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace varlo {

using Sha256 = std::array<std::uint8_t, 32>;

class Sha256Digest {
public:
    Sha256Digest();
    Sha256Digest(Sha256Digest&&) noexcept;
    Sha256Digest& operator=(Sha256Digest&&) noexcept;
    ~Sha256Digest();

    void add(std::span<const std::uint8_t> bytes);
    void add(std::string_view bytes);

    // The digest of everything added; the object then starts over, empty.
    Sha256 finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

Sha256 sha256_of(std::span<const std::uint8_t> bytes);
Sha256 sha256_of(std::string_view bytes);

// 64 lower-case hex digits, in digest order: what sha256sum prints.
std::string sha256_hex(const Sha256& digest);

}  // namespace varlo
