#pragma once

// A config that arrives from outside is not run at once: it is split into
// its commands, each given the config part it belongs to and a mark when it
// could connect, disconnect or quit, and the player picks the parts to apply
// in the load dialog. Also the part keywords that commands accept and the
// filter that keeps only some parts of a config text. Pure functions.
//
// Entry points: parse_config_text, classify_config_command, may_disconnect,
// join_command_words, prepare_config_load, part_of_keyword,
// parse_config_parts, filter_config_parts.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// One command of a config.
struct ConfigLine {
    std::string text;  // rebuilt from its words by join_command_words
    std::string part;  // a config part's title; "misc" when no other applies
    bool may_disconnect = false;
    friend bool operator==(const ConfigLine&, const ConfigLine&) = default;
};

// A config waiting in the load dialog.
struct PendingConfig {
    std::string title;
    std::vector<ConfigLine> lines;     // in the order of the text's commands
    std::vector<std::string> skipped;  // lines left out, shown to the player
    std::vector<std::string> parts;    // each part some line has, once, in part order; all ticked at first
    friend bool operator==(const PendingConfig&, const PendingConfig&) = default;
};

// Where a config comes from. The player's own saved configs are trusted;
// a share code, a config another player sent or an imported classic config
// is not, and never gets to change the backend address.
enum class ConfigSource { own, outside };

std::vector<ConfigLine> parse_config_text(std::string_view text);

// None for a command without words.
std::optional<ConfigLine> classify_config_command(std::span<const std::string> words);

// Whether any piece of the word, cut at white space and ';' and lowered, is
// "connect", "disconnect" or "quit".
bool may_disconnect(std::string_view word);

// The words joined with single blanks; a word that is empty or holds white
// space, ';' or "//" goes between double quotes, so it reads back as one.
std::string join_command_words(std::span<const std::string> words);

// The text's lines and their parts. For an outside source every line with
// "cl_backend" in any word (letter case ignored) is left out and appended to
// the skipped lines.
PendingConfig prepare_config_load(std::string_view title, std::string_view text, std::vector<std::string> skipped,
                                  ConfigSource source);

// The title of a part keyword (ASCII letter case ignored), or the message
// "no part called {} (parts: {})".
Result<std::string_view> part_of_keyword(std::string_view word);

// The titles of the keywords in order; the first word that is no keyword
// gives its message. No words give no titles.
Result<std::vector<std::string_view>> parse_config_parts(std::span<const std::string> words);

// The rebuilt lines of the given parts, each followed by a line feed;
// comments and blank lines are gone.
std::string filter_config_parts(std::string_view text, std::span<const std::string_view> titles);

}  // namespace varlo
