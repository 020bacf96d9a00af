#include "net/server_handshake.hpp"

#include <optional>
#include <string>

#include "net/handshake.hpp"
#include "net/server_query.hpp"

namespace varlo {
namespace {

// What one connectionless request is and where its answer goes. An answer
// is sent only when it is no larger than the request, so that no sender, with
// a forged source address or not, gets the server to send more bytes than it
// sent itself; a shorter request gets silence.
struct Request {
    const SocketAddress& from;
    std::size_t size;  // raw bytes, byte 0 included
};

void answer(const NetServer& net, const Request& request, const std::vector<uint8_t>& reply) {
    if (reply.size() > request.size) return;
    (void)net.socket.send_to(request.from, reply);
}

uint32_t draw_challenge_number() {
    for (;;) {
        const uint32_t number = secure_random_u32();
        if (number != 0) return number;
    }
}

void answer_getchallenge(NetServer& net, const Request& request, Instant now) {
    auto found = net.pending_challenges.find(request.from);
    if (found == net.pending_challenges.end()) {
        if (net.pending_challenges.size() >= max_pending_challenges) return;
        found =
            net.pending_challenges
                .emplace(request.from, PendingChallenge{request.from, now, draw_challenge_number(), generate_keypair()})
                .first;
    }
    answer(net, request, challenge_packet(found->second.challenge, found->second.key_pair.public_key));
}

void answer_getinfo(const NetServer& net, const std::vector<std::string>& words, const Request& request) {
    std::optional<uint32_t> number = words.size() > 1 ? read_u32_word(words[1]) : std::nullopt;
    if (number) answer(net, request, info_packet(*number, net.info));
}

// The words of "connect" as the server reads them; none refuses by itself.
struct ConnectWords {
    std::optional<uint32_t> challenge;
    std::string version;
    std::optional<Key32> client_key;
    std::optional<std::string> ticket;
    std::string name;
};

ConnectWords read_connect_words(const std::vector<std::string>& words) {
    ConnectWords read;
    if (words.size() > 1) read.challenge = read_u32_word(words[1]);
    if (words.size() > 2) read.version = words[2];
    if (words.size() > 3) read.client_key = hex_decode_key(words[3]);
    if (words.size() > 4 && words[4] != "-") read.ticket = words[4];
    for (std::size_t i = 5; i < words.size(); ++i) {
        if (i > 5) read.name += ' ';
        read.name += words[i];
    }
    if (read.name.empty()) read.name = default_player_name;
    return read;
}

void refuse(const NetServer& net, const Request& request, RejectReason reason) {
    answer(net, request, reject_packet(reason, net.version));
}

std::optional<std::size_t> slot_of_peer(const NetServer& net, const SocketAddress& address) {
    for (std::size_t slot = 0; slot < net.connections.size(); ++slot) {
        if (net.connections[slot] && net.connections[slot]->peer == address) return slot;
    }
    return std::nullopt;
}

std::optional<std::size_t> lowest_free_slot(const NetServer& net) {
    for (std::size_t slot = 0; slot < net.connections.size(); ++slot) {
        if (!net.connections[slot]) return slot;
    }
    return std::nullopt;
}

// Answers a repeat of the "connect" that made a young connection with its
// "connected" again, making nothing new; false when it is no such repeat.
bool answer_repeated_connect(NetServer& net, const ConnectWords& connect, const Request& request, Instant now) {
    const std::optional<std::size_t> slot = slot_of_peer(net, request.from);
    if (!slot) return false;
    const Connection& connection = *net.connections[*slot];
    if (connect.challenge != connection.connection_id || connect.client_key != connection.peer_key) return false;
    if (connect.version != net.version) return false;
    if (now < connection.opened || now - connection.opened > repeated_connect_window) return false;
    answer(net, request, connected_packet(*slot));
    return true;
}

// A "connect" that gets this far holds a 64-digit key, so it is always larger
// than "reject server is full" and "connected {slot}": the size rule only
// ever silences the earlier refusals.
void handle_connect(NetServer& net, const std::vector<std::string>& words, const Request& request, Instant now,
                    std::vector<ServerEvent>& events) {
    ConnectWords connect = read_connect_words(words);
    auto pending = net.pending_challenges.find(request.from);
    if (pending == net.pending_challenges.end()) {
        if (answer_repeated_connect(net, connect, request, now)) return;
        return refuse(net, request, RejectReason::NoChallenge);
    }
    const PendingChallenge& challenge = pending->second;
    if (connect.challenge != challenge.challenge) return refuse(net, request, RejectReason::WrongChallenge);
    if (connect.version != net.version) return refuse(net, request, RejectReason::WrongVersion);
    std::optional<SessionKeys> keys =
        connect.client_key ? derive_server_keys(challenge.key_pair, *connect.client_key) : std::nullopt;
    if (!keys) return refuse(net, request, RejectReason::BadEncryptionKey);
    if (std::optional<std::size_t> old = slot_of_peer(net, request.from)) {
        net.connections[*old].reset();
        events.emplace_back(ServerEvent::Disconnected{*old, std::string(client_reconnected_reason)});
    }
    std::optional<std::size_t> slot = lowest_free_slot(net);
    if (!slot) return refuse(net, request, RejectReason::ServerFull);

    net.connections[*slot] = new_connection(ConnectionSide::Server, challenge.challenge, request.from, *keys, now);
    net.connections[*slot]->peer_key = *connect.client_key;
    net.connections[*slot]->opened = now;
    net.pending_challenges.erase(pending);  // the key pair's secret is wiped with it
    answer(net, request, connected_packet(*slot));
    events.emplace_back(
        ServerEvent::Connected{*slot, std::move(connect.name), std::move(connect.ticket), *connect.client_key});
}

}  // namespace

std::size_t least_answered_size(std::string_view first_word) {
    if (first_word == "getchallenge") return getchallenge_size;
    if (first_word == "getinfo") return getinfo_size;
    return 0;
}

void handle_connectionless_datagram(NetServer& net, std::span<const uint8_t> datagram, const SocketAddress& from,
                                    Instant now, std::vector<ServerEvent>& events) {
    const std::vector<std::string> words = connectionless_words(datagram);
    if (words.empty()) return;
    const std::string& first = words.front();
    // The length is the datagram's own: bytes that decode to longer
    // replacement characters must not make a short request count as long.
    if (datagram.size() < least_answered_size(first)) return;
    const Request request{from, datagram.size()};
    if (first == "getchallenge") {
        answer_getchallenge(net, request, now);
    } else if (first == "getinfo") {
        answer_getinfo(net, words, request);
    } else if (first == "connect") {
        handle_connect(net, words, request, now, events);
    }
}

}  // namespace varlo
