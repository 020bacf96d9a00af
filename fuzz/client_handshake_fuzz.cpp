// The client's side of the handshake: a run of connectionless datagrams from
// "the server" (each a length byte and its text, sent with byte 0 in front
// unless the text's first byte asks for it raw), with the request step run
// between them at a clock that moves by fuzzed steps.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "net/client_handshake.hpp"
#include "net/handshake.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const KeyPair own_keys = [] {
        Key32 secret{};
        secret.fill(0x42);
        return keypair_from_secret(secret);
    }();
    fuzz::FuzzInput input(data, size);
    ClientHandshake handshake;
    Instant now = Instant{} + std::chrono::hours(1);
    while (!input.empty()) {
        const uint8_t op = input.u8();
        if (op & 1) {
            now += std::chrono::milliseconds(input.u16() % 2000);
            const HandshakeRequest request = handshake_request_step(handshake, now);
            fuzz::check(handshake.tries <= max_handshake_tries, "more tries than the limit");
            if (request == HandshakeRequest::GiveUp) return 0;
            continue;
        }
        const std::vector<uint8_t> text = input.sized_vector(true);
        const std::vector<uint8_t> datagram =
            (op & 2) ? text : connectionless_packet(fuzz::text_of(text));
        HandshakeOutcome outcome = handle_handshake_message(handshake, own_keys, datagram);
        if (auto* connected = std::get_if<HandshakeConnected>(&outcome)) {
            fuzz::check(handshake.held_challenge.has_value() &&
                            connected->connection_id == handshake.held_challenge->number,
                        "connected without the challenge held");
            return 0;
        }
        if (std::holds_alternative<HandshakeFailed>(outcome)) return 0;
    }
    return 0;
}
