#include "net/udp_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/native_address.hpp"

namespace varlo {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace

SocketAddress SocketAddress::ipv4(std::array<uint8_t, 4> ip, uint16_t port) {
    SocketAddress address;
    std::copy(ip.begin(), ip.end(), address.ip.begin());
    address.port = port;
    return address;
}

SocketAddress SocketAddress::ipv6(const std::array<uint8_t, 16>& ip, uint16_t port, uint32_t flow_info,
                                  uint32_t scope_id) {
    SocketAddress address;
    address.family = Family::IPv6;
    address.ip = ip;
    address.port = port;
    address.flow_info = flow_info;
    address.scope_id = scope_id;
    return address;
}

SocketAddress mapped_to_ipv6(const SocketAddress& address) {
    if (address.family == SocketAddress::Family::IPv6) return address;
    std::array<uint8_t, 16> ip{};
    ip[10] = 0xff;
    ip[11] = 0xff;
    std::copy_n(address.ip.begin(), 4, ip.begin() + 12);
    return SocketAddress::ipv6(ip, address.port);
}

SocketAddress unmapped_from_ipv6(const SocketAddress& address) {
    if (address.family != SocketAddress::Family::IPv6) return address;
    static constexpr std::array<uint8_t, 12> mapped_prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (!std::equal(mapped_prefix.begin(), mapped_prefix.end(), address.ip.begin())) return address;
    return SocketAddress::ipv4({address.ip[12], address.ip[13], address.ip[14], address.ip[15]}, address.port);
}

SocketAddress SocketAddress::any(Family family, uint16_t port) {
    SocketAddress address;
    address.family = family;
    address.port = port;
    return address;
}

Result<UdpSocket> UdpSocket::bind(const SocketAddress& local) {
    int domain = local.family == SocketAddress::Family::IPv4 ? AF_INET : AF_INET6;
    int descriptor = ::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return failure(system_error_text(errno));
    UdpSocket owned(descriptor);
    sockaddr_storage storage;
    socklen_t length = to_native(local, storage);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        return failure(system_error_text(errno));
    }
    return owned;
}

Result<UdpSocket> UdpSocket::bind_dual_stack(uint16_t port) {
    int descriptor = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return failure(system_error_text(errno));
    UdpSocket owned(descriptor);
    int v6_only = 0;
    if (::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only) != 0) {
        return failure(system_error_text(errno));
    }
    sockaddr_storage storage;
    socklen_t length = to_native(SocketAddress::any(SocketAddress::Family::IPv6, port), storage);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        return failure(system_error_text(errno));
    }
    owned.dual_stack_ = true;
    return owned;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : DatagramSender(),
      descriptor_(std::exchange(other.descriptor_, -1)),
      dual_stack_(std::exchange(other.dual_stack_, false)),
      holding_(std::exchange(other.holding_, false)),
      held_(std::move(other.held_)),
      held_bytes_(std::move(other.held_bytes_)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        dual_stack_ = std::exchange(other.dual_stack_, false);
        holding_ = std::exchange(other.holding_, false);
        held_ = std::move(other.held_);
        held_bytes_ = std::move(other.held_bytes_);
    }
    return *this;
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

Status UdpSocket::set_non_blocking() {
    int flags = ::fcntl(descriptor_, F_GETFL, 0);
    if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK) != 0) {
        return failure(system_error_text(errno));
    }
    return {};
}

Result<SocketAddress> UdpSocket::local_address() const {
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    if (::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return failure(system_error_text(errno));
    }
    return from_native(storage);
}

Status UdpSocket::send_to(const SocketAddress& to, std::span<const uint8_t> datagram) const {
    if (holding_) {
        held_.push_back({to, held_bytes_.size(), datagram.size()});
        held_bytes_.insert(held_bytes_.end(), datagram.begin(), datagram.end());
        return {};
    }
    sockaddr_storage storage;
    socklen_t length = to_native(dual_stack_ ? mapped_to_ipv6(to) : to, storage);
    ssize_t sent = ::sendto(descriptor_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&storage), length);
    if (sent < 0) return failure(system_error_text(errno));
    return {};
}

void UdpSocket::hold_sends() const { holding_ = true; }

Status UdpSocket::send_held() const {
    holding_ = false;
    const std::size_t count = held_.size();
    std::vector<sockaddr_storage> addresses(count);
    std::vector<iovec> pieces(count);
    std::vector<mmsghdr> messages(count);
    for (std::size_t i = 0; i < count; ++i) {
        const HeldDatagram& held = held_[i];
        pieces[i] = {held_bytes_.data() + held.offset, held.size};
        messages[i].msg_hdr.msg_name = &addresses[i];
        messages[i].msg_hdr.msg_namelen = to_native(dual_stack_ ? mapped_to_ipv6(held.to) : held.to, addresses[i]);
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    Status first_refusal;
    std::size_t next = 0;
    while (next < count) {
        // The system takes at most UIO_MAXIOV messages a call.
        const unsigned int batch = static_cast<unsigned int>(std::min<std::size_t>(count - next, 1024));
        const int sent = ::sendmmsg(descriptor_, messages.data() + next, batch, MSG_NOSIGNAL);
        if (sent > 0) {
            next += static_cast<std::size_t>(sent);
            continue;
        }
        // The message at `next` was refused: drop it and go on.
        if (first_refusal) first_refusal = failure(system_error_text(errno));
        ++next;
    }
    held_.clear();
    held_bytes_.clear();
    return first_refusal;
}

Received UdpSocket::receive_from(std::span<uint8_t> buffer) const {
    sockaddr_storage storage;
    iovec piece{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &storage;
    message.msg_namelen = sizeof storage;
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    ssize_t received = ::recvmsg(descriptor_, &message, 0);
    if (received < 0) {
        int error = errno;
        ReceiveFailure report{ReceiveFailure::Kind::Other, system_error_text(error)};
        if (error == EAGAIN || error == EWOULDBLOCK) report.kind = ReceiveFailure::Kind::WouldBlock;
        if (error == ECONNREFUSED || error == ECONNRESET) report.kind = ReceiveFailure::Kind::ConnectionReset;
        return std::unexpected(std::move(report));
    }
    // The system has already dropped the rest of a datagram that did not fit.
    if (message.msg_flags & MSG_TRUNC) {
        return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::TooLong, "datagram too long"});
    }
    const SocketAddress from = from_native(storage);
    return ReceivedDatagram{static_cast<std::size_t>(received), dual_stack_ ? unmapped_from_ipv6(from) : from};
}

}  // namespace varlo
