#include "net/receive_thread.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/native_address.hpp"
#include "platform/named_thread.hpp"

namespace varlo {
namespace {

constexpr std::size_t batch_size = 32;

std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace

ReceiveFailure receive_failure(int error) {
    // Every poll of an idle socket ends in "would block", a thousand times a
    // second on a server: nothing waiting is no error to show, and carries
    // no text to look up or copy.
    if (error == EAGAIN || error == EWOULDBLOCK) return {ReceiveFailure::Kind::WouldBlock, {}};
    ReceiveFailure failure{ReceiveFailure::Kind::Other, system_error_text(error)};
    if (error == ECONNREFUSED || error == ECONNRESET) failure.kind = ReceiveFailure::Kind::ConnectionReset;
    return failure;
}

Result<std::unique_ptr<ReceiveThread>> ReceiveThread::start(int descriptor, std::size_t longest) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return failure(system_error_text(errno));
    std::unique_ptr<ReceiveThread> receiver(new ReceiveThread(descriptor, wake, longest));
    ReceiveThread* running = receiver.get();
    Result<std::thread> thread = start_named_thread("varlo-receive", [running] { running->run(); });
    if (!thread) return failure(thread.error());
    receiver->thread_ = std::move(*thread);
    return receiver;
}

ReceiveThread::ReceiveThread(int descriptor, int wake, std::size_t longest)
    : descriptor_(descriptor), wake_(wake), longest_(longest) {}

ReceiveThread::~ReceiveThread() {
    stopping_ = true;
    const uint64_t one = 1;
    if (thread_.joinable()) {
        // The eventfd's counter cannot overflow from one write, and the
        // thread ends at its next look at stopping_ whatever the write did.
        (void)::write(wake_, &one, sizeof one);
        thread_.join();
    }
    ::close(wake_);
}

void ReceiveThread::keep(std::span<const Taken> taken, std::span<const uint8_t> bytes) {
    const std::scoped_lock held(lock_);
    for (Taken each : taken) {
        if (kept_.size() == most_kept_datagrams || kept_bytes_.size() + each.size > most_kept_bytes) continue;
        const std::size_t from = each.offset;
        each.offset = kept_bytes_.size();
        kept_bytes_.insert(kept_bytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes.begin() + static_cast<std::ptrdiff_t>(from + each.size));
        kept_.push_back(each);
    }
}

void ReceiveThread::run() {
    // One byte more than the longest datagram kept, so that the system marks
    // a longer one as cut.
    const std::size_t slot = longest_ + 1;
    std::vector<uint8_t> room(batch_size * slot);
    std::array<sockaddr_storage, batch_size> sources{};
    std::array<iovec, batch_size> pieces{};
    std::array<mmsghdr, batch_size> messages{};
    std::vector<Taken> taken;
    taken.reserve(batch_size);
    std::array<pollfd, 2> waits{pollfd{descriptor_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
    while (!stopping_) {
        waits[0].revents = 0;
        waits[1].revents = 0;
        if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
            // Nothing a wait on two valid descriptors should meet; look
            // again a millisecond later rather than spin.
            (void)::poll(&waits[1], 1, 1);
            continue;
        }
        if (stopping_) return;
        // Everything waiting, a batch per system call, before the next wait.
        for (;;) {
            for (std::size_t i = 0; i < batch_size; ++i) {
                pieces[i] = {room.data() + i * slot, slot};
                messages[i] = {};
                messages[i].msg_hdr.msg_name = &sources[i];
                messages[i].msg_hdr.msg_namelen = sizeof sources[i];
                messages[i].msg_hdr.msg_iov = &pieces[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int count = ::recvmmsg(descriptor_, messages.data(), static_cast<unsigned>(batch_size), MSG_DONTWAIT,
                                         nullptr);
            if (count < 0) {
                const int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) break;
                Taken failed;
                failed.error = error;
                keep(std::span(&failed, 1), {});
                // A refused earlier send is reported once and reading goes
                // on; after any other error the wait comes first.
                if (error == ECONNREFUSED || error == ECONNRESET) continue;
                (void)::poll(&waits[1], 1, 1);
                break;
            }
            taken.clear();
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                const bool cut = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || messages[i].msg_len > longest_;
                taken.push_back({.from = from_native(sources[i]),
                                 .offset = i * slot,
                                 .size = cut ? 0 : messages[i].msg_len,
                                 .truncated = cut});
            }
            keep(taken, room);
            if (static_cast<std::size_t>(count) < batch_size) break;
        }
    }
}

Received ReceiveThread::take(std::span<uint8_t> buffer) {
    if (next_ == taking_.size()) {
        taking_.clear();
        taking_bytes_.clear();
        next_ = 0;
        {
            const std::scoped_lock held(lock_);
            taking_.swap(kept_);
            taking_bytes_.swap(kept_bytes_);
        }
        if (taking_.empty()) return std::unexpected(receive_failure(EAGAIN));
    }
    const Taken& each = taking_[next_++];
    if (each.error != 0) return std::unexpected(receive_failure(each.error));
    if (each.truncated || each.size > buffer.size()) {
        return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::TooLong, "datagram too long"});
    }
    if (each.size != 0) std::memcpy(buffer.data(), taking_bytes_.data() + each.offset, each.size);
    return ReceivedDatagram{each.size, each.from};
}

}  // namespace varlo
