// The server browser's reading of "info" answers: arbitrary datagrams from
// the address asked, against a query in flight whose number the input
// chooses. An answer that is taken ends the query and leaves a name of at
// most 48 characters; anything else leaves the entry as it was.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/text.hpp"
#include "fuzz/fuzz_input.hpp"
#include "varlo/browser/server_queries.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const Instant sent = Instant{} + std::chrono::hours(1);
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 27950);
    ServerBrowser browser;
    ServerEntry& asked = add_entry(browser, address);
    asked.sent_at = sent;
    asked.query_number = input.u32();
    asked.sends = 1;
    std::vector<std::vector<uint8_t>> datagrams;
    while (!input.empty()) datagrams.push_back(input.sized_vector(true));

    std::size_t next = 0;
    take_info_answers(
        browser,
        [&](std::span<uint8_t> buffer) -> Received {
            if (next == datagrams.size()) return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::WouldBlock, ""});
            const std::vector<uint8_t>& datagram = datagrams[next++];
            const std::size_t taken = datagram.size() < buffer.size() ? datagram.size() : buffer.size();
            std::copy_n(datagram.begin(), taken, buffer.begin());
            return ReceivedDatagram{taken, address};
        },
        sent + std::chrono::milliseconds(5));

    const ServerEntry& entry = browser.entries.at(address);
    fuzz::check(entry.sent_at.has_value() != entry.info.has_value(), "an answer taken without ending the query");
    if (entry.info) {
        const std::string& name = entry.info->name;
        fuzz::check(first_characters(name, server_name_characters) == name, "a name longer than 48 characters");
        fuzz::check(entry.ping == std::chrono::milliseconds(5), "a ping not measured from the send");
    }
    return 0;
}
