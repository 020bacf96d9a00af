#pragma once

// The crypto of the protocol over libsodium: X25519 key pairs and agreement,
// HMAC-SHA256 and our HKDF on it, ChaCha20-Poly1305 sealing of data packets,
// hex coding of keys, Ed25519 strict verification, secure random numbers.
// Secrets are wiped when their records go.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varlo {

using Key32 = std::array<uint8_t, 32>;

inline constexpr std::size_t clear_header_size = 16;
inline constexpr std::size_t aead_tag_size = 16;
inline constexpr std::size_t aead_nonce_size = 12;

using AeadNonce = std::array<uint8_t, aead_nonce_size>;
using ClearHeader = std::span<const uint8_t, clear_header_size>;

// The key material of one end of one connection. The secret is kept exactly
// as drawn (clamped only inside each X25519 use) and wiped when the pair goes.
struct KeyPair {
    Key32 secret{};
    Key32 public_key{};

    KeyPair() = default;
    KeyPair(const KeyPair&) = default;
    KeyPair& operator=(const KeyPair&) = default;
    ~KeyPair();
};

// One key per direction: the client seals with c2s and opens with s2c, the
// server the reverse. Wiped when the record goes.
struct SessionKeys {
    Key32 c2s{};
    Key32 s2c{};

    SessionKeys() = default;
    SessionKeys(const SessionKeys&) = default;
    SessionKeys& operator=(const SessionKeys&) = default;
    ~SessionKeys();
};

// A fresh pair from the system's random source; a failing source stops the
// program with "the system's random numbers".
KeyPair generate_keypair();

// The pair of a given secret: the public key is X25519 of it with u = 9.
KeyPair keypair_from_secret(const Key32& secret);

// X25519 (the scalar clamped, bit 255 of u ignored); nothing when the result
// is all zero, which a point of small order gives.
std::optional<Key32> x25519(const Key32& scalar, const Key32& u);

// The client's side of the agreement with the server's key from "challenge".
// Nothing when the shared secret is all zero (a small-order peer key).
std::optional<SessionKeys> derive_keys(const KeyPair& own, const Key32& server_public);

// The server's side with the challenge's key pair and the client's key from
// "connect": the same keys the client derives, or nothing for an all-zero
// shared secret.
std::optional<SessionKeys> derive_server_keys(const KeyPair& challenge_keys, const Key32& client_public);

// A number from the system's secure random source, which an observer of
// earlier numbers cannot predict.
uint32_t secure_random_u32();

// The agreement for either end: X25519 of own_secret and peer_public, then
// HKDF with the salt client_public followed by server_public, so both ends
// reach the same keys whichever of them computes. The shared secret is wiped
// before returning.
std::optional<SessionKeys> agree_session_keys(const Key32& own_secret, const Key32& peer_public,
                                              const Key32& client_public, const Key32& server_public);

// The two HKDF-Expand labels; both are 22 bytes and differ.
inline constexpr std::string_view c2s_label = "varlo client to server";
inline constexpr std::string_view s2c_label = "varlo server to client";

// HMAC over SHA-256 for a key of any length (libsodium's); a key longer than
// the 64-byte block is hashed first.
Key32 hmac_sha256(std::span<const uint8_t> key, std::span<const uint8_t> message);

// HKDF-SHA256: the pseudorandom key from salt and input keying material, and
// the output filled from it with `info` (at most 255 blocks of 32 bytes).
Key32 hkdf_extract(std::span<const uint8_t> salt, std::span<const uint8_t> input_key);
inline constexpr std::size_t hkdf_max_output = 255 * 32;
void hkdf_expand(const Key32& prk, std::span<const uint8_t> info, std::span<uint8_t> output);

// ChaCha20-Poly1305 (IETF): ciphertext of the plaintext's length, then the tag.
std::vector<uint8_t> aead_seal(const Key32& key, const AeadNonce& nonce, std::span<const uint8_t> associated,
                               std::span<const uint8_t> plaintext);
// Nothing when the input has no room for a tag or the tag does not match.
// The result takes the storage of `room`, whatever it held, so that a caller
// opening many packets can hand back buffers instead of allocating anew.
std::optional<std::vector<uint8_t>> aead_open(const Key32& key, const AeadNonce& nonce,
                                              std::span<const uint8_t> associated,
                                              std::span<const uint8_t> ciphertext_and_tag,
                                              std::vector<uint8_t> room = {});

// The nonce of a data packet: its sequence number little-endian, then zeros.
AeadNonce packet_nonce(uint32_t sequence);

// Seals one data packet's payload with its clear header as associated data;
// the datagram is the header followed by the result.
std::vector<uint8_t> seal_payload(const Key32& key, uint32_t sequence, ClearHeader header,
                                  std::span<const uint8_t> plaintext);
// The same sealing where the payload already lies, after its header in the
// datagram being built: the bytes from `payload_offset` on are encrypted in
// place and the tag appended, so a sent packet is built in one buffer.
void seal_payload_in_place(const Key32& key, uint32_t sequence, ClearHeader header, std::vector<uint8_t>& datagram,
                           std::size_t payload_offset);

// Opens a whole datagram: the first 16 bytes are the associated data, the
// last 16 the tag. Nothing for a datagram under 32 bytes or a bad tag. The
// result takes the storage of `room`, as aead_open's does.
std::optional<std::vector<uint8_t>> open_datagram(const Key32& key, uint32_t sequence,
                                                  std::span<const uint8_t> datagram, std::vector<uint8_t> room = {});

// Bytes as lower-case hex digits, two per byte, high nibble first (a key
// gives 64).
std::string hex_encode(std::span<const uint8_t> bytes);

// Exactly 64 hex digits of either case give the key; anything else nothing.
std::optional<Key32> hex_decode_key(std::string_view text);

// Hex text of any even length, two digits of either case per byte, high
// nibble first; nothing for an odd length or any other character. The empty
// text gives no bytes.
std::optional<std::vector<uint8_t>> decode_hex(std::string_view text);

inline constexpr std::size_t ed25519_signature_size = 64;

// Ed25519 verification in its strict form: S must be below the group order,
// R and the public key must be canonical points of more than small order,
// and [S]B - [k]A must encode exactly to R.
bool ed25519_signature_holds(const Key32& public_key, std::span<const uint8_t> message,
                             std::span<const uint8_t, ed25519_signature_size> signature);

}  // namespace varlo
