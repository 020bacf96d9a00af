#pragma once

// The server's answers to connectionless datagrams ("getchallenge", "getinfo",
// "connect"), each refused below the least size of its kind and never larger
// than the datagram it answers.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "net/net_server.hpp"

namespace varlo {

// The smallest datagram, counted in raw bytes with byte 0, that the server
// answers for a message that asks for an answer larger than itself could be
// (no smaller request may turn the server into an amplifier); 0 for others.
std::size_t least_answered_size(std::string_view first_word);

// One connectionless datagram from `from`: "getchallenge", "getinfo" and
// "connect" are answered; everything else is ignored. On top of the least
// sizes above, no answer is ever larger than the datagram it answers: a
// request shorter than its answer gets silence (an 8-byte "connect" is not
// told "reject no challenge, ask for one first").
void handle_connectionless_datagram(NetServer& net, std::span<const uint8_t> datagram, const SocketAddress& from,
                                    Instant now, std::vector<ServerEvent>& events);

}  // namespace varlo
