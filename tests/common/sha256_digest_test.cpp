#include "common/sha256_digest.hpp"

#include <string>

#include <gtest/gtest.h>

namespace varlo {
namespace {

// The FIPS 180-2 examples, and the empty text.
TEST(Sha256Digest, KnownDigests) {
    struct Case {
        std::string bytes;
        std::string_view hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256_hex(sha256_of(c.bytes)), c.hex) << c.bytes.size();
}

// Pieces of every size, the empty one too, give the digest of the whole;
// finishing starts the digest over.
TEST(Sha256Digest, PiecesAddUpToTheWhole) {
    std::string whole;
    for (int i = 0; i < 5000; ++i) whole.push_back(static_cast<char>((i * 131 + i / 7) & 0xff));
    Sha256Digest digest;
    std::size_t at = 0;
    for (std::size_t piece = 0; at < whole.size(); ++piece) {
        const std::size_t length = std::min(piece % 97, whole.size() - at);
        digest.add(std::string_view(whole).substr(at, length));
        at += length;
    }
    EXPECT_EQ(digest.finish(), sha256_of(whole));
    digest.add("abc");
    EXPECT_EQ(sha256_hex(digest.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace varlo
