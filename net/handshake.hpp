#pragma once

// The connectionless part of the protocol both ends share: packet kinds, the
// datagram size limit, connectionless texts and their words, and the readers
// and writers of "challenge", "connect" and their replies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/crypto.hpp"

namespace varlo {

// The first byte of every datagram.
enum class PacketKind : uint8_t {
    Connectionless = 0,  // the rest is the UTF-8 text of one message
    Data = 1,            // the rest of a packet header and a sealed payload
};

// Both ends read at most this many bytes of one datagram.
inline constexpr std::size_t max_datagram_size = 2048;

// The kind of a datagram; nothing for an empty one or an unknown first byte,
// which both ends ignore.
std::optional<PacketKind> packet_kind_of(std::span<const uint8_t> datagram);

// Byte 0, then the text's bytes: no terminator, no length.
std::vector<uint8_t> connectionless_packet(std::string_view text);

// The words of a connectionless datagram: the bytes after the first read as
// UTF-8 leniently, split at runs of Unicode White_Space.
std::vector<std::string> connectionless_words(std::span<const uint8_t> datagram);

// A number word: decimal digits with an optional leading "+" and nothing
// else, within range.
std::optional<uint32_t> read_u32_word(std::string_view word);
std::optional<uint64_t> read_u64_word(std::string_view word);

// "getchallenge" padded with spaces to exactly this many bytes, byte 0 included.
inline constexpr std::size_t getchallenge_size = 100;
std::vector<uint8_t> getchallenge_packet();

// The server's answers.
std::vector<uint8_t> challenge_packet(uint32_t challenge, const Key32& server_key);
std::vector<uint8_t> connected_packet(uint64_t client_number);

// Why a server refuses a "connect", in the order it checks.
enum class RejectReason {
    NoChallenge,
    WrongChallenge,
    WrongVersion,
    BadEncryptionKey,
    ServerFull,
};

// The whole refusal text; server_version names the server's tag for
// WrongVersion and is unused otherwise.
std::string reject_text(RejectReason reason, std::string_view server_version);
std::vector<uint8_t> reject_packet(RejectReason reason, std::string_view server_version);

// The words of "connect".
struct ConnectRequest {
    uint32_t challenge = 0;
    std::string version;
    Key32 client_key{};
    std::optional<std::string> ticket;  // sent as "-" when there is none
    std::string name;                   // already cleaned; may be empty
};

std::string connect_text(const ConnectRequest& request);
std::vector<uint8_t> connect_packet(const ConnectRequest& request);

// Characters below U+0020 and from U+007F to U+009F go; of the rest the first
// 32 characters stay.
inline constexpr std::size_t max_name_chars = 32;
std::string clean_player_name(std::string_view name);

// A ticket is kept only when it is not empty and all hex digits.
std::optional<std::string> keep_ticket(std::optional<std::string_view> ticket);

// The texts with which the client's handshake ends.
inline constexpr std::string_view no_response_reason = "no response from the server";
inline constexpr std::string_view bad_server_key_reason = "the server sent a bad encryption key";
std::string server_refused_reason(std::string_view reason_words);

}  // namespace varlo
