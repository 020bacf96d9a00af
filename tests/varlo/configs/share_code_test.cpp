// Share codes both ways: texts survive the round trip, a code made by
// another encoder reads, and every way a pasted or received text can be
// wrong (white space, letter case, alphabet, padding, cut, too long, damaged,
// not UTF-8, plain garbage) gives the one refusal without reading past the
// text limit. Also the chat pieces a code is sent in.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sodium.h>
#include <zlib.h>

#include "common/xorshift64.hpp"
#include "varlo/configs/share_code.hpp"

namespace varlo {
namespace {

const std::string refused = "that isn't a varlo share code";

// The text's raw DEFLATE stream at the given level, to build codes apart from
// the packer.
std::string deflated(std::string_view text, int level = 9) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string base64url(std::string_view bytes, int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING) {
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.pop_back();
    return out;
}

std::string code_of_stream(std::string_view stream) { return "varlo1-" + base64url(stream); }

// Letters and digits in a fixed pseudo-random order: text that barely
// compresses, so its code grows with it character by character.
std::string noise(std::size_t length, std::uint64_t seed = 7) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    std::uint64_t state = seed;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[xorshift64_draw(state) % alphabet.size()]);
    return text;
}

TEST(ShareCode, RoundTrips) {
    const std::vector<std::string> texts = {
        "",
        "// saved by varlo whenever a setting changes; your own commands go in autoexec.cfg\n",
        "set cg_fov \"110\"\nbind w \"+forward\"\nalias go \"say caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80\"\n",
        std::string(65536, 'x'),
        noise(20000),
    };
    for (const std::string& text : texts) {
        const std::string code = pack_share_code(text);
        EXPECT_TRUE(code.starts_with("varlo1-"));
        EXPECT_EQ(code.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_", 7),
                  std::string::npos);
        EXPECT_EQ(decode_share_code(code), text) << text.size();
    }
    // The strongest level: the same stream zlib writes at level 9.
    EXPECT_EQ(pack_share_code("set cg_fov 90\n"), code_of_stream(deflated("set cg_fov 90\n")));
}

// Made by Python's zlib at level 6 with window bits -15 and its URL-safe
// base64 with the '=' stripped.
TEST(ShareCode, ReadsACodeMadeElsewhere) {
    std::string text;
    for (int i = 0; i < 3; ++i) text += "set cg_fov \"110\"\nbind w \"+forward\"\nalias go \"say caf\xc3\xa9\"\n";
    EXPECT_EQ(
        decode_share_code("varlo1-K04tUUhOj0_LL1NQMjQ0UOJKysxLUShXUNJOyy8qTyxKUeJKzMlMLFZIz1dQKk6sVEhOTDu8UomrmM76AA"),
        text);
    // The same text with a zlib header and checksum around the stream.
    EXPECT_EQ(decode_share_code(
                  "varlo1-eNorTi1RSE6PT8svU1AyNDRQ4krKzEtRKFdQ0k7LLypPLEpR4krMyUwsVkjPV1AqTqxUSE5MO7xSiauYzvoAwkE2Og"),
              std::unexpected(refused));
}

TEST(ShareCode, WhiteSpaceAroundIsIgnored) {
    const std::string code = pack_share_code("set cg_fov 100\n");
    EXPECT_EQ(decode_share_code("\n  " + code + " \r\n\t"), "set cg_fov 100\n");
    EXPECT_EQ(decode_share_code("\xe2\x80\x83" + code + "\xc2\xa0"), "set cg_fov 100\n");  // em and no-break spaces
}

std::string with_byte(std::string code, std::size_t at, char c) {
    code[at] = c;
    return code;
}

