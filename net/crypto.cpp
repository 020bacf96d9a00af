#include "net/crypto.hpp"

#include <algorithm>
#include <initializer_list>

#include <sodium.h>

#include "common/byte_coding.hpp"
#include "platform/fatal.hpp"

namespace varlo {
namespace {

// libsodium picks its fastest code paths and opens its random source here;
// a failure leaves no random source at all.
void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) fatal("the system's random numbers");
}

template <typename T>
void wipe(T& secret) {
    sodium_memzero(&secret, sizeof secret);
}

// HMAC over several message pieces, so the expansion step needs no joined
// copy of label and counter. libsodium's streaming form takes a key of any
// length (one past the 64-byte block is hashed first).
Key32 hmac_sha256_pieces(std::span<const uint8_t> key, std::initializer_list<std::span<const uint8_t>> pieces) {
    ensure_sodium();
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    for (std::span<const uint8_t> piece : pieces) crypto_auth_hmacsha256_update(&state, piece.data(), piece.size());
    Key32 out;
    crypto_auth_hmacsha256_final(&state, out.data());
    wipe(state);
    return out;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

KeyPair::~KeyPair() { sodium_memzero(secret.data(), secret.size()); }

SessionKeys::~SessionKeys() {
    sodium_memzero(c2s.data(), c2s.size());
    sodium_memzero(s2c.data(), s2c.size());
}

KeyPair generate_keypair() {
    ensure_sodium();
    Key32 secret;
    randombytes_buf(secret.data(), secret.size());
    KeyPair pair = keypair_from_secret(secret);
    wipe(secret);
    return pair;
}

KeyPair keypair_from_secret(const Key32& secret) {
    ensure_sodium();
    KeyPair pair;
    pair.secret = secret;
    crypto_scalarmult_base(pair.public_key.data(), pair.secret.data());
    return pair;
}

std::optional<Key32> x25519(const Key32& scalar, const Key32& u) {
    ensure_sodium();
    Key32 out{};
    // libsodium refuses small-order points before computing anything, so the
    // output is only read when it reports success; the constant-time check
    // keeps the all-zero refusal ours whatever the library version does.
    bool refused = crypto_scalarmult(out.data(), scalar.data(), u.data()) != 0;
    refused = refused || sodium_is_zero(out.data(), out.size()) == 1;
    if (refused) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

std::optional<SessionKeys> agree_session_keys(const Key32& own_secret, const Key32& peer_public,
                                              const Key32& client_public, const Key32& server_public) {
    std::optional<Key32> shared = x25519(own_secret, peer_public);
    if (!shared) return std::nullopt;
    std::array<uint8_t, 64> salt;
    std::copy(client_public.begin(), client_public.end(), salt.begin());
    std::copy(server_public.begin(), server_public.end(), salt.begin() + 32);
    Key32 prk = hkdf_extract(salt, *shared);
    wipe(*shared);
    SessionKeys keys;
    hkdf_expand(prk, bytes_of(c2s_label), keys.c2s);
    hkdf_expand(prk, bytes_of(s2c_label), keys.s2c);
    wipe(prk);
    return keys;
}

std::optional<SessionKeys> derive_keys(const KeyPair& own, const Key32& server_public) {
    return agree_session_keys(own.secret, server_public, own.public_key, server_public);
}

std::optional<SessionKeys> derive_server_keys(const KeyPair& challenge_keys, const Key32& client_public) {
    return agree_session_keys(challenge_keys.secret, client_public, client_public, challenge_keys.public_key);
}

uint32_t secure_random_u32() {
    ensure_sodium();
    return randombytes_random();
}

Key32 hmac_sha256(std::span<const uint8_t> key, std::span<const uint8_t> message) {
    return hmac_sha256_pieces(key, {message});
}

Key32 hkdf_extract(std::span<const uint8_t> salt, std::span<const uint8_t> input_key) {
    return hmac_sha256(salt, input_key);
}

void hkdf_expand(const Key32& prk, std::span<const uint8_t> info, std::span<uint8_t> output) {
    if (output.size() > hkdf_max_output) fatal("hkdf_expand: output longer than 255 blocks");
    Key32 block{};
    std::size_t previous_length = 0;
    for (std::size_t done = 0, counter = 1; done < output.size(); ++counter) {
        const uint8_t counter_byte = static_cast<uint8_t>(counter);
        block = hmac_sha256_pieces(prk, {std::span<const uint8_t>(block.data(), previous_length), info,
                                         std::span<const uint8_t>(&counter_byte, 1)});
        previous_length = block.size();
        std::size_t take = std::min(block.size(), output.size() - done);
        std::copy_n(block.begin(), take, output.begin() + static_cast<std::ptrdiff_t>(done));
        done += take;
    }
    wipe(block);
}

std::vector<uint8_t> aead_seal(const Key32& key, const AeadNonce& nonce, std::span<const uint8_t> associated,
                               std::span<const uint8_t> plaintext) {
    ensure_sodium();
    std::vector<uint8_t> out(plaintext.size() + aead_tag_size);
    unsigned long long out_length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &out_length, plaintext.data(), plaintext.size(),
                                              associated.data(), associated.size(), nullptr, nonce.data(), key.data());
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

std::optional<std::vector<uint8_t>> aead_open(const Key32& key, const AeadNonce& nonce,
                                              std::span<const uint8_t> associated,
                                              std::span<const uint8_t> ciphertext_and_tag,
                                              std::vector<uint8_t> room) {
    ensure_sodium();
    if (ciphertext_and_tag.size() < aead_tag_size) return std::nullopt;
    std::vector<uint8_t> out = std::move(room);
    out.resize(ciphertext_and_tag.size() - aead_tag_size);
    unsigned long long out_length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data(), &out_length, nullptr, ciphertext_and_tag.data(),
                                                  ciphertext_and_tag.size(), associated.data(), associated.size(),
                                                  nonce.data(), key.data()) != 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

AeadNonce packet_nonce(uint32_t sequence) {
    AeadNonce nonce{};
    store_le(nonce, 0, sequence);
    return nonce;
}

std::vector<uint8_t> seal_payload(const Key32& key, uint32_t sequence, ClearHeader header,
                                  std::span<const uint8_t> plaintext) {
    return aead_seal(key, packet_nonce(sequence), header, plaintext);
}

void seal_payload_in_place(const Key32& key, uint32_t sequence, ClearHeader header, std::vector<uint8_t>& datagram,
                           std::size_t payload_offset) {
    ensure_sodium();
    const std::size_t payload_size = datagram.size() - payload_offset;
    datagram.resize(datagram.size() + aead_tag_size);
    uint8_t* payload = datagram.data() + payload_offset;
    const AeadNonce nonce = packet_nonce(sequence);
    // Detached, the tag follows the ciphertext as the combined form writes it.
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(payload, payload + payload_size, nullptr, payload, payload_size,
                                                       header.data(), header.size(), nullptr, nonce.data(),
                                                       key.data());
}

std::optional<std::vector<uint8_t>> open_datagram(const Key32& key, uint32_t sequence,
                                                  std::span<const uint8_t> datagram, std::vector<uint8_t> room) {
    if (datagram.size() < clear_header_size + aead_tag_size) return std::nullopt;
    return aead_open(key, packet_nonce(sequence), datagram.first(clear_header_size),
                     datagram.subspan(clear_header_size), std::move(room));
}

std::string hex_encode(std::span<const uint8_t> bytes) {
    // sodium_bin2hex writes a terminating zero after the digits.
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

std::optional<Key32> hex_decode_key(std::string_view text) {
    Key32 key{};
    if (text.size() != key.size() * 2) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = decode_hex(text);
    if (!bytes) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::optional<std::vector<uint8_t>> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    // An empty vector has no buffer to hand over, and the library may not be
    // given a null one.
    if (text.empty()) return std::vector<uint8_t>{};
    std::vector<uint8_t> bytes(text.size() / 2);
    std::size_t decoded = 0;
    // No characters to skip and no end pointer: sodium_hex2bin then fails on
    // any character that is not a hex digit, wherever it stands.
    if (sodium_hex2bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded, nullptr) != 0 ||
        decoded != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

bool ed25519_signature_holds(const Key32& public_key, std::span<const uint8_t> message,
                             std::span<const uint8_t, ed25519_signature_size> signature) {
    ensure_sodium();
    // libsodium's verification is the strict one (checked: it refuses S at or
    // above the order, small-order R and small-order keys).
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) == 0;
}

}  // namespace varlo
