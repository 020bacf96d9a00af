// Sign-in tickets minted by the test with its own Ed25519 key, checked as
// the server checks them.

#include "net/sign_in_ticket.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "tests/net/test_bytes.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::hex_of;

constexpr uint64_t now_secs = 1'700'000'000;
const auto wall_now = std::chrono::system_clock::time_point{} + std::chrono::seconds(now_secs) + 500ms;

struct BackendKeys {
    Key32 public_key{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

    BackendKeys() {
        EXPECT_EQ(sodium_init() < 0, false);
        crypto_sign_keypair(public_key.data(), secret_key.data());
    }
};

// The fields of a ticket before signing, with the knobs a forger would turn.
struct Minted {
    uint8_t version = 1;
    uint64_t steam_id = 76561198000000001ull;
    uint64_t expiry = now_secs + 60;
    Key32 connection_key{};
    std::string name = "bob";
    std::optional<uint8_t> name_length;  // a lie about the name's length
    std::vector<uint8_t> after_name;     // ban fields and anything else

    std::vector<uint8_t> message() const {
        std::vector<uint8_t> out{version};
        auto u64 = [&out](uint64_t v) {
            for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        u64(steam_id);
        u64(expiry);
        out.insert(out.end(), connection_key.begin(), connection_key.end());
        out.push_back(name_length.value_or(static_cast<uint8_t>(name.size())));
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), after_name.begin(), after_name.end());
        return out;
    }

    std::vector<uint8_t> signed_bytes(const BackendKeys& keys) const {
        std::vector<uint8_t> out = message();
        std::array<uint8_t, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr, out.data(), out.size(), keys.secret_key.data());
        out.insert(out.end(), signature.begin(), signature.end());
        return out;
    }
};

std::vector<uint8_t> ban_fields(uint64_t ends, std::string_view reason) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(ends >> (8 * i)));
    out.push_back(static_cast<uint8_t>(reason.size()));
    out.insert(out.end(), reason.begin(), reason.end());
    return out;
}

class SignInTickets : public testing::Test {
protected:
    BackendKeys backend;
    Key32 client_key = generate_keypair().public_key;
    Minted ticket = [this] {
        Minted minted;
        minted.connection_key = client_key;
        return minted;
    }();

    TicketResult check(const std::string& text, std::chrono::system_clock::time_point when = wall_now) const {
        return check_ticket(text, client_key, backend.public_key, when);
    }
    TicketResult check(const std::vector<uint8_t>& bytes) const { return check(hex_of(bytes)); }
};

TEST_F(SignInTickets, AGoodTicketSignsInUnderItsNameAndSteamId) {
    TicketResult result = check(ticket.signed_bytes(backend));
    EXPECT_TRUE(result.signed_in);
    EXPECT_EQ(result.steam_id, 76561198000000001ull);
    EXPECT_EQ(result.name, "bob");
    EXPECT_FALSE(result.ban.has_value());
    EXPECT_TRUE(result.refusal.empty());
}

TEST_F(SignInTickets, UpperCaseHexReadsTheSame) {
    std::string text = hex_of(ticket.signed_bytes(backend));
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(check(text).signed_in);
}

TEST_F(SignInTickets, NoTicketAndNoBackendKeyComeFirst) {
    EXPECT_EQ(check_ticket(std::nullopt, client_key, std::nullopt, wall_now).refusal, "not signed in");
    EXPECT_EQ(check_ticket(hex_of(ticket.signed_bytes(backend)), client_key, std::nullopt, wall_now).refusal,
              "can't check sign-ins right now (backend unreachable)");
    EXPECT_EQ(check_ticket("zz", client_key, std::nullopt, wall_now).refusal,
              "can't check sign-ins right now (backend unreachable)");
}

TEST_F(SignInTickets, TheShortestTicketHasAnEmptyName) {
    ticket.name.clear();
    std::vector<uint8_t> bytes = ticket.signed_bytes(backend);
    ASSERT_EQ(bytes.size(), 114u);
    TicketResult result = check(bytes);
    EXPECT_TRUE(result.signed_in) << result.refusal;
    EXPECT_EQ(result.name, "");
}

