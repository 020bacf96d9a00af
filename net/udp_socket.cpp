#include "net/udp_socket.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/native_address.hpp"
#include "net/receive_thread.hpp"
#include "platform/named_thread.hpp"

namespace varlo {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// Gives the datagrams to the system in as few calls as it takes. A datagram
// the system refuses is dropped as a lone send would be, and the rest still
// go; the error is the first refusal's.
Status send_batch(int descriptor, const std::vector<UdpSocket::HeldDatagram>& held, const std::vector<uint8_t>& bytes) {
    const std::size_t count = held.size();
    std::vector<sockaddr_storage> addresses(count);
    std::vector<iovec> pieces(count);
    std::vector<mmsghdr> messages(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The system only reads the bytes.
        pieces[i] = {const_cast<uint8_t*>(bytes.data()) + held[i].offset, held[i].size};
        messages[i].msg_hdr.msg_name = &addresses[i];
        messages[i].msg_hdr.msg_namelen = to_native(held[i].to, addresses[i]);
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    Status first_refusal;
    std::size_t next = 0;
    while (next < count) {
        // The system takes at most UIO_MAXIOV messages a call.
        const unsigned int batch = static_cast<unsigned int>(std::min<std::size_t>(count - next, 1024));
        const int sent = ::sendmmsg(descriptor, messages.data() + next, batch, MSG_NOSIGNAL);
        if (sent > 0) {
            next += static_cast<std::size_t>(sent);
            continue;
        }
        // The message at `next` was refused: drop it and go on.
        if (first_refusal) first_refusal = failure(system_error_text(errno));
        ++next;
    }
    return first_refusal;
}

}  // namespace

// The datagrams handed over and not yet taken, and the thread that takes
// them in turns: while it sends one turn's, the next piles up.
struct UdpSocket::SendThread {
    using Clock = std::chrono::steady_clock;
    // A server hands over its largest turn, every client's snapshot, once a
    // pass after its ticks, and now and then a few messages in between.
    // Waking a sleeping thread costs the handing thread a system call with a
    // cross-processor wake-up, tens of microseconds on a virtual machine; so
    // the thread sleeps only until shortly before the next large turn is
    // expected (the usual gap between them after the last) and then watches
    // for it awake, when handing over is a plain store. A hand-over that
    // comes at another time wakes it as before.
    static constexpr auto watch_lead = std::chrono::microseconds(250);
    static constexpr auto watch_length = std::chrono::microseconds(600);
    static constexpr auto longest_gap = std::chrono::milliseconds(50);

    int descriptor = -1;
    std::mutex lock;
    std::condition_variable handed_over;
    std::vector<HeldDatagram> queued;
    std::vector<uint8_t> queued_bytes;
    bool stopping = false;
    // Whether `queued` holds anything; read without the lock while watching.
    std::atomic<bool> has_queued{false};
    // When the first datagram of what is queued was handed over.
    Clock::time_point queued_at{};
    std::thread thread;

    // Under the lock, after queueing.
    void mark_queued() {
        if (!has_queued.load(std::memory_order_relaxed)) queued_at = Clock::now();
        has_queued.store(true, std::memory_order_release);
    }

    void hand_over(const SocketAddress& to, std::span<const uint8_t> datagram) {
        {
            const std::scoped_lock held(lock);
            queued.push_back({to, queued_bytes.size(), datagram.size()});
            queued_bytes.insert(queued_bytes.end(), datagram.begin(), datagram.end());
            mark_queued();
        }
        handed_over.notify_one();
    }

    void hand_over(std::vector<HeldDatagram>& held, std::vector<uint8_t>& bytes) {
        if (held.empty()) return;
        {
            const std::scoped_lock guard(lock);
            if (queued.empty()) {
                queued.swap(held);
                queued_bytes.swap(bytes);
            } else {
                for (HeldDatagram each : held) {
                    each.offset += queued_bytes.size();
                    queued.push_back(each);
                }
                queued_bytes.insert(queued_bytes.end(), bytes.begin(), bytes.end());
            }
            mark_queued();
        }
        held.clear();
        bytes.clear();
        // Without a waiting thread this makes no system call.
        handed_over.notify_one();
    }

