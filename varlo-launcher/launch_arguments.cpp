/*
 * Splits an options line in one pass, with two flags as its state: whether a quote is open and
 * whether an argument has begun.
 */
#include "varlo-launcher/launch_arguments.hpp"

#include "common/text.hpp"

namespace varlo {

std::vector<std::string> split_launch_options(std::string_view options) {
    std::vector<std::string> arguments;
    std::string argument;
    bool started = false;
    bool quoted = false;
    for (std::size_t at = 0; at < options.size();) {
        const DecodedChar decoded = decode_utf8_at(options, at);
        // Bytes that are not UTF-8 pass through as they are.
        const std::string_view bytes = options.substr(at, decoded.length);
        at += decoded.length;
        if (decoded.code_point == U'"') {
            quoted = !quoted;
            started = true;
        } else if (!quoted && is_white_space(decoded.code_point)) {
            // White space in a row adds nothing, because the flag is already off. The flag
            // decides, not the argument's length, so an empty pair of quotes still counts.
            if (started) arguments.push_back(std::move(argument));
            argument.clear();
            started = false;
        } else {
            argument += bytes;
            started = true;
        }
    }
    if (started) arguments.push_back(std::move(argument));
    return arguments;
}

}  // namespace varlo
