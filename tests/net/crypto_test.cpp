/*
 * Checks key agreement, key derivation, packet sealing and the text form of keys. Published RFC
 * vectors fix the exact outputs of the primitives, and the other tests cover what those leave
 * open: refused peer keys, the roles of the two ends, wiping of secrets and rejection of altered
 * datagrams. The parts build on one another, from x25519 through HKDF to two session keys, one for
 * each direction, which seal packets with a nonce made from the sequence number. Constants such as
 * alice_secret serve several tests as a known pair.
 */
#include "net/crypto.hpp"

#include <cstddef>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/test_bytes.hpp"

namespace varlo {
namespace {

using test::bytes_from_hex;
using test::bytes_of;
using test::hex_of;
using test::key_from_hex;

std::vector<uint8_t> to_vector(const Key32& key) { return {key.begin(), key.end()}; }

// RFC 7748, section 5.2: the two single vectors; the second u has bit 255 set.
TEST(X25519, GivesThePublishedOutputs) {
    EXPECT_EQ(x25519(key_from_hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                     key_from_hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")),
              key_from_hex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"));
    // The last byte of u is 0x93, so its top bit is set; x25519 has to mask that bit to reach the
    // published output.
    EXPECT_EQ(x25519(key_from_hex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                     key_from_hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")),
              key_from_hex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"));
}

// RFC 7748, section 5.2: k = u = 9, then k, u = X25519(k, u), k.
TEST(X25519, IteratesToThePublishedValues) {
    // Sets the first byte to 9 and the rest to zero, which is the number 9 in little-endian order,
    // the base point of the curve.
    Key32 k{9};
    Key32 u{9};
    for (int i = 1; i <= 1000; ++i) {
        std::optional<Key32> next = x25519(k, u);
        ASSERT_TRUE(next.has_value());
        // u must take the old k before k is overwritten. An output feeds the next two rounds, so
        // one wrong result spoils the end value.
        u = k;
        k = *next;
        if (i == 1) {
            EXPECT_EQ(k, key_from_hex("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
        }
    }
    EXPECT_EQ(k, key_from_hex("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));
}

// The example pairs of the RFC's exchange; the KeyPairs tests below reuse the first as a known
// secret with a known public key.
const Key32 alice_secret = key_from_hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
const Key32 alice_public = key_from_hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const Key32 bob_secret = key_from_hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6");
const Key32 bob_public = key_from_hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const Key32 rfc_shared = key_from_hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

// RFC 7748, section 6.1: both public keys and the shared secret.
TEST(KeyAgreement, ReproducesThePublishedExchange) {
    EXPECT_EQ(keypair_from_secret(alice_secret).public_key, alice_public);
    EXPECT_EQ(keypair_from_secret(bob_secret).public_key, bob_public);
    EXPECT_EQ(x25519(alice_secret, bob_public), rfc_shared);
    EXPECT_EQ(x25519(bob_secret, alice_public), rfc_shared);
}

// Rebuilds the derivation by hand with HMAC alone. Extract is HMAC keyed with the 64-byte salt
// over the shared secret; expand for a 32-byte key needs a single block, HMAC keyed with prk over
// the label and a counter byte of 1.
TEST(KeyAgreement, DerivesKeysFromSaltClientFirstAndTheTwoLabels) {
    KeyPair client = keypair_from_secret(alice_secret);
    std::optional<SessionKeys> keys = derive_keys(client, bob_public);
    ASSERT_TRUE(keys.has_value());
    // The client's public key leads whichever end does the deriving, or the two ends would get
    // different salts.
    std::vector<uint8_t> salt = to_vector(alice_public);
    salt.insert(salt.end(), bob_public.begin(), bob_public.end());
    Key32 prk = hmac_sha256(salt, rfc_shared);
    std::vector<uint8_t> c2s_message = bytes_of(c2s_label);
    c2s_message.push_back(1);
    std::vector<uint8_t> s2c_message = bytes_of(s2c_label);
    s2c_message.push_back(1);
    EXPECT_EQ(keys->c2s, hmac_sha256(prk, c2s_message));
    EXPECT_EQ(keys->s2c, hmac_sha256(prk, s2c_message));
    EXPECT_NE(keys->c2s, keys->s2c);
}

TEST(KeyAgreement, LabelsAre22BytesAndDiffer) {
    EXPECT_EQ(c2s_label.size(), 22u);
    EXPECT_EQ(s2c_label.size(), 22u);
    // Equal labels would give both directions one key, and since the nonce is made from the
    // sequence alone, equal numbers in the two directions would then repeat a nonce under it.
    EXPECT_NE(c2s_label, s2c_label);
}

TEST(KeyAgreement, BothEndsDeriveTheSameKeys) {
    KeyPair client = generate_keypair();
    KeyPair server = generate_keypair();
    std::optional<SessionKeys> client_keys = derive_keys(client, server.public_key);
    // The server passes its own secret and the client's key, then both public keys in the fixed
    // order client, server. derive_keys takes the caller's pair as the client's.
    std::optional<SessionKeys> server_keys =
        agree_session_keys(server.secret, client.public_key, client.public_key, server.public_key);
    ASSERT_TRUE(client_keys.has_value());
    ASSERT_TRUE(server_keys.has_value());
    EXPECT_EQ(client_keys->c2s, server_keys->c2s);
    EXPECT_EQ(client_keys->s2c, server_keys->s2c);
}

TEST(KeyAgreement, SwappingTheKeysInTheSaltChangesBothKeys) {
    KeyPair client = generate_keypair();
    KeyPair server = generate_keypair();
    std::optional<SessionKeys> right = derive_keys(client, server.public_key);
    // Same secret and same peer, so the shared value is unchanged; just the order of the two salt
    // halves differs.
    std::optional<SessionKeys> swapped =
        agree_session_keys(client.secret, server.public_key, server.public_key, client.public_key);
    ASSERT_TRUE(right.has_value());
    ASSERT_TRUE(swapped.has_value());
    EXPECT_NE(right->c2s, swapped->c2s);
    EXPECT_NE(right->s2c, swapped->s2c);
}

TEST(KeyAgreement, RefusesSmallOrderPeerKeys) {
    KeyPair own = generate_keypair();
    // With these points the shared value is zero whatever the secret, so the keys would not depend
    // on either secret. The third one is zero once its top bit is masked.
    Key32 zero{};
    Key32 one{1};
    Key32 zero_with_top_bit{};
    zero_with_top_bit[31] = 0x80;
    for (const Key32& peer : {zero, one, zero_with_top_bit}) {
        EXPECT_FALSE(derive_keys(own, peer).has_value()) << hex_encode(peer);
        EXPECT_FALSE(x25519(own.secret, peer).has_value()) << hex_encode(peer);
    }
}

TEST(KeyAgreement, IgnoresTheTopBitOfThePeerKey) {
    KeyPair own = generate_keypair();
    KeyPair peer = generate_keypair();
    Key32 high = peer.public_key;
    high[31] |= 0x80;
    // Without this check two refusals would compare equal below and the test would pass.
    ASSERT_TRUE(x25519(own.secret, peer.public_key).has_value());
    EXPECT_EQ(x25519(own.secret, high), x25519(own.secret, peer.public_key));
}

TEST(KeyPairs, KeepTheSecretAsDrawnAndClampOnlyInUse) {
    Key32 secret = alice_secret;
    secret[0] |= 0x07;   // bits that clamping clears
    secret[31] |= 0x80;  // and the top bit
    secret[31] &= 0xbf;  // and the bit that clamping sets
    // Clamping undoes the edits: the last byte goes from 0x2a to 0xaa here, and clamping turns
    // either into 0x6a. The public key is therefore the published one although the stored secret
    // differs.
    KeyPair pair = keypair_from_secret(secret);
    EXPECT_EQ(pair.secret, secret);
    EXPECT_EQ(pair.public_key, alice_public);
}

TEST(KeyPairs, FreshPairsDifferAndMatchTheirSecrets) {
    KeyPair a = generate_keypair();
    KeyPair b = generate_keypair();
    EXPECT_NE(a.secret, b.secret);
    EXPECT_NE(a.public_key, b.public_key);
    EXPECT_EQ(keypair_from_secret(a.secret).public_key, a.public_key);
}

// The storage outlives the object, so what its destructor left is visible.
template <typename T>
struct Storage {
    alignas(T) unsigned char bytes[sizeof(T)];
};

// Copies value into the storage by placement new and ends the copy's life by hand, without freeing
// anything. The caller's value stays alive, and the pointer returned is good as long as the
// storage is.
template <typename T>
const uint8_t* destroyed_in(Storage<T>& storage, const T& value) {
    T* object = new (storage.bytes) T(value);
    object->~T();
    return storage.bytes;
}

TEST(KeyPairs, SecretsAreWipedWhenThePairGoes) {
    Storage<KeyPair> storage;
    KeyPair pair = keypair_from_secret(alice_secret);
    const uint8_t* left = destroyed_in(storage, pair);
    EXPECT_EQ(std::vector<uint8_t>(left + offsetof(KeyPair, secret), left + offsetof(KeyPair, secret) + 32),
              std::vector<uint8_t>(32, 0));
    // The public key is left alone, and finding it here proves that the pair was really written,
    // so the zeros above come from the destructor.
    EXPECT_EQ(std::vector<uint8_t>(left + offsetof(KeyPair, public_key),
                                   left + offsetof(KeyPair, public_key) + 32),
              to_vector(alice_public));
}

TEST(KeyPairs, SessionKeysAreWipedWhenTheyGo) {
    Storage<SessionKeys> storage;
    SessionKeys keys;
    keys.c2s.fill(0x11);
    keys.s2c.fill(0x22);
    const uint8_t* left = destroyed_in(storage, keys);
    EXPECT_EQ(std::vector<uint8_t>(left, left + sizeof(SessionKeys)), std::vector<uint8_t>(sizeof(SessionKeys), 0));
}

struct HmacCase {
    const char* name;
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    const char* mac;  // a prefix of the output when the case is truncated
};

void PrintTo(const HmacCase& c, std::ostream* out) { *out << c.name; }

class HmacVectors : public testing::TestWithParam<HmacCase> {};

TEST_P(HmacVectors, GiveThePublishedMac) {
    const HmacCase& c = GetParam();
    std::string mac = hex_of(to_vector(hmac_sha256(c.key, c.data)));
    // Compares as many digits as the case gives: 64 for a full output, 32 for the truncated case,
    // which has the first 16 bytes.
    EXPECT_EQ(mac.substr(0, std::string(c.mac).size()), c.mac);
}

// Bytes counting up from first, modulo 256: counting(0xf0, 10) is f0 to f9, and counting(0xb0, 80)
// ends exactly at ff.
std::vector<uint8_t> counting(uint8_t first, std::size_t count) {
    std::vector<uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

// RFC 4231, section 4 (HMAC-SHA-256 rows).
INSTANTIATE_TEST_SUITE_P(
    Rfc4231, HmacVectors,
    testing::Values(
        HmacCase{"case1", std::vector<uint8_t>(20, 0x0b), bytes_of("Hi There"),
                 "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        HmacCase{"case2", bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
                 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        HmacCase{"case3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
                 "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        HmacCase{"case4", counting(1, 25), std::vector<uint8_t>(50, 0xcd),
                 "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        HmacCase{"case5_truncated", std::vector<uint8_t>(20, 0x0c), bytes_of("Test With Truncation"),
                 "a3b6167473100ee06e0c796c2955552b"},
        HmacCase{"case6_long_key", std::vector<uint8_t>(131, 0xaa),
                 bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
                 "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        HmacCase{"case7_long_key_and_data", std::vector<uint8_t>(131, 0xaa),
                 bytes_of("This is a test using a larger than block-size key and a larger than block-size data. "
                          "The key needs to be hashed before being used by the HMAC algorithm."),
                 "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"}),
    [](const testing::TestParamInfo<HmacCase>& item) { return std::string(item.param.name); });

struct HkdfCase {
    const char* name;
    std::vector<uint8_t> ikm;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> info;
    const char* prk;
    const char* okm;
};

void PrintTo(const HkdfCase& c, std::ostream* out) { *out << c.name; }

class HkdfVectors : public testing::TestWithParam<HkdfCase> {};

TEST_P(HkdfVectors, GiveThePublishedKeys) {
    const HkdfCase& c = GetParam();
    Key32 prk = hkdf_extract(c.salt, c.ikm);
    EXPECT_EQ(hex_of(to_vector(prk)), c.prk);
    // The wanted length is read off the expected text, two digits to a byte: 84 digits ask for 42
    // bytes. The 82 bytes of the second case take three 32-byte blocks, so the chaining of blocks
    // is covered too.
    std::vector<uint8_t> okm(std::string(c.okm).size() / 2);
    hkdf_expand(prk, c.info, okm);
    EXPECT_EQ(hex_of(okm), c.okm);
}

// RFC 5869, appendix A.1 to A.3 (SHA-256).
INSTANTIATE_TEST_SUITE_P(
    Rfc5869, HkdfVectors,
    testing::Values(
        HkdfCase{"case1", std::vector<uint8_t>(22, 0x0b), counting(0x00, 13), counting(0xf0, 10),
                 "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
                 "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        HkdfCase{"case2_long_inputs", counting(0x00, 80), counting(0x60, 80), counting(0xb0, 80),
                 "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
                 "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e5"
                 "90e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        HkdfCase{"case3_empty_salt_and_info", std::vector<uint8_t>(22, 0x0b), {}, {},
                 "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
                 "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"}),
    [](const testing::TestParamInfo<HkdfCase>& item) { return std::string(item.param.name); });

// RFC 8439, section 2.8.2.
TEST(Aead, SealsAndOpensThePublishedExample) {
    Key32 key = key_from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    AeadNonce nonce{0x07, 0x00, 0x00, 0x00, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
    std::vector<uint8_t> aad = bytes_from_hex("50515253c0c1c2c3c4c5c6c7");
    std::vector<uint8_t> plaintext = bytes_of(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.");
    std::vector<uint8_t> expected = bytes_from_hex(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
        "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
        "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
        "3ff4def08e4b7a9de576d26586cec64b6116"
        "1ae10b594f09e26a7e902ecbd0600691");
    // The result is the 114 bytes of ciphertext, as long as the plaintext, followed by the 16-byte
    // tag.
    EXPECT_EQ(aead_seal(key, nonce, aad, plaintext), expected);
    EXPECT_EQ(aead_open(key, nonce, aad, expected), plaintext);
}

TEST(PacketSealing, NonceIsTheSequenceLittleEndianThenZeros) {
    // 0x04030201 gives the bytes 01 02 03 04, and the other eight of the twelve stay zero. The
    // nonce depends on nothing else, so a sequence must not be used twice with one key.
    AeadNonce expected{0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(packet_nonce(0x04030201), expected);
}

class SealedPacket : public testing::Test {
protected:
    Key32 key = key_from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    uint32_t sequence = 7;
    // The sequence in bytes 6 to 9 agrees with the member above, but sealing takes the member, so
    // a test can vary the sequence without touching the header.
    std::vector<uint8_t> header = bytes_from_hex("0100 2a000000 07000000 03000000 0500");
    std::vector<uint8_t> payload = bytes_of("hello");

    // Seals whatever payload holds at the time of the call, so a test that changes payload must
    // call it again.
    std::vector<uint8_t> datagram() const {
        std::vector<uint8_t> out = header;
        std::vector<uint8_t> sealed = seal_payload(key, sequence, ClearHeader(header.data(), 16), payload);
        out.insert(out.end(), sealed.begin(), sealed.end());
        return out;
    }
};

TEST_F(SealedPacket, OpensWithTheSameKeyAndSequence) {
    std::vector<uint8_t> d = datagram();
    EXPECT_EQ(d.size(), 16 + payload.size() + 16);
    EXPECT_EQ(open_datagram(key, sequence, d), payload);
}

TEST_F(SealedPacket, AnyChangedBitOfHeaderCiphertextOrTagFailsToOpen) {
    const std::vector<uint8_t> good = datagram();
    for (std::size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> changed = good;
            // Flips one bit at a time, giving 37 × 8 = 296 datagrams. The header is sent
            // unencrypted but is covered by the tag, so its bits count too.
            changed[byte] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_FALSE(open_datagram(key, sequence, changed).has_value()) << "byte " << byte << " bit " << bit;
        }
    }
}

TEST_F(SealedPacket, AnotherSequenceOrKeyFailsToOpen) {
    std::vector<uint8_t> d = datagram();
    // The header bytes are unchanged, so it is the nonce made from the sequence that no longer
    // fits.
    EXPECT_FALSE(open_datagram(key, sequence + 1, d).has_value());
    Key32 other = key;
    other[0] ^= 1;
    EXPECT_FALSE(open_datagram(other, sequence, d).has_value());
}

// Sealing where the payload lies gives the same datagram as sealing a copy,
// for payloads from empty to a full datagram's.
TEST_F(SealedPacket, SealingInPlaceGivesTheSameDatagram) {
    // 63, 64 and 65 lie around the 64-byte block of ChaCha20, where a last block goes from partial
    // to full to a new one.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                   std::size_t{65}, std::size_t{2000}}) {
        payload.resize(size);
        // Adjacent 64-byte blocks differ, since 64 × 7 is not a multiple of 256, so mixed-up
        // blocks would show.
        for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
        std::vector<uint8_t> in_place = header;
        in_place.insert(in_place.end(), payload.begin(), payload.end());
        // The last argument is where the payload starts; the part before it stays as it is and the
        // tag is appended, so the buffer grows by 16.
        seal_payload_in_place(key, sequence, ClearHeader(header.data(), 16), in_place, header.size());
        EXPECT_EQ(in_place, datagram()) << size;
        EXPECT_EQ(open_datagram(key, sequence, in_place), payload) << size;
    }
}

TEST_F(SealedPacket, EmptyPayloadIsJustTheTag) {
    payload.clear();
    std::vector<uint8_t> d = datagram();
    EXPECT_EQ(d.size(), 32u);
    // An empty vector is a success and is distinct from the empty optional of a failure.
    EXPECT_EQ(open_datagram(key, sequence, d), std::vector<uint8_t>{});
    // 31 bytes cannot hold header and tag; nor can the bare 16 or the empty datagram below.
    d.pop_back();
    EXPECT_FALSE(open_datagram(key, sequence, d).has_value());
    EXPECT_FALSE(open_datagram(key, sequence, std::vector<uint8_t>(16, 0)).has_value());
    EXPECT_FALSE(open_datagram(key, sequence, std::vector<uint8_t>{}).has_value());
}

TEST(KeyText, EncodesLowerCaseHighNibbleFirst) {
    Key32 bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(hex_encode(bytes), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // f0 and a9 have unequal halves, so swapped nibbles would show as 0f9a.
    EXPECT_EQ(hex_encode(key_from_hex("f0a9" + std::string(60, '0'))), "f0a9" + std::string(60, '0'));
}

struct KeyTextCase {
    const char* name;
    std::string text;
    // A text that decodes must spell counting_text in either case, as the test encodes the key
    // again and compares with it.
    bool decodes;
};

void PrintTo(const KeyTextCase& c, std::ostream* out) { *out << c.name; }

class KeyTextDecoding : public testing::TestWithParam<KeyTextCase> {};

const std::string counting_text = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST_P(KeyTextDecoding, AcceptsExactly64HexDigits) {
    const KeyTextCase& c = GetParam();
    std::optional<Key32> key = hex_decode_key(c.text);
    ASSERT_EQ(key.has_value(), c.decodes);
    if (c.decodes) {
        EXPECT_EQ(hex_encode(*key), counting_text);
    }
}

std::string upper(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return text;
}

// The bad characters replace others so that the length stays 64 and the digit check itself must
// refuse them; the non-ASCII letter takes two bytes, hence 62 digits before it. 62 and 66 are even
// lengths, while 63 and 65 leave half a byte.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTextDecoding,
    testing::Values(KeyTextCase{"lower_case", counting_text, true},
                    KeyTextCase{"upper_case", upper(counting_text), true},
                    KeyTextCase{"chars_62", counting_text.substr(0, 62), false},
                    KeyTextCase{"chars_66", counting_text + "20", false},
                    KeyTextCase{"chars_63", counting_text.substr(0, 63), false},
                    KeyTextCase{"chars_65", counting_text + "2", false},
                    KeyTextCase{"one_non_hex", counting_text.substr(0, 40) + "g" + counting_text.substr(41), false},
                    KeyTextCase{"space_inside", counting_text.substr(0, 40) + " " + counting_text.substr(41), false},
                    KeyTextCase{"non_ascii", counting_text.substr(0, 62) + "\xc3\xa9", false},
                    KeyTextCase{"sign", "+" + counting_text.substr(1), false},
                    KeyTextCase{"empty", "", false}),
    [](const testing::TestParamInfo<KeyTextCase>& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace varlo