    // Until something is queued or the stop; returns with the lock held.
    void wait_for_work(std::unique_lock<std::mutex>& held, std::optional<Clock::time_point> expected) {
        const auto ready = [&] { return stopping || !queued.empty(); };
        if (ready()) return;
        if (expected) {
            handed_over.wait_until(held, *expected - watch_lead, ready);
            if (ready()) return;
            held.unlock();
            const Clock::time_point watch_end = Clock::now() + watch_length;
            while (!has_queued.load(std::memory_order_acquire) && Clock::now() < watch_end) std::this_thread::yield();
            held.lock();
        }
        handed_over.wait(held, ready);
    }

    // Sends turn after turn; at the stop, what was handed over still goes.
    void run() {
        std::vector<HeldDatagram> sending;
        std::vector<uint8_t> sending_bytes;
        // The large turns' rhythm: a turn of at least half the datagrams of
        // the largest lately counts as one, timed by its hand-over.
        std::size_t largest_lately = 0;
        std::optional<Clock::time_point> last_large;
        std::optional<Clock::duration> usual_gap;
        std::optional<Clock::time_point> expected;
        for (;;) {
            Clock::time_point handed_at;
            {
                std::unique_lock held(lock);
                wait_for_work(held, expected);
                if (queued.empty()) return;
                sending.swap(queued);
                sending_bytes.swap(queued_bytes);
                has_queued.store(false, std::memory_order_relaxed);
                handed_at = queued_at;
            }
            largest_lately = std::max(sending.size(), largest_lately - largest_lately / 16);
            if (sending.size() * 2 >= largest_lately) {
                expected.reset();
                if (last_large && handed_at - *last_large <= longest_gap) {
                    const Clock::duration gap = handed_at - *last_large;
                    usual_gap = usual_gap ? *usual_gap + (gap - *usual_gap) / 8 : gap;
                    expected = handed_at + *usual_gap;
                }
                last_large = handed_at;
            } else if (expected && *expected < Clock::now()) {
                expected.reset();
            }
            (void)send_batch(descriptor, sending, sending_bytes);
            sending.clear();
            sending_bytes.clear();
        }
    }

    void stop() {
        {
            const std::scoped_lock held(lock);
            stopping = true;
        }
        handed_over.notify_one();
        thread.join();
    }
};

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

std::size_t SocketAddressHash::operator()(const SocketAddress& address) const noexcept {
    // Every field that equality compares, folded a machine word at a time
    // (tables of thousands of servers hash on every look-up), each step
    // multiplied by a large odd constant and its high bits folded down so
    // that every input bit reaches the low bits that pick a bucket.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, address.ip.data(), sizeof low);
    std::memcpy(&high, address.ip.data() + sizeof low, sizeof high);
    const std::uint64_t rest = static_cast<std::uint64_t>(address.family) << 48 |
                               static_cast<std::uint64_t>(address.port) << 32 | address.flow_info;
    std::uint64_t hash = 0;
    for (const std::uint64_t word : {low, high, rest, static_cast<std::uint64_t>(address.scope_id)}) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash);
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

// Datagrams that one system call took, given out one per receive_from.
// Defined before the constructors: they destroy a held batch when they
// fail part-way, which needs its whole type.
struct UdpSocket::ReceiveBatch {
    std::size_t slot_size = 0;    // each datagram's room, the caller's buffer size
    std::vector<uint8_t> bytes;  // receive_batch_size slots of slot_size
    std::array<sockaddr_storage, receive_batch_size> sources{};
    std::array<iovec, receive_batch_size> pieces{};
    std::array<mmsghdr, receive_batch_size> messages{};
    std::size_t count = 0;  // taken from the system
    std::size_t next = 0;   // given out

