// Sign-in tickets as the server checks them. The first byte picks the form:
// a ticket text as it came, a ticket body signed with the test's backend key
// (so the fields behind the signature are read), or the text reader alone.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/text.hpp"
#include "fuzz/fuzz_input.hpp"
#include "net/crypto.hpp"
#include "net/sign_in_ticket.hpp"

using namespace varlo;

namespace {

struct BackendKeys {
    Key32 public_key{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
};

const BackendKeys& backend_keys() {
    static const BackendKeys keys = [] {
        if (sodium_init() < 0) varlo::fuzz::broken("sodium_init");
        BackendKeys made;
        std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};
        seed.fill(0x5A);
        crypto_sign_seed_keypair(made.public_key.data(), made.secret_key.data(), seed.data());
        return made;
    }();
    return keys;
}

std::string signed_ticket(std::span<const uint8_t> body) {
    std::vector<uint8_t> message(body.begin(), body.end());
    if (message.size() < ticket_name_offset) message.resize(ticket_name_offset, 0);
    message[0] = ticket_version;
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), backend_keys().secret_key.data());
    message.insert(message.end(), signature.begin(), signature.end());
    return hex_encode(message);
}

void check_result(const TicketResult& result) {
    if (result.signed_in) {
        fuzz::check(result.refusal.empty(), "a refusal beside a sign-in");
        fuzz::check(is_valid_utf8(result.name), "a ticket name that is not UTF-8");
        if (result.ban) fuzz::check(is_valid_utf8(result.ban->reason), "a ban reason that is not UTF-8");
    } else {
        fuzz::check(!result.refusal.empty(), "a refusal without a reason");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const uint8_t form = input.u8();
    // Any second from about 1685 to 2255, so that the clock's nanoseconds do not overflow.
    const auto wall_now = std::chrono::system_clock::time_point(
        std::chrono::seconds(static_cast<int64_t>(input.u64() % 18'000'000'000) - 9'000'000'000));
    Key32 client_key{};
    const bool key_from_ticket = input.flag();
    switch (form % 3) {
        case 0: {
            const std::string text(fuzz::text_of(input.rest()));
            check_result(check_ticket(text, client_key, backend_keys().public_key, wall_now));
            break;
        }
        case 1: {
            const std::span<const uint8_t> body = input.rest();
            if (key_from_ticket && body.size() >= 49) std::copy_n(body.begin() + 17, 32, client_key.begin());
            check_result(check_ticket(signed_ticket(body), client_key, backend_keys().public_key, wall_now));
            break;
        }
        default: {
            const std::size_t bound = input.u16();
            const std::size_t position = input.u16();
            const std::span<const uint8_t> bytes = input.rest();
            if (Result<std::pair<std::string, std::size_t>> text = read_ticket_text(bytes, bound, position)) {
                fuzz::check(text->second <= bytes.size() && text->second <= bound, "a text read past its bound");
                fuzz::check(is_valid_utf8(text->first), "a ticket text that is not UTF-8");
            }
        }
    }
    return 0;
}
