// Server queries: the info string parser and the asker's reading of an
// "info" answer. An answer that reads must carry exactly the text after its
// number.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "net/server_query.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const auto& [key, value] : parse_info_string(fuzz::text_of(bytes))) {
        fuzz::check(key.find('\\') == std::string::npos && value.find('\\') == std::string::npos,
                    "a key or value with a backslash");
    }
    if (std::optional<InfoReply> reply = read_info_reply(bytes)) {
        const std::vector<uint8_t> again = info_packet(reply->query_number, reply->info_string);
        std::optional<InfoReply> reread = read_info_reply(again);
        fuzz::check(reread && reread->query_number == reply->query_number && reread->info_string == reply->info_string,
                    "an info answer that does not read back");
        (void)parse_info_string(reply->info_string);
    }
    return 0;
}