TEST(ShareCode, HostileCodesAreRefused) {
    const std::string text = "set cg_fov 100\nset name \"ab\"\nbind w +forward\n";
    const std::string code = pack_share_code(text);
    const std::string stream = deflated(text);
    std::string unused_bits = code_of_stream(stream.substr(0, 1));  // one byte: two characters, four unused bits
    unused_bits.back() = unused_bits.back() == 'B' ? 'C' : 'B';

    std::string padded_text = text;  // a stream whose length leaves a short last group
    while (deflated(padded_text).size() % 3 == 0) padded_text += "x";
    const std::string padded = "varlo1-" + base64url(deflated(padded_text), sodium_base64_VARIANT_URLSAFE);
    ASSERT_TRUE(padded.ends_with("="));

    std::string empty_blocks;  // non-final empty stored blocks, then nothing final
    for (int i = 0; i < 1000; ++i) empty_blocks += std::string("\x00\x00\x00\xff\xff", 5);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"blanks only", " \n "},
        {"prefix alone", "varlo1-"},
        {"prefix cut", "varlo1"},
        {"capital prefix", "VARLO1-" + code.substr(7)},
        {"other version", "varlo2-" + code.substr(7)},
        {"blank inside", code.substr(0, 20) + " " + code.substr(20)},
        {"line feed inside", code.substr(0, 20) + "\n" + code.substr(20)},
        {"standard alphabet +", with_byte(code, 10, '+')},
        {"standard alphabet /", with_byte(code, 10, '/')},
        {"padding at the end", code + "="},
        {"padded variant", padded},
        {"lone last character", code_of_stream(stream) + "A"},
        {"non-zero unused bits", unused_bits},
        {"cut stream", code.substr(0, code.size() - 4)},
        {"cut to one group", code.substr(0, 11)},
        {"bytes after the stream", code_of_stream(stream + "x")},
        {"reserved block type", code_of_stream("\x07")},
        {"empty blocks without an end", code_of_stream(empty_blocks)},
        {"not UTF-8", pack_share_code("set name \"\xff\xfe\"\n")},
        {"surrogate in UTF-8", pack_share_code("\xed\xa0\x80")},
        {"garbage", "varlo1-" + noise(5000)},
        {"control bytes", std::string("varlo1-\x01\x02\x03\x00", 11)},
        {"text past the limit", pack_share_code(std::string(65537, 'x'))},
        {"a bomb", pack_share_code(std::string(8 << 20, '\0'))},
    };
    for (const auto& [what, hostile] : cases) {
        EXPECT_EQ(decode_share_code(hostile), std::unexpected(refused)) << what;
    }
}

TEST(ShareCode, TextLimitIsExact) {
    const std::string at_limit(65536, 'y');
    EXPECT_EQ(decode_share_code(pack_share_code(at_limit)), at_limit);
    EXPECT_EQ(decode_share_code(code_of_stream(deflated(at_limit + "y", 1))), std::unexpected(refused));
}

// A text of noise whose code has exactly the wanted length: the code grows
// with the noise about character by character, so a bisection finds where it
// reaches the length and a short scan around there the exact one.
std::string text_with_code_length(std::size_t wanted) {
    std::size_t low = 0;
    std::size_t high = wanted;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (pack_share_code(noise(middle)).size() < wanted) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    for (std::size_t length = low > 40 ? low - 40 : 0; length < low + 40; ++length) {
        std::string text = noise(length);
        if (pack_share_code(text).size() == wanted) return text;
    }
    ADD_FAILURE() << "no text packs into " << wanted << " characters";
    return {};
}

TEST(ShareCode, PiecesOf800UpToSixteen) {
    const std::string small = "set cg_fov 100\n";
    EXPECT_EQ(share_code_parts(small), (std::vector<std::string>{"1/1 " + pack_share_code(small)}));

    // Unpadded base64 never has a length of 4k + 1, so a whole code is never
    // 12800 characters long: 12799 is the longest that fits.
    const std::string most = text_with_code_length(12799);
    const Result<std::vector<std::string>> pieces = share_code_parts(most);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 16u);
    std::string joined;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        const std::string head = std::to_string(i + 1) + "/16 ";
        ASSERT_TRUE((*pieces)[i].starts_with(head)) << (*pieces)[i].substr(0, 8);
        EXPECT_EQ((*pieces)[i].size(), head.size() + (i < 15 ? 800 : 799));
        joined += (*pieces)[i].substr(head.size());
    }
    EXPECT_EQ(joined, pack_share_code(most));

    EXPECT_EQ(share_code_parts(text_with_code_length(12801)),
              std::unexpected(std::string("that config is too big to send (over 12 kb packed)")));
}

}  // namespace
}  // namespace varlo
