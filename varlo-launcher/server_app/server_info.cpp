/*
 * Turns the server's listing into a ServerInfo by sorting its tokenized lines by first word, and
 * looks settings up in the result.
 */
#include "varlo-launcher/server_app/server_info.hpp"

#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

ServerInfo parse_server_info(std::string_view text) {
    ServerInfo info;
    for (CommandWords& words : tokenize_commands(text)) {
        if (words.size() < 2) continue;
        const std::string& kind = words[0];
        if (kind == "cvar" && words.size() >= 4) {
            info.cvars.push_back({ascii_lower(words[1]), std::move(words[2]), std::move(words[3])});
        } else if (kind == "mode") {
            ModeInfo mode{std::move(words[1]), {}};
            // A value must follow each name: `mode duel g_a 1 g_b` has five words, so the pair at
            // 2 is taken and the lone word at 4 dropped.
            for (std::size_t at = 2; at + 1 < words.size(); at += 2)
                mode.presets.emplace_back(ascii_lower(words[at]), std::move(words[at + 1]));
            info.modes.push_back(std::move(mode));
        } else if (kind == "map" && words.size() == 2) {
            info.maps.push_back(std::move(words[1]));
        }
    }
    return info;
}

// The pointer leads into info.cvars and is good only while that vector stays unchanged.
const CvarInfo* find_listed_cvar(const ServerInfo& info, std::string_view name) {
    for (const CvarInfo& cvar : info.cvars)
        if (cvar.name == name) return &cvar;
    return nullptr;
}

}  // namespace varlo
