#include "common/sha256_digest.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/fatal.hpp"

namespace varlo {

struct Sha256Digest::State {
    struct Free {
        void operator()(EVP_MD_CTX* freed) const { EVP_MD_CTX_free(freed); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context;
};

namespace {

// A context that cannot be made or started means the library is broken or
// memory ran out: nothing a caller could do about it.
void start(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) fatal("sha-256: the digest cannot start");
}

}  // namespace

Sha256Digest::Sha256Digest() : state_(std::make_unique<State>()) {
    state_->context.reset(EVP_MD_CTX_new());
    if (!state_->context) fatal("sha-256: no memory for a digest");
    start(state_->context.get());
}

Sha256Digest::Sha256Digest(Sha256Digest&&) noexcept = default;
Sha256Digest& Sha256Digest::operator=(Sha256Digest&&) noexcept = default;
Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) fatal("sha-256: the digest failed");
}

void Sha256Digest::add(std::string_view bytes) {
    add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256 Sha256Digest::finish() {
    Sha256 digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 || length != digest.size())
        fatal("sha-256: the digest failed");
    start(state_->context.get());
    return digest;
}

Sha256 sha256_of(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest;
    digest.add(bytes);
    return digest.finish();
}

Sha256 sha256_of(std::string_view bytes) {
    Sha256Digest digest;
    digest.add(bytes);
    return digest.finish();
}

std::string sha256_hex(const Sha256& digest) { return fmt::format("{:02x}", fmt::join(digest, "")); }

}  // namespace varlo
