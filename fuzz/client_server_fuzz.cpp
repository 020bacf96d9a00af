// A real client and server on loopback, scripted: each operation (its first
// byte picks it) moves the clock and polls both ends, sends a reliable,
// unreliable or voice message from either end, sets the testing loss and lag
// of either end, or drops the connection from either end (a dropped client
// is replaced by a new one). Within one connection, reliable messages must
// arrive at both ends in the order sent, each exactly once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/version_tag.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/loopback_sockets.hpp"
#include "net/net_client.hpp"
#include "net/server_sending.hpp"

using namespace varlo;

namespace {

// What one connection has sent and had delivered in each direction.
struct Traffic {
    std::vector<std::vector<uint8_t>> to_server;
    std::vector<std::vector<uint8_t>> at_server;
    std::vector<std::vector<uint8_t>> to_client;
    std::vector<std::vector<uint8_t>> at_client;
};

void check_prefix(const std::vector<std::vector<uint8_t>>& sent, const std::vector<std::vector<uint8_t>>& arrived,
                  const char* what) {
    fuzz::check(arrived.size() <= sent.size(), what);
    for (std::size_t i = 0; i < arrived.size(); ++i) fuzz::check(arrived[i] == sent[i], what);
}

KeyPair attempt_keys(uint8_t attempt) {
    Key32 secret{};
    secret.fill(static_cast<uint8_t>(0x60 + attempt));
    return keypair_from_secret(secret);
}

NetClient open_client(const SocketAddress& server, uint8_t attempt) {
    const std::string address = "127.0.0.1:" + std::to_string(server.port);
    Result<NetClient> client = NetClient::open(address, "fuzz", version_tag, attempt_keys(attempt), std::nullopt);
    if (!client) fuzz::broken("opening the client");
    return std::move(*client);
}

// Whether a queue would take the message, as queue_reliable decides it.
bool would_queue(const Connection& connection, std::size_t size) {
    return size <= max_reliable_message_size && pending_bytes(connection) + size <= max_pending_bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    NetServer net = fuzz::loopback_server(2);
    const SocketAddress server_address = fuzz::address_of(net.socket);
    Instant now = Instant{} + std::chrono::hours(1);
    uint8_t attempt = 0;
    NetClient client = open_client(server_address, attempt);
    std::optional<std::size_t> slot;  // the client's slot once the server has it
    Traffic traffic;
    bool sound = true;  // no end has broken a limit that closes the connection

    auto restart = [&] {
        client = open_client(server_address, ++attempt);
        slot.reset();
        traffic = Traffic{};
        sound = true;
    };
    auto poll_both = [&] {
        for (int round = 0; round < 3; ++round) {
            for (ServerEvent& event : poll_server_socket(net, now)) {
                if (auto* connected = std::get_if<ServerEvent::Connected>(&event.value)) slot = connected->slot;
                if (auto* reliable = std::get_if<ServerEvent::Reliable>(&event.value); reliable && reliable->slot == slot) {
                    traffic.at_server.push_back(std::move(reliable->data));
                }
                if (auto* gone = std::get_if<ServerEvent::Disconnected>(&event.value); gone && gone->slot == slot) {
                    slot.reset();
                }
            }
            for (NetEvent& event : client.poll(now)) {
                if (auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
                    traffic.at_client.push_back(std::move(reliable->data));
                }
            }
        }
    };

    while (!input.empty()) {
        const uint8_t op = input.u8();
        switch (op % 8) {
            case 0:
            case 1:
                now += std::chrono::milliseconds(input.u16() % 3000);
                poll_both();
                break;
            case 2: {
                const std::vector<uint8_t> message = input.sized_vector(true);
                if (const Connection* connection = client.connection()) {
                    if (would_queue(*connection, message.size())) traffic.to_server.push_back(message);
                }
                client.send_reliable(message, now);
                break;
            }
            case 3: {
                const std::vector<uint8_t> message = input.sized_vector(true);
                if (op & 8) {
                    client.send_voice(message, now);
                } else {
                    client.send_unreliable(message, now);
                }
                break;
            }
            case 4: {
                const std::vector<uint8_t> message = input.sized_vector(true);
                if (!slot) break;
                if (!would_queue(*net.connections[*slot], message.size())) sound = false;
                if (sound) traffic.to_client.push_back(message);
                send_reliable(net, *slot, message, now);
                break;
            }
            case 5: {
                const std::vector<uint8_t> message = input.sized_vector(true);
                const auto flags = static_cast<PacketFlags>((op >> 3) & known_packet_flags);
                if (slot) send_unreliable(net, *slot, flags, message, now);
                if (has_flag(flags, PacketFlags::Disconnect)) sound = false;
                break;
            }
            case 6: {
                NetSimulator& simulator = (op & 8) ? net.simulator : client.simulator();
                simulator.loss = static_cast<float>(input.u8() % 60) / 100.0f;
                simulator.latency = std::chrono::milliseconds(input.u8());
                simulator.jitter = std::chrono::milliseconds(input.u8() % 50);
                break;
            }
            default:
                if (op & 8) {
                    client.disconnect(now);
                    poll_both();
                    restart();
                } else if (slot) {
                    disconnect_client(net, *slot, "kicked", now);
                    slot.reset();
                    sound = false;
                }
                break;
        }
        if (sound) {
            check_prefix(traffic.to_server, traffic.at_server, "a reliable message to the server out of order");
            check_prefix(traffic.to_client, traffic.at_client, "a reliable message to the client out of order");
        }
        if (std::holds_alternative<NetFailed>(client.state())) restart();
    }
    return 0;
}
