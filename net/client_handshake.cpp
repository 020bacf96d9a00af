#include "net/client_handshake.hpp"

#include <string_view>
#include <vector>

#include "net/handshake.hpp"

namespace varlo {
namespace {

std::string joined_from(const std::vector<std::string>& words, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (i > first) out += ' ';
        out += words[i];
    }
    return out;
}

void hold_challenge(ClientHandshake& handshake, const std::vector<std::string>& words) {
    std::optional<uint32_t> number = words.size() > 1 ? read_u32_word(words[1]) : std::nullopt;
    std::optional<Key32> key = words.size() > 2 ? hex_decode_key(words[2]) : std::nullopt;
    if (number && key) handshake.held_challenge = HeldChallenge{*number, *key};
    // Either way the next request leaves in this same poll.
    handshake.tries = 0;
    handshake.last_try.reset();
}

}  // namespace

HandshakeOutcome handle_handshake_message(ClientHandshake& handshake, const KeyPair& own_keys,
                                          std::span<const uint8_t> datagram) {
    std::vector<std::string> words = connectionless_words(datagram);
    if (words.empty()) return {};
    const std::string& name = words.front();
    if (name == "challenge") {
        if (!handshake.held_challenge) hold_challenge(handshake, words);
        return {};
    }
    if (name == "connected") {
        if (!handshake.held_challenge) return {};
        std::optional<uint64_t> client_number = words.size() > 1 ? read_u64_word(words[1]) : std::nullopt;
        if (!client_number) return {};
        std::optional<SessionKeys> keys = derive_keys(own_keys, handshake.held_challenge->server_key);
        if (!keys) return HandshakeFailed{std::string(bad_server_key_reason)};
        return HandshakeConnected{*client_number, handshake.held_challenge->number, *keys};
    }
    if (name == "reject") return HandshakeFailed{server_refused_reason(joined_from(words, 1))};
    return {};
}

HandshakeRequest handshake_request_step(ClientHandshake& handshake, Instant now) {
    if (handshake.last_try && (now < *handshake.last_try || now - *handshake.last_try < handshake_retry_interval)) {
        return HandshakeRequest::Wait;
    }
    if (handshake.tries >= max_handshake_tries) return HandshakeRequest::GiveUp;
    ++handshake.tries;
    handshake.last_try = now;
    return handshake.held_challenge ? HandshakeRequest::SendConnect : HandshakeRequest::SendGetchallenge;
}

}  // namespace varlo
