#include "net/server_handshake.hpp"

#include <optional>
#include <string>

#include "net/handshake.hpp"
#include "net/server_query.hpp"

namespace varlo {
namespace {

void send_straight(const NetServer& net, const SocketAddress& to, const std::vector<uint8_t>& datagram) {
    (void)net.socket.send_to(to, datagram);
}

uint32_t draw_challenge_number() {
    for (;;) {
        const uint32_t number = secure_random_u32();
        if (number != 0) return number;
    }
}

void answer_getchallenge(NetServer& net, const SocketAddress& from, Instant now) {
    auto found = net.pending_challenges.find(from);
    if (found == net.pending_challenges.end()) {
        if (net.pending_challenges.size() >= max_pending_challenges) return;
        found = net.pending_challenges
                    .emplace(from, PendingChallenge{from, now, draw_challenge_number(), generate_keypair()})
                    .first;
    }
    send_straight(net, from, challenge_packet(found->second.challenge, found->second.key_pair.public_key));
}

void answer_getinfo(const NetServer& net, const std::vector<std::string>& words, const SocketAddress& from) {
    std::optional<uint32_t> number = words.size() > 1 ? read_u32_word(words[1]) : std::nullopt;
    if (number) send_straight(net, from, info_packet(*number, net.info));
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

void refuse(const NetServer& net, const SocketAddress& to, RejectReason reason) {
    send_straight(net, to, reject_packet(reason, net.version));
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
bool answer_repeated_connect(const NetServer& net, const ConnectWords& request, const SocketAddress& from,
                             Instant now) {
    const std::optional<std::size_t> slot = slot_of_peer(net, from);
    if (!slot) return false;
    const Connection& connection = *net.connections[*slot];
    if (request.challenge != connection.connection_id || request.client_key != connection.peer_key) return false;
    if (request.version != net.version) return false;
    if (now < connection.opened || now - connection.opened > repeated_connect_window) return false;
    send_straight(net, from, connected_packet(*slot));
    return true;
}

void handle_connect(NetServer& net, const std::vector<std::string>& words, const SocketAddress& from, Instant now,
                    std::vector<ServerEvent>& events) {
    ConnectWords request = read_connect_words(words);
    auto pending = net.pending_challenges.find(from);
    if (pending == net.pending_challenges.end()) {
        if (answer_repeated_connect(net, request, from, now)) return;
        return refuse(net, from, RejectReason::NoChallenge);
    }
    const PendingChallenge& challenge = pending->second;
    if (request.challenge != challenge.challenge) return refuse(net, from, RejectReason::WrongChallenge);
    if (request.version != net.version) return refuse(net, from, RejectReason::WrongVersion);
    std::optional<SessionKeys> keys =
        request.client_key ? derive_server_keys(challenge.key_pair, *request.client_key) : std::nullopt;
    if (!keys) return refuse(net, from, RejectReason::BadEncryptionKey);
    if (std::optional<std::size_t> old = slot_of_peer(net, from)) {
        net.connections[*old].reset();
        events.emplace_back(ServerEvent::Disconnected{*old, std::string(client_reconnected_reason)});
    }
    std::optional<std::size_t> slot = lowest_free_slot(net);
    if (!slot) return refuse(net, from, RejectReason::ServerFull);

    net.connections[*slot] = new_connection(ConnectionSide::Server, challenge.challenge, from, *keys, now);
    net.connections[*slot]->peer_key = *request.client_key;
    net.connections[*slot]->opened = now;
    net.pending_challenges.erase(pending);  // the key pair's secret is wiped with it
    send_straight(net, from, connected_packet(*slot));
    events.emplace_back(
        ServerEvent::Connected{*slot, std::move(request.name), std::move(request.ticket), *request.client_key});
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
    if (first == "getchallenge") {
        answer_getchallenge(net, from, now);
    } else if (first == "getinfo") {
        answer_getinfo(net, words, from);
    } else if (first == "connect") {
        handle_connect(net, words, from, now, events);
    }
}

}  // namespace varlo
