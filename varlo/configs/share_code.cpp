/*
 * Packs config text into a short code that can be pasted or sent in chat-sized pieces, and unpacks
 * it again. Packing compresses the text, encodes the bytes as base64 and puts the prefix in front;
 * decoding undoes these steps in reverse and checks each one. All decoding failures give the same
 * not_a_share_code message. Both directions share the constants below, so changing one makes
 * existing codes unreadable.
 */
#include "varlo/configs/share_code.hpp"

#include <climits>
#include <cstdint>

#include <fmt/format.h>
#include <sodium.h>
#include <zlib.h>

#include "common/text.hpp"
#include "platform/fatal.hpp"

namespace varlo {

namespace {

// In zlib a negative value selects raw deflate, without header or checksum, so damage is noticed
// only if the stream or the later UTF-8 check fails.
constexpr int raw_deflate_window_bits = -15;
constexpr int base64_variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string deflate_raw(std::string_view text) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, raw_deflate_window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        fatal("deflateInit2 failed");
    }
    std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    // zlib's interface is not const-correct; it never writes the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    // The bound guarantees one call finishes the stream.
    const int finished = deflate(&stream, Z_FINISH);
    // The bound is a worst case, so the buffer is cut to the bytes really written.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (finished != Z_STREAM_END) fatal("deflate did not finish within its bound");
    return packed;
}

// The whole stream's output, when it ends within the limit with no bytes
// after its final block.
Result<std::string> inflate_raw(const std::vector<unsigned char>& packed) {
    // avail_in is an unsigned int; a larger size would be cut off by the cast below.
    if (packed.size() > UINT_MAX) return std::unexpected(std::string(not_a_share_code));
    z_stream stream{};
    if (inflateInit2(&stream, raw_deflate_window_bits) != Z_OK) fatal("inflateInit2 failed");
    // One byte more than the limit tells a text that is too long from one
    // that fills the limit exactly.
    std::string text(share_code_text_limit + 1, '\0');
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    // The output buffer is never enlarged, so a small code that expands enormously stops when the
    // buffer is full instead of using up memory.
    const int status = inflate(&stream, Z_FINISH);
    // The stream must reach its end, use all the input and stay within the limit. A text one byte
    // over the limit fits the buffer and is refused by the last test.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && stream.total_out <= share_code_text_limit;
    text.resize(stream.total_out);
    inflateEnd(&stream);
    if (!whole) return std::unexpected(std::string(not_a_share_code));
    return text;
}

}  // namespace

std::string pack_share_code(std::string_view config_text) {
    const std::string packed = deflate_raw(config_text);
    std::string code(share_code_prefix);
    // This length includes the terminating zero that sodium_bin2base64 writes.
    const std::size_t encoded_size = sodium_base64_encoded_len(packed.size(), base64_variant);
    std::string encoded(encoded_size, '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(packed.data()),
                      packed.size(), base64_variant);
    encoded.resize(encoded_size - 1);  // the terminating zero
    return code + encoded;
}

Result<std::string> decode_share_code(std::string_view code) {
    const auto refuse = [] { return std::unexpected(std::string(not_a_share_code)); };
    // Blanks or line feeds picked up around a pasted code are ignored.
    code = trim_white_space(code);
    if (!code.starts_with(share_code_prefix)) return refuse();
    const std::string_view encoded = code.substr(share_code_prefix.size());

    // Four characters hold three bytes, and the extra three cover a partial last group: 10
    // characters get room for 9 bytes and need 7.
    std::vector<unsigned char> packed(encoded.size() / 4 * 3 + 3);
    std::size_t packed_size = 0;
    const char* end = nullptr;
    // The decoder stops at '=' or a blank and still reports success, so the
    // whole rest must have been read.
    if (sodium_base642bin(packed.data(), packed.size(), encoded.data(), encoded.size(), nullptr, &packed_size, &end,
                          base64_variant) != 0 ||
        end != encoded.data() + encoded.size()) {
        return refuse();
    }
    packed.resize(packed_size);

    Result<std::string> text = inflate_raw(packed);
    // Inflated bytes can be anything, so text that is not valid UTF-8 is refused before a caller
    // sees it.
    if (!text || !is_valid_utf8(*text)) return refuse();
    return text;
}

Result<std::vector<std::string>> share_code_parts(std::string_view config_text) {
    const std::string code = pack_share_code(config_text);
    // Rounds up, so a code one character longer than a full run takes two pieces.
    const std::size_t count = (code.size() + share_code_run_length - 1) / share_code_run_length;
    // collect_sent_config_part refuses counts above the same limit, so a longer code could not be
    // received.
    if (count > share_code_piece_limit) {
        return std::unexpected(fmt::format("that config is too big to send (over {} kb packed)", 12));
    }
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        // substr stops at the end of the code, which leaves the last run shorter when the length
        // does not divide evenly.
        const std::string_view run = std::string_view(code).substr(i * share_code_run_length, share_code_run_length);
        // Numbering starts at 1 and the head has the "i/n" form that collect_sent_config_part
        // parses.
        pieces.push_back(fmt::format("{}/{} {}", i + 1, count, run));
    }
    return pieces;
}

}  // namespace varlo
