// Data packets accepted on the server's end of one connection, with its
// client end in memory beside it. Each operation (its first byte picks it):
// a raw datagram; a packet the client seals after queueing fuzzed reliable
// messages; a packet forged with the right key from a fuzzed header and
// plaintext (so the payload reader sees what no sealer writes); a datagram
// seen before, again; the server's answer taken in by the client; a clock
// step. Reliable messages must come out in order and exactly once, and the
// window must stay within its limits.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzzed_packet.hpp"
#include "net/connection.hpp"
#include "net/packet_header.hpp"

using namespace varlo;

namespace {

constexpr uint32_t connection_id = 0x0A0B0C0D;

SessionKeys fixed_keys() {
    SessionKeys keys;
    keys.c2s.fill(0x11);
    keys.s2c.fill(0x22);
    return keys;
}

void check_window(const Connection& connection) {
    fuzz::check(connection.in_flight.size() <= max_messages_in_flight, "more messages in flight than the window");
    fuzz::check(pending_bytes(connection) <= max_pending_bytes, "more bytes waiting than allowed");
    for (std::size_t i = 1; i < connection.in_flight.size(); ++i) {
        fuzz::check(connection.in_flight[i].id == connection.in_flight[i - 1].id + 1, "a window out of id order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    Instant now = Instant{} + std::chrono::hours(1);
    const SocketAddress server_address = SocketAddress::ipv4({127, 0, 0, 1}, 27950);
    const SocketAddress client_address = SocketAddress::ipv4({127, 0, 0, 1}, 40000);
    Connection client = new_connection(ConnectionSide::Client, connection_id, server_address, fixed_keys(), now);
    Connection server = new_connection(ConnectionSide::Server, connection_id, client_address, fixed_keys(), now);

    std::vector<std::vector<uint8_t>> sent;       // reliable messages the client queued, in order
    std::vector<std::vector<uint8_t>> delivered;  // reliable messages the server accepted, in order
    std::vector<std::vector<uint8_t>> seen;       // datagrams for replaying
    bool forged = false;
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
                header.connection_id = connection_id;
                header.sequence = input.u32();
                header.ack = input.u32();
                header.ack_delay = input.u16();
                const std::vector<uint8_t> plaintext = input.sized_vector(true);
                const PacketHeaderBytes header_bytes = write_packet_header(header);
                datagram.assign(header_bytes.begin(), header_bytes.end());
                const std::vector<uint8_t> sealed = seal_payload(fixed_keys().c2s, header.sequence, header_bytes, plaintext);
                datagram.insert(datagram.end(), sealed.begin(), sealed.end());
                forged = true;
                break;
            }
            case 3:
                if (seen.empty()) continue;
                datagram = seen[input.u8() % seen.size()];
                break;
            case 4: {
                std::optional<std::vector<uint8_t>> answer = seal_packet(server, PacketFlags::None, {}, now);
                if (!answer) return 0;
                (void)accept_packet(client, *answer, now);
                check_window(client);
                continue;
            }
            default:
                now += std::chrono::microseconds(input.u32() % 20'000'000);
                continue;
        }
        if (seen.size() < 16) seen.push_back(datagram);
        std::optional<AcceptedPacket> accepted = accept_packet(server, datagram, now);
        if (accepted) {
            for (std::vector<uint8_t>& message : accepted->reliable) delivered.push_back(std::move(message));
            (void)accepted->ending();
        }
        check_window(client);
        check_window(server);
        if (!forged) {
            fuzz::check(delivered.size() <= sent.size(), "more reliable messages than were sent");
            for (std::size_t i = 0; i < delivered.size(); ++i) {
                fuzz::check(delivered[i] == sent[i], "a reliable message out of order or changed");
            }
        }
    }
    return 0;
}
