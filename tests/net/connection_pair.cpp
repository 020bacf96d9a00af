/*
 * Builds what the connection tests send: seal and send work through a real Connection and move its
 * counters, while reliable_block and forge_datagram write a payload and a datagram from plain
 * values. No Connection takes part in the latter two, so the caller chooses the key and the
 * sequence number, and accept_packet judges the result like any other datagram.
 */
#include "tests/net/connection_pair.hpp"

namespace varlo::test {

SessionKeys fixed_session_keys() {
    SessionKeys keys;
    // The two directions get different values, so a packet opened with the other direction's key
    // fails.
    keys.c2s.fill(0x11);
    keys.s2c.fill(0x22);
    return keys;
}

std::vector<uint8_t> ConnectionPair::seal(Connection& from, Instant now, std::string_view unreliable,
                                          PacketFlags flags) {
    std::optional<std::vector<uint8_t>> datagram = seal_packet(from, flags, bytes_of(unreliable), now);
    EXPECT_TRUE(datagram.has_value());
    return datagram.value_or(std::vector<uint8_t>{});
}

std::optional<AcceptedPacket> ConnectionPair::send(Connection& from, Connection& to, Instant now,
                                                   std::string_view unreliable, PacketFlags flags) {
    return accept_packet(to, seal(from, now, unreliable, flags), now);
}

std::vector<uint8_t> forge_datagram(const Key32& key, const PacketHeader& header,
                                    const std::vector<uint8_t>& plaintext) {
    PacketHeaderBytes header_bytes = write_packet_header(header);
    std::vector<uint8_t> datagram(header_bytes.begin(), header_bytes.end());
    // The same header bytes must lead the datagram and go into the seal, which covers them; sealed
    // is the ciphertext followed by the tag.
    std::vector<uint8_t> sealed = seal_payload(key, header.sequence, header_bytes, plaintext);
    datagram.insert(datagram.end(), sealed.begin(), sealed.end());
    return datagram;
}

std::vector<uint8_t> reliable_block(uint32_t reliable_ack, const std::vector<ReliableMessage>& messages,
                                    std::string_view unreliable) {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(reliable_ack);
    out.push_back(static_cast<uint8_t>(messages.size()));
    for (const ReliableMessage& message : messages) {
        u32(message.id);
        // Two bytes, low byte first: a length of 300 becomes 2c 01.
        out.push_back(static_cast<uint8_t>(message.bytes.size()));
        out.push_back(static_cast<uint8_t>(message.bytes.size() >> 8));
        out.insert(out.end(), message.bytes.begin(), message.bytes.end());
    }
    out.insert(out.end(), unreliable.begin(), unreliable.end());
    return out;
}

std::vector<std::string> texts_of(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<std::string> out;
    for (const auto& message : messages) out.emplace_back(message.begin(), message.end());
    return out;
}

}  // namespace varlo::test