// A ticket text and the refusal it must get.
struct RefusalCase {
    const char* name;
    std::function<std::string(Minted&, const BackendKeys&)> text;
    std::string refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class TicketRefusals : public SignInTickets, public testing::WithParamInterface<RefusalCase> {};

TEST_P(TicketRefusals, GiveTheirText) {
    TicketResult result = check(GetParam().text(ticket, backend));
    EXPECT_FALSE(result.signed_in);
    EXPECT_EQ(result.refusal, GetParam().refusal);
}

std::string signed_text(Minted& t, const BackendKeys& keys) { return hex_of(t.signed_bytes(keys)); }

// The group order L, little-endian.
constexpr std::array<uint8_t, 32> group_order = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                 0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                                 0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

INSTANTIATE_TEST_SUITE_P(
    EveryCheck, TicketRefusals,
    testing::Values(
        RefusalCase{"odd_digit_count", [](Minted& m, const BackendKeys& k) { return signed_text(m, k) + "0"; },
                    "not a ticket"},
        RefusalCase{"letter_g", [](Minted& m, const BackendKeys& k) { return "g" + signed_text(m, k).substr(1); },
                    "not a ticket"},
        RefusalCase{"plus_sign", [](Minted& m, const BackendKeys& k) { return "+" + signed_text(m, k).substr(1); },
                    "not a ticket"},
        RefusalCase{"non_ascii",
                    [](Minted& m, const BackendKeys& k) { return "\xc3\xa9" + signed_text(m, k).substr(2); },
                    "not a ticket"},
        RefusalCase{"empty", [](Minted&, const BackendKeys&) { return std::string(); }, "not a ticket"},
        RefusalCase{"bytes_113",
                    [](Minted& m, const BackendKeys& k) {
                        m.name.clear();
                        std::vector<uint8_t> bytes = m.signed_bytes(k);
                        bytes.pop_back();
                        return hex_of(bytes);
                    },
                    "not a ticket"},
        RefusalCase{"bytes_113_signed",
                    [](Minted& m, const BackendKeys& k) {
                        // a message one byte short of the fields, properly signed
                        m.name.clear();
                        std::vector<uint8_t> message = m.message();
                        message.pop_back();
                        std::array<uint8_t, crypto_sign_BYTES> signature;
                        crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                                             k.secret_key.data());
                        message.insert(message.end(), signature.begin(), signature.end());
                        return hex_of(message);
                    },
                    "not a ticket"},
        RefusalCase{"version_2",
                    [](Minted& m, const BackendKeys& k) {
                        m.name.clear();
                        m.version = 2;
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"other_backend_key",
                    [](Minted& m, const BackendKeys&) {
                        BackendKeys other;
                        return signed_text(m, other);
                    },
                    "ticket not signed by the varlo backend"},
        RefusalCase{"changed_signed_byte",
                    [](Minted& m, const BackendKeys& k) {
                        std::vector<uint8_t> bytes = m.signed_bytes(k);
                        bytes[5] ^= 1;
                        return hex_of(bytes);
                    },
                    "ticket not signed by the varlo backend"},
        RefusalCase{"changed_signature",
                    [](Minted& m, const BackendKeys& k) {
                        std::vector<uint8_t> bytes = m.signed_bytes(k);
                        bytes.back() ^= 0x40;
                        return hex_of(bytes);
                    },
                    "ticket not signed by the varlo backend"},
        RefusalCase{"non_canonical_s",
                    [](Minted& m, const BackendKeys& k) {
                        // S + L satisfies the group equation just as S does.
                        std::vector<uint8_t> bytes = m.signed_bytes(k);
                        unsigned carry = 0;
                        for (std::size_t i = 0; i < 32; ++i) {
                            unsigned sum = bytes[bytes.size() - 32 + i] + group_order[i] + carry;
                            bytes[bytes.size() - 32 + i] = static_cast<uint8_t>(sum);
                            carry = sum >> 8;
                        }
                        return hex_of(bytes);
                    },
                    "ticket not signed by the varlo backend"},
        RefusalCase{"name_reaching_into_the_signature",
                    [](Minted& m, const BackendKeys& k) {
                        m.name_length = 4;
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"name_not_utf8",
                    [](Minted& m, const BackendKeys& k) {
                        m.name = "b\xffob";
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"one_byte_after_the_name",
                    [](Minted& m, const BackendKeys& k) {
                        m.after_name = {0};
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"seven_bytes_after_the_name",
                    [](Minted& m, const BackendKeys& k) {
                        m.after_name.assign(7, 0);
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"eight_bytes_of_ban_end_and_no_reason_length",
                    [](Minted& m, const BackendKeys& k) {
                        m.after_name.assign(8, 0);
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"ban_reason_past_the_end",
                    [](Minted& m, const BackendKeys& k) {
                        m.after_name = ban_fields(0, "cheating");
                        m.after_name.pop_back();
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"ban_reason_not_utf8",
                    [](Minted& m, const BackendKeys& k) {
                        m.after_name = ban_fields(0, "\xc3(");
                        return signed_text(m, k);
                    },
                    "not a ticket"},
        RefusalCase{"expired",
                    [](Minted& m, const BackendKeys& k) {
                        m.expiry = now_secs - 1;
                        return signed_text(m, k);
                    },
                    "sign-in ticket expired"},
        RefusalCase{"another_connection",
                    [](Minted& m, const BackendKeys& k) {
                        m.connection_key[0] ^= 1;
                        return signed_text(m, k);
                    },
                    "ticket is for another connection"},
        RefusalCase{"expired_and_another_connection",
                    [](Minted& m, const BackendKeys& k) {
                        m.connection_key[0] ^= 1;
                        m.expiry = now_secs - 1;
                        return signed_text(m, k);
                    },
                    "sign-in ticket expired"}),
    [](const testing::TestParamInfo<RefusalCase>& item) { return std::string(item.param.name); });

TEST_F(SignInTickets, EveryShortTrailOfOneToSevenBytesIsNotATicket) {
    for (std::size_t extra = 1; extra <= 7; ++extra) {
        ticket.after_name.assign(extra, 0x20);
        EXPECT_EQ(check(ticket.signed_bytes(backend)).refusal, "not a ticket") << extra << " bytes";
    }
}

TEST_F(SignInTickets, ExpiryHoldsThroughItsOwnSecond) {
    ticket.expiry = now_secs;
    const std::string text = hex_of(ticket.signed_bytes(backend));
    const auto second = std::chrono::system_clock::time_point{} + std::chrono::seconds(now_secs);
    EXPECT_TRUE(check(text, second).signed_in);
    EXPECT_TRUE(check(text, second + 999ms).signed_in);
    EXPECT_EQ(check(text, second + 1s).refusal, "sign-in ticket expired");
}

TEST_F(SignInTickets, AClockBefore1970ExpiresNothing) {
    ticket.expiry = 0;
    const std::string text = hex_of(ticket.signed_bytes(backend));
    EXPECT_TRUE(check(text, std::chrono::system_clock::time_point{} - 10s).signed_in);
    EXPECT_EQ(check(text, std::chrono::system_clock::time_point{} + 1s).refusal, "sign-in ticket expired");
}

TEST_F(SignInTickets, ABanComesWithItsEndAndReason) {
    ticket.after_name = ban_fields(now_secs + 3600, "");
    TicketResult result = check(ticket.signed_bytes(backend));
    ASSERT_TRUE(result.signed_in) << result.refusal;
    EXPECT_EQ(result.ban, (TicketBan{now_secs + 3600, ""}));

    ticket.after_name = ban_fields(0, "cheating");
    result = check(ticket.signed_bytes(backend));
    ASSERT_TRUE(result.signed_in) << result.refusal;
    EXPECT_EQ(result.ban, (TicketBan{std::nullopt, "cheating"}));
}

TEST_F(SignInTickets, BytesAfterTheBanAreSignedButNotRead) {
    ticket.after_name = ban_fields(0, "spam");
    ticket.after_name.insert(ticket.after_name.end(), {0xff, 0xfe, 0x00});
    TicketResult result = check(ticket.signed_bytes(backend));
    ASSERT_TRUE(result.signed_in) << result.refusal;
    EXPECT_EQ(result.ban, (TicketBan{std::nullopt, "spam"}));
}

// Scalars of the group equation, computed with the library's group arithmetic.
using Scalar = std::array<uint8_t, crypto_core_ed25519_SCALARBYTES>;

Scalar reduced(const uint8_t* wide, std::size_t size) {
    std::array<uint8_t, crypto_core_ed25519_NONREDUCEDSCALARBYTES> input{};
    std::copy_n(wide, size, input.begin());
    Scalar out;
    crypto_core_ed25519_scalar_reduce(out.data(), input.data());
    return out;
}

// k = SHA-512(R || A || message) mod L.
Scalar challenge_scalar(const Key32& r, const Key32& a, const std::vector<uint8_t>& message) {
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, r.data(), r.size());
    crypto_hash_sha512_update(&state, a.data(), a.size());
    crypto_hash_sha512_update(&state, message.data(), message.size());
    std::array<uint8_t, crypto_hash_sha512_BYTES> hash;
    crypto_hash_sha512_final(&state, hash.data());
    return reduced(hash.data(), hash.size());
}

const Key32 identity_point = [] {
    Key32 point{};
    point[0] = 1;
    return point;
}();

TEST_F(SignInTickets, ASmallOrderRThatSatisfiesTheEquationIsRefused) {
    // With R the identity, S = k * a makes [S]B - [k]A encode to R exactly,
    // which a loose verifier would accept.
    const std::vector<uint8_t> message = ticket.message();
    std::array<uint8_t, crypto_scalarmult_curve25519_BYTES> clamped;
    ASSERT_EQ(crypto_sign_ed25519_sk_to_curve25519(clamped.data(), backend.secret_key.data()), 0);
    const Scalar a = reduced(clamped.data(), clamped.size());
    const Scalar k = challenge_scalar(identity_point, backend.public_key, message);
    Scalar s;
    crypto_core_ed25519_scalar_mul(s.data(), k.data(), a.data());

    Key32 s_b;
    Key32 k_a;
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(s_b.data(), s.data()), 0);
    ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(k_a.data(), k.data(), backend.public_key.data()), 0);
    ASSERT_EQ(s_b, k_a);  // the forgery holds as an equation

    std::vector<uint8_t> bytes = message;
    bytes.insert(bytes.end(), identity_point.begin(), identity_point.end());
    bytes.insert(bytes.end(), s.begin(), s.end());
    EXPECT_EQ(check(bytes).refusal, "ticket not signed by the varlo backend");
}

TEST_F(SignInTickets, ASmallOrderBackendKeyIsRefused) {
    // Under the identity as key, R = identity and S = 0 "sign" any message.
    std::vector<uint8_t> bytes = ticket.message();
    bytes.insert(bytes.end(), identity_point.begin(), identity_point.end());
    bytes.insert(bytes.end(), 32, 0);
    TicketResult result = check_ticket(hex_of(bytes), client_key, identity_point, wall_now);
    EXPECT_EQ(result.refusal, "ticket not signed by the varlo backend");
}

TEST(TicketHex, DecodesEvenLengthsOfEitherCase) {
    EXPECT_EQ(decode_hex(""), std::vector<uint8_t>{});
    EXPECT_EQ(decode_hex("0aFf10"), (std::vector<uint8_t>{0x0a, 0xff, 0x10}));
    EXPECT_EQ(decode_hex("0a1"), std::nullopt);
    EXPECT_EQ(decode_hex("0g"), std::nullopt);
    EXPECT_EQ(decode_hex("+1"), std::nullopt);
    EXPECT_EQ(decode_hex("\xc3\xa9"), std::nullopt);
    const std::string key_text = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    std::optional<std::vector<uint8_t>> bytes = decode_hex(key_text);
    ASSERT_TRUE(bytes.has_value());
    std::optional<Key32> key = hex_decode_key(key_text);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), key->begin(), key->end()));
}

TEST(TicketText, ReadsALengthAndUtf8WithinItsBound) {
    const std::vector<uint8_t> bytes{3, 'a', 'b', 'c', 2, 0xc3, 0xa9, 9};
    EXPECT_EQ(read_ticket_text(bytes, bytes.size(), 0), (std::pair<std::string, std::size_t>{"abc", 4}));
    EXPECT_EQ(read_ticket_text(bytes, bytes.size(), 4), (std::pair<std::string, std::size_t>{"\xc3\xa9", 7}));
    EXPECT_EQ(read_ticket_text(bytes, 6, 4).error(), "not a ticket");  // text past the bound
    EXPECT_EQ(read_ticket_text(bytes, 8, 7).error(), "not a ticket");  // text past the end
    EXPECT_EQ(read_ticket_text(bytes, 8, 8).error(), "not a ticket");  // no length byte
    const std::vector<uint8_t> broken{2, 0xc3, 0x28};
    EXPECT_EQ(read_ticket_text(broken, 3, 0).error(), "not a ticket");  // not UTF-8
}

TEST(TicketClock, WholeSecondsSince1970) {
    const auto epoch = std::chrono::system_clock::time_point{};
    EXPECT_EQ(unix_time_secs(epoch + 1999ms), 1u);
    EXPECT_EQ(unix_time_secs(epoch), 0u);
    EXPECT_EQ(unix_time_secs(epoch - 5s), 0u);
}

}  // namespace
}  // namespace varlo