    // Takes what is waiting, up to a batch: on a blocking socket it waits for
    // the first datagram only. Returns the system's error, or 0.
    int refill(int descriptor, std::size_t room) {
        count = 0;
        next = 0;
        if (slot_size != room || bytes.empty()) {
            slot_size = room;
            bytes.assign(receive_batch_size * std::max<std::size_t>(room, 1), 0);
        }
        for (std::size_t i = 0; i < receive_batch_size; ++i) {
            pieces[i] = {bytes.data() + i * slot_size, slot_size};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &sources[i];
            messages[i].msg_hdr.msg_namelen = sizeof sources[i];
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int taken =
            ::recvmmsg(descriptor, messages.data(), static_cast<unsigned>(receive_batch_size), MSG_WAITFORONE, nullptr);
        if (taken < 0) return errno;
        count = static_cast<std::size_t>(taken);
        return 0;
    }
};

UdpSocket::UdpSocket(int descriptor) : descriptor_(descriptor) {}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : DatagramSender(),
      descriptor_(std::exchange(other.descriptor_, -1)),
      dual_stack_(std::exchange(other.dual_stack_, false)),
      holding_(std::exchange(other.holding_, false)),
      held_(std::move(other.held_)),
      held_bytes_(std::move(other.held_bytes_)),
      sender_(std::move(other.sender_)),
      receiver_(std::move(other.receiver_)),
      received_(std::move(other.received_)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        dual_stack_ = std::exchange(other.dual_stack_, false);
        holding_ = std::exchange(other.holding_, false);
        held_ = std::move(other.held_);
        held_bytes_ = std::move(other.held_bytes_);
        sender_ = std::move(other.sender_);
        receiver_ = std::move(other.receiver_);
        received_ = std::move(other.received_);
    }
    return *this;
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::close() {
    receiver_.reset();
    if (sender_) {
        sender_->stop();
        sender_.reset();
    }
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
    const SocketAddress native = dual_stack_ ? mapped_to_ipv6(to) : to;
    if (sender_) {
        sender_->hand_over(native, datagram);
        return {};
    }
    sockaddr_storage storage;
    socklen_t length = to_native(native, storage);
    ssize_t sent = ::sendto(descriptor_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&storage), length);
    if (sent < 0) return failure(system_error_text(errno));
    return {};
}

void UdpSocket::hold_sends() const { holding_ = true; }

Status UdpSocket::send_held() const {
    holding_ = false;
    if (held_.empty()) return {};
    if (dual_stack_) {
        // A dual-stack socket reaches IPv4 servers through mapped addresses.
        for (HeldDatagram& held : held_) held.to = mapped_to_ipv6(held.to);
    }
    if (sender_) {
        sender_->hand_over(held_, held_bytes_);
        return {};
    }
    Status sent = send_batch(descriptor_, held_, held_bytes_);
    held_.clear();
    held_bytes_.clear();
    return sent;
}

Status UdpSocket::send_from_own_thread() {
    if (sender_) return {};
    auto sender = std::make_unique<SendThread>();
    sender->descriptor = descriptor_;
    SendThread* running = sender.get();
    Result<std::thread> thread = start_named_thread("varlo-send", [running] { running->run(); });
    if (!thread) return failure(thread.error());
    sender->thread = std::move(*thread);
    sender_ = std::move(sender);
    return {};
}

Status UdpSocket::receive_on_own_thread(std::size_t longest) {
    if (receiver_) return {};
    Result<std::unique_ptr<ReceiveThread>> receiver = ReceiveThread::start(descriptor_, longest);
    if (!receiver) return failure(receiver.error());
    receiver_ = std::move(*receiver);
    return {};
}


Received UdpSocket::receive_from(std::span<uint8_t> buffer) const {
    if (receiver_) {
        Received taken = receiver_->take(buffer);
        if (taken && dual_stack_) taken->from = unmapped_from_ipv6(taken->from);
        return taken;
    }
    if (!received_) received_ = std::make_unique<ReceiveBatch>();
    ReceiveBatch& batch = *received_;
    if (batch.next == batch.count) {
        if (const int error = batch.refill(descriptor_, buffer.size()); error != 0) {
            return std::unexpected(receive_failure(error));
        }
    }
    const std::size_t index = batch.next++;
    const msghdr& message = batch.messages[index].msg_hdr;
    const std::size_t size = batch.messages[index].msg_len;
    // The system has already dropped the rest of a datagram that did not fit.
    if ((message.msg_flags & MSG_TRUNC) != 0 || size > buffer.size()) {
        return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::TooLong, "datagram too long"});
    }
    if (size != 0) std::memcpy(buffer.data(), batch.bytes.data() + index * batch.slot_size, size);
    const SocketAddress from = from_native(batch.sources[index]);
    return ReceivedDatagram{size, dual_stack_ ? unmapped_from_ipv6(from) : from};
}

}  // namespace varlo
