// Share codes as pasted or received: any text is read or refused without a
// crash, a text read back is within the limit and valid UTF-8, and packing
// it again reads back the same text; the input also goes through the piece
// collection as a run of several heads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.hpp"
#include "fuzz/fuzz_input.hpp"
#include "varlo/configs/incoming_configs.hpp"
#include "varlo/configs/share_code.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text_of({data, size});
    for (const std::string& code : {std::string(input), "varlo1-" + std::string(input)}) {
        const Result<std::string> text = decode_share_code(code);
        if (!text) {
            fuzz::check(text.error() == not_a_share_code, "another refusal text");
            continue;
        }
        fuzz::check(text->size() <= share_code_text_limit, "a text past the limit");
        fuzz::check(is_valid_utf8(*text), "a text that is not UTF-8");
        fuzz::check(decode_share_code(pack_share_code(*text)) == *text, "a text that does not pack back");
    }

    IncomingConfigs incoming;
    fuzz::FuzzInput pieces(data, size);
    while (!pieces.empty()) {
        const std::string sender = std::to_string(pieces.u8() % 12);
        const std::string head = pieces.sized_text();
        (void)collect_sent_config_part(incoming, sender, head, pieces.sized_text());
        fuzz::check(incoming.senders.size() <= incoming_sender_limit, "too many senders collected");
    }
    return 0;
}
