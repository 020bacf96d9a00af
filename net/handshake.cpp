#include "net/handshake.hpp"

#include <limits>

#include <fmt/format.h>

#include "common/decimal.hpp"
#include "common/text.hpp"

namespace varlo {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<PacketKind> packet_kind_of(std::span<const uint8_t> datagram) {
    if (datagram.empty()) return std::nullopt;
    switch (datagram.front()) {
        case 0:
            return PacketKind::Connectionless;
        case 1:
            return PacketKind::Data;
        default:
            return std::nullopt;
    }
}

std::vector<uint8_t> connectionless_packet(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() + 1);
    out.push_back(static_cast<uint8_t>(PacketKind::Connectionless));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::vector<std::string> connectionless_words(std::span<const uint8_t> datagram) {
    std::vector<std::string> words;
    if (datagram.empty()) return words;
    std::string_view raw(reinterpret_cast<const char*>(datagram.data()) + 1, datagram.size() - 1);
    std::string text = utf8_lossy(raw);
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        DecodedChar decoded = decode_utf8_at(text, i);
        if (is_white_space(decoded.code_point)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(text, i, decoded.length);
        }
        i += decoded.length;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::optional<uint32_t> read_u32_word(std::string_view word) { return parse_unsigned<uint32_t>(word); }

std::optional<uint64_t> read_u64_word(std::string_view word) { return parse_unsigned<uint64_t>(word); }

std::vector<uint8_t> getchallenge_packet() {
    std::vector<uint8_t> out = connectionless_packet("getchallenge");
    out.resize(getchallenge_size, ' ');
    return out;
}

std::vector<uint8_t> challenge_packet(uint32_t challenge, const Key32& server_key) {
    return connectionless_packet(fmt::format("challenge {} {}", challenge, hex_encode(server_key)));
}

std::vector<uint8_t> connected_packet(uint64_t client_number) {
    return connectionless_packet(fmt::format("connected {}", client_number));
}

std::string reject_text(RejectReason reason, std::string_view server_version) {
    switch (reason) {
        case RejectReason::NoChallenge:
            return "reject no challenge, ask for one first";
        case RejectReason::WrongChallenge:
            return "reject wrong challenge";
        case RejectReason::WrongVersion:
            return fmt::format("reject server runs version {}", server_version);
        case RejectReason::BadEncryptionKey:
            return "reject bad encryption key";
        case RejectReason::ServerFull:
            return "reject server is full";
    }
    return "reject";
}

std::vector<uint8_t> reject_packet(RejectReason reason, std::string_view server_version) {
    return connectionless_packet(reject_text(reason, server_version));
}

std::string connect_text(const ConnectRequest& request) {
    return fmt::format("connect {} {} {} {} {}", request.challenge, request.version, hex_encode(request.client_key),
                       request.ticket ? std::string_view(*request.ticket) : std::string_view("-"), request.name);
}

std::vector<uint8_t> connect_packet(const ConnectRequest& request) {
    return connectionless_packet(connect_text(request));
}

std::string clean_player_name(std::string_view name) {
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < name.size() && kept < max_name_chars;) {
        DecodedChar decoded = decode_utf8_at(name, i);
        if (!is_control_char(decoded.code_point)) {
            append_utf8(out, decoded.code_point);
            ++kept;
        }
        i += decoded.length;
    }
    return out;
}

std::optional<std::string> keep_ticket(std::optional<std::string_view> ticket) {
    if (!ticket || ticket->empty()) return std::nullopt;
    for (char c : *ticket) {
        if (!is_hex_digit(c)) return std::nullopt;
    }
    return std::string(*ticket);
}

std::string server_refused_reason(std::string_view reason_words) {
    return fmt::format("server refused: {}", reason_words);
}

}  // namespace varlo
