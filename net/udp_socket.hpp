#pragma once

// UDP sockets, where net/ meets the system's network: exact socket addresses,
// UdpSocket and its receive failures, sends held for one batch (HeldSends),
// sends handed to a thread of the socket's own (send_from_own_thread),
// receives taken off the system by another (receive_on_own_thread), and the
// DatagramSender seam that tests replace with a recorder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

class ReceiveThread;

// A socket address compared exactly: family, address and port, and for IPv6
// also the flow information and the scope id.
struct SocketAddress {
    enum class Family : uint8_t { IPv4, IPv6 };

    Family family = Family::IPv4;
    std::array<uint8_t, 16> ip{};  // IPv4 uses the first 4 bytes
    uint16_t port = 0;
    uint32_t flow_info = 0;
    uint32_t scope_id = 0;

    static SocketAddress ipv4(std::array<uint8_t, 4> ip, uint16_t port);
    static SocketAddress ipv6(const std::array<uint8_t, 16>& ip, uint16_t port, uint32_t flow_info = 0,
                              uint32_t scope_id = 0);
    // 0.0.0.0 or [::] with the port; port 0 lets the system choose one.
    static SocketAddress any(Family family, uint16_t port = 0);

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// For hash maps keyed by exact socket addresses.
struct SocketAddressHash {
    std::size_t operator()(const SocketAddress& address) const noexcept;
};

// "1.2.3.4:27950" or "[::1]:27950".
std::string socket_address_text(const SocketAddress& address);

// An IPv4 address as the IPv4-mapped IPv6 address (::ffff:a.b.c.d) that a
// dual-stack socket sends to; IPv6 addresses stay as they are.
SocketAddress mapped_to_ipv6(const SocketAddress& address);

// The reverse: an IPv4-mapped IPv6 address as plain IPv4, so that replies
// compare equal to the address they were sent to.
SocketAddress unmapped_from_ipv6(const SocketAddress& address);
struct ReceivedDatagram {
    std::size_t size = 0;
    SocketAddress from;
};

struct ReceiveFailure {
    enum class Kind {
        WouldBlock,       // nothing is waiting (no text)
        ConnectionReset,  // an earlier datagram of ours was refused; read on
        TooLong,          // a datagram did not fit the buffer and was not taken
        Other,
    };
    Kind kind = Kind::Other;
    std::string text;
};

using Received = std::expected<ReceivedDatagram, ReceiveFailure>;

// Where outgoing datagrams go: a socket in the programs, a recorder in tests.
class DatagramSender {
public:
    virtual Status send_to(const SocketAddress& to, std::span<const uint8_t> datagram) const = 0;

protected:
    DatagramSender() = default;
    DatagramSender(const DatagramSender&) = default;
    DatagramSender& operator=(const DatagramSender&) = default;
    ~DatagramSender() = default;
};

// One UDP socket, closed (and close-on-exec) with its owner.
class UdpSocket final : public DatagramSender {
public:
    static Result<UdpSocket> bind(const SocketAddress& local);
    // An IPv6 socket on [::] that also takes IPv4 (IPV6_V6ONLY off): IPv4
    // peers are sent to and reported as plain IPv4 addresses.
    static Result<UdpSocket> bind_dual_stack(uint16_t port);

    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    Status set_non_blocking();
    Result<SocketAddress> local_address() const;
    // While sends are held, the datagram is copied and waits for send_held,
    // and this reports success.
    Status send_to(const SocketAddress& to, std::span<const uint8_t> datagram) const override;
    // The next waiting datagram, copied into the buffer. The system gives
    // what is waiting in batches of up to `receive_batch_size`, one call for
    // the lot, and the socket keeps those not yet taken for the next calls:
    // a poll that finds many datagrams waiting makes one system call instead
    // of one per datagram. A datagram longer than the buffer is reported as
    // TooLong and dropped, as the system drops it.
    Received receive_from(std::span<uint8_t> buffer) const;
    static constexpr std::size_t receive_batch_size = 32;

    // From here on sends wait, in order, until send_held gives them to the
    // system in as few calls as it takes, so a pass that sends to every
    // client makes one system call instead of one per client.
    void hold_sends() const;
    // Sends what waits and stops holding. A datagram the system refuses is
    // dropped as a lone send would be, and the rest still go; the error is
    // the first refusal's.
    Status send_held() const;

    // From here on the system's sends happen on a thread of the socket's
    // own: every datagram, lone or held, is handed to it in order and the
    // caller goes on at once. The system's send of a datagram costs a
    // server far more than the copy. A send then always reports success; a
    // datagram the system refuses is dropped as a lone send would be. What
    // was handed over is still sent when the socket closes. When the thread
    // cannot be made, sends stay on the caller and this reports why.
    Status send_from_own_thread();

    // From here on a thread of the socket's own takes every datagram off the
    // system as it arrives and keeps it, in order, for receive_from, which
    // then makes no system call: it reports what the thread has taken so
    // far, the same datagrams, sources and failures in the same order, and
    // WouldBlock when the thread has nothing more. A datagram longer than
    // `longest` bytes is reported as TooLong. When the thread cannot be made,
    // receiving stays on the caller and this reports why.
    Status receive_on_own_thread(std::size_t longest);

    struct HeldDatagram {
        SocketAddress to;
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    struct SendThread;
    struct ReceiveBatch;

private:

    explicit UdpSocket(int descriptor);
    void close();

    int descriptor_ = -1;
    bool dual_stack_ = false;
    // Sending does not change what the socket is, only when bytes leave.
    mutable bool holding_ = false;
    mutable std::vector<HeldDatagram> held_;
    mutable std::vector<uint8_t> held_bytes_;
    std::unique_ptr<SendThread> sender_;
    std::unique_ptr<ReceiveThread> receiver_;
    // Receiving takes datagrams off the system, not the socket's meaning.
    mutable std::unique_ptr<ReceiveBatch> received_;
};

// Holds a socket's sends for a scope and sends them at its end.
class HeldSends {
public:
    explicit HeldSends(const UdpSocket& socket) : socket_(socket) { socket_.hold_sends(); }
    HeldSends(const HeldSends&) = delete;
    HeldSends& operator=(const HeldSends&) = delete;
    ~HeldSends() { (void)socket_.send_held(); }

private:
    const UdpSocket& socket_;
};

}  // namespace varlo
