/*
 * Splits config text into commands, sorts each into a config part and rebuilds it as one line that
 * can be shown, filtered or run later. classify_config_command is the core: parse_config_text and
 * prepare_config_load both feed it tokenized commands, and filter_config_parts works on the lines
 * it produced. Parts are matched by comparing title text with the config_parts table, so titles
 * assigned here have to agree with that table. Nothing is executed and no state is kept between
 * calls.
 */
#include "varlo/configs/config_lines.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/tokenizer.hpp"
#include "varlo/settings/setting_lookup.hpp"
#include "varlo/settings/settings_table.hpp"

namespace varlo {

namespace {

// A line whose title matches no entry of config_parts would still be in the pending lines, but its
// part would be missing from the list of parts.
constexpr std::string_view misc_title = "misc";
constexpr std::string_view controls_title = "mouse & controls";

// Entries in both lists must be lower case, because the command word is lowered before it is
// looked up.
constexpr std::array<std::string_view, 6> cvar_commands{"set", "seta", "sets", "setu", "reset", "toggle"};
constexpr std::array<std::string_view, 7> bind_commands{"bind",     "unbind",    "alias",    "unalias",
                                                        "bindmode", "unbindall", "bindreset"};

bool is_one_of(std::string_view word, std::span<const std::string_view> list) {
    return std::ranges::find(list, word) != list.end();
}

std::string_view part_or_misc(std::string_view cvar_name) {
    return config_part_of_cvar(cvar_name).value_or(misc_title);
}

// Searches for a substring in every word, so a bind or alias whose quoted text sets the cvar is
// found as well as a direct set.
bool mentions_backend(std::span<const std::string> words) {
    return std::ranges::any_of(words, [](const std::string& word) { return ascii_lower(word).contains("cl_backend"); });
}

}  // namespace

std::vector<ConfigLine> parse_config_text(std::string_view text) {
    std::vector<ConfigLine> lines;
    for (const CommandWords& words : tokenize_commands(text)) {
        if (std::optional<ConfigLine> line = classify_config_command(words)) lines.push_back(std::move(*line));
    }
    return lines;
}

std::optional<ConfigLine> classify_config_command(std::span<const std::string> words) {
    if (words.empty()) return std::nullopt;
    const std::string command = ascii_lower(words[0]);
    std::string_view part;
    if (is_one_of(command, cvar_commands)) {
        // A cvar command without a name, such as a bare "toggle", has nothing to look up and falls
        // into misc.
        part = words.size() > 1 ? part_or_misc(words[1]) : misc_title;
    } else if (is_one_of(command, bind_commands)) {
        part = controls_title;
    } else {
        // The first word may itself be a cvar name, as in "name value", so it is looked up like
        // one; any other command ends up in misc.
        part = part_or_misc(words[0]);
    }
    // All words are scanned, not just the first, since a bind or alias carries whole commands
    // inside one quoted word.
    const bool disconnects = std::ranges::any_of(words, [](const std::string& word) { return may_disconnect(word); });
    return ConfigLine{join_command_words(words), std::string(part), disconnects};
}

// Pieces must match completely: "say hi;quit" is cut into "say", "hi" and "quit" and gives true,
// while "reconnect" gives false.
bool may_disconnect(std::string_view word) {
    const auto ends_connection = [](std::string_view piece) {
        const std::string lowered = ascii_lower(piece);
        return lowered == "connect" || lowered == "disconnect" || lowered == "quit";
    };
    std::size_t piece_start = 0;
    for (std::size_t offset = 0; offset < word.size();) {
        // Decoding whole characters lets white space outside ASCII separate pieces too, and moving
        // on by the decoded length keeps the cuts on character boundaries.
        const DecodedChar decoded = decode_utf8_at(word, offset);
        if (decoded.code_point == U';' || is_white_space(decoded.code_point)) {
            if (ends_connection(word.substr(piece_start, offset - piece_start))) return true;
            piece_start = offset + decoded.length;
        }
        offset += decoded.length;
    }
    // The last piece has no separator after it, so the loop never tests it.
    return ends_connection(word.substr(piece_start));
}

std::string join_command_words(std::span<const std::string> words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (i > 0) text.push_back(' ');
        // The tokenizer drops an empty word unless it is quoted, and cuts a
        // word at "//" as a comment unless it is quoted.
        text += word.empty() ? std::string("\"\"") : quoted_word(word);
    }
    return text;
}

PendingConfig prepare_config_load(std::string_view title, std::string_view text, std::vector<std::string> skipped,
                                  ConfigSource source) {
    // The caller's skipped commands come first; lines refused below are appended after them.
    PendingConfig pending{std::string(title), {}, std::move(skipped), {}};
    for (const CommandWords& words : tokenize_commands(text)) {
        std::optional<ConfigLine> line = classify_config_command(words);
        if (!line) continue;
        // A config from someone else could point the backend address, and
        // with it the sign-in token, anywhere: now, or later through an
        // alias or bind that sets it.
        if (source == ConfigSource::outside && mentions_backend(words)) {
            pending.skipped.push_back(std::move(line->text));
            continue;
        }
        pending.lines.push_back(std::move(*line));
    }
    // Walking the table instead of the lines gives the parts in table order and lists each title
    // once, however many lines share it.
    for (const ConfigPart& part : config_parts) {
        const bool used =
            std::ranges::any_of(pending.lines, [&](const ConfigLine& line) { return line.part == part.title; });
        if (used) pending.parts.emplace_back(part.title);
    }
    return pending;
}

Result<std::string_view> part_of_keyword(std::string_view word) {
    const std::string lowered = ascii_lower(word);
    for (const ConfigPart& part : config_parts) {
        // Only the typed word is lowered, so keywords in the table must be lower case to be found.
        if (part.keyword == lowered) return part.title;
    }
    // The list is built from the table, so a part added there appears in the message by itself.
    std::string keywords;
    for (const ConfigPart& part : config_parts) {
        if (!keywords.empty()) keywords += ", ";
        keywords += part.keyword;
    }
    return std::unexpected(fmt::format("no part called {} (parts: {})", word, keywords));
}

// Stops at the first bad word and drops the titles found so far; a repeated keyword gives a
// repeated title.
Result<std::vector<std::string_view>> parse_config_parts(std::span<const std::string> words) {
    std::vector<std::string_view> titles;
    for (const std::string& word : words) {
        Result<std::string_view> title = part_of_keyword(word);
        if (!title) return std::unexpected(std::move(title.error()));
        titles.push_back(*title);
    }
    return titles;
}

// No titles give an empty text, since a line is kept only when its part is among them.
std::string filter_config_parts(std::string_view text, std::span<const std::string_view> titles) {
    std::string kept;
    for (const ConfigLine& line : parse_config_text(text)) {
        if (std::ranges::find(titles, line.part) == titles.end()) continue;
        kept += line.text;
        kept.push_back('\n');
    }
    return kept;
}

}  // namespace varlo
