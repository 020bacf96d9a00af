// One client connection to a real server on loopback, through its poll. The
// client goes through the handshake by hand, then each operation (its first
// byte picks it) sends: a raw datagram; a packet sealed on the client's end
// after queueing fuzzed reliable messages; a packet forged with the client's
// key from a fuzzed header and plaintext; a datagram sent before, again; a
// connectionless text; or moves the clock. After each the server polls and
// the client takes in what came back. Reliable messages must reach the
// server in order and exactly once, and the server's table and windows must
// stay within their limits.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzzed_packet.hpp"
#include "fuzz/loopback_sockets.hpp"
#include "net/connection.hpp"
#include "net/packet_header.hpp"

using namespace varlo;

namespace {

const KeyPair& client_keys() {
    static const KeyPair keys = [] {
        Key32 secret{};
        secret.fill(0x37);
        return keypair_from_secret(secret);
    }();
    return keys;
}

void check_server(const NetServer& net) {
    fuzz::check(net.pending_challenges.size() <= max_pending_challenges, "too many pending challenges");
    for (const std::optional<Connection>& connection : net.connections) {
        if (!connection) continue;
        fuzz::check(connection->in_flight.size() <= max_messages_in_flight, "more messages in flight than the window");
        fuzz::check(pending_bytes(*connection) <= max_pending_bytes, "more bytes waiting than allowed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    NetServer net = fuzz::loopback_server(2);
    const UdpSocket peer = fuzz::loopback_socket();
    const SocketAddress server_address = fuzz::address_of(net.socket);
    Instant now = Instant{} + std::chrono::hours(1);
    std::optional<fuzz::HandshakeDone> done = fuzz::connect_by_hand(net, peer, client_keys(), now);
    if (!done) fuzz::broken("the handshake by hand failed");
    Connection client = new_connection(ConnectionSide::Client, done->connection_id, server_address, done->keys, now);

    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::vector<uint8_t>> delivered;
    std::vector<std::vector<uint8_t>> seen;
    bool pristine = true;  // no forged packet and no second handshake yet
    while (!input.empty()) {
        const uint8_t op = input.u8();
        std::vector<uint8_t> datagram;
        switch (op % 6) {
            case 0:
                datagram = input.sized_vector(true);
                break;
            case 1: {
                std::optional<std::vector<uint8_t>> sealed = fuzz::seal_fuzzed_packet(input, client, sent, now);
                if (!sealed) return 0;
                datagram = std::move(*sealed);
                break;
            }
            case 2: {
                PacketHeader header;
                header.flags = static_cast<PacketFlags>(input.u8());
                header.connection_id = done->connection_id;
                header.sequence = input.u32();
                header.ack = input.u32();
                header.ack_delay = input.u16();
                const PacketHeaderBytes header_bytes = write_packet_header(header);
                datagram.assign(header_bytes.begin(), header_bytes.end());
                const std::vector<uint8_t> sealed =
                    seal_payload(done->keys.c2s, header.sequence, header_bytes, input.sized_vector(true));
                datagram.insert(datagram.end(), sealed.begin(), sealed.end());
                pristine = false;
                break;
            }
            case 3:
                if (seen.empty()) continue;
                datagram = seen[input.u8() % seen.size()];
                break;
            case 4:
                datagram = connectionless_packet(input.sized_text(true));
                pristine = false;
                break;
            default:
                now += std::chrono::microseconds(input.u32() % 20'000'000);
                break;
        }
        if (!datagram.empty()) {
            if (seen.size() < 16) seen.push_back(datagram);
            (void)peer.send_to(server_address, datagram);
        }
        for (ServerEvent& event : poll_server_socket(net, now)) {
            if (auto* reliable = std::get_if<ServerEvent::Reliable>(&event.value); reliable && reliable->slot == done->slot) {
                delivered.push_back(std::move(reliable->data));
            }
        }
        for (const std::vector<uint8_t>& answer : fuzz::waiting_datagrams(peer)) (void)accept_packet(client, answer, now);
        check_server(net);
        if (pristine) {
            fuzz::check(delivered.size() <= sent.size(), "more reliable messages than were sent");
            for (std::size_t i = 0; i < delivered.size(); ++i) {
                fuzz::check(delivered[i] == sent[i], "a reliable message out of order or changed");
            }
        }
    }
    return 0;
}
