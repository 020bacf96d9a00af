/*
 * Converts a console config written for another game into text this client can load, keeping only
 * commands that can be checked against the console. Candidate paths are gathered, narrowed by an
 * optional typed name, read in order and joined; each command then goes through kept_command and
 * ends up either in the new text or in the skipped list. The result is handed to
 * prepare_config_load as an outside source, which may move further lines to the skipped list. The
 * console is only read here, so the outcome depends on which cvars, aliases and commands it holds
 * at the time of the call.
 */
#include "varlo/configs/classic_import.hpp"

#include <algorithm>
#include <system_error>

#include "common/builtin_commands.hpp"
#include "common/cvar.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"
#include "platform/folder_listing.hpp"
#include "varlo/binds/key_names.hpp"
#include "varlo/configs/listed_files.hpp"
#include "varlo/settings/setting_lookup.hpp"

namespace varlo {

namespace {

// The error_code overload does not throw on a failed query; a path that cannot be examined counts
// as absent.
bool exists_quietly(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool word_is_known(const Console& console, std::string_view word) {
    const std::string name = ascii_lower(word);
    return find_builtin(name) != nullptr || console.aliases.contains(name) || find_cvar(console, name).has_value() ||
           console.commands.contains(name);
}

// Rebuilds a command in this client's form, or gives none when it is to be skipped. "SETA Name 5"
// comes out as "set name 5" if the console has that cvar and it belongs to a config part.
std::optional<std::string> kept_command(const Console& console, const CommandWords& words) {
    const std::string command = ascii_lower(words[0]);
    if ((command == "set" || command == "seta") && words.size() >= 3) {
        const std::string name = ascii_lower(words[1]);
        if (!config_part_of_cvar(name) || !find_cvar(console, name)) return std::nullopt;
        return join_command_words(CommandWords{"set", name, words[2]});
    }
    if (command == "bind" && words.size() == 3) {
        const std::string key = ascii_lower(words[1]);
        // Known means known to the console right now: aliases defined earlier in the same text are
        // not run during conversion, so they do not count.
        if (!parse_key_name(key) || !commands_are_known(console, words[2])) return std::nullopt;
        return join_command_words(CommandWords{"bind", key, words[2]});
    }
    if (command == "alias" && words.size() == 3) {
        if (!commands_are_known(console, words[2])) return std::nullopt;
        return join_command_words(CommandWords{"alias", ascii_lower(words[1]), words[2]});
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> classic_config_candidates(const std::filesystem::path& classic_folder) {
    std::vector<std::filesystem::path> candidates;
    for (const std::filesystem::directory_entry& entry : readable_entries(classic_folder)) {
        // The inner order puts repconfig.cfg after qzconfig.cfg, and the files are later joined in
        // this order.
        for (const char* file : {"qzconfig.cfg", "repconfig.cfg"}) {
            std::filesystem::path path = entry.path() / "baseq3" / file;
            if (exists_quietly(path)) candidates.push_back(std::move(path));
        }
    }
    return candidates;
}

std::vector<std::filesystem::path> classic_files_to_read(std::span<const std::filesystem::path> candidates,
                                                         std::optional<std::string_view> typed) {
    if (!typed) return {candidates.begin(), candidates.end()};
    const std::filesystem::path named(*typed);
    // Existence is not checked for a typed name; a missing file shows up as the read error in
    // import_classic_config.
    if (named.is_absolute()) return {named};
    // Tested before front() is used below, which needs at least one candidate.
    if (candidates.empty() || !candidates.front().has_parent_path()) return {};
    std::string file(*typed);
    // The test is case-sensitive: "duel" becomes "duel.cfg", and "duel.CFG" becomes
    // "duel.CFG.cfg".
    if (!file.ends_with(".cfg")) file += ".cfg";
    return {candidates.front().parent_path() / file};
}

// Looks only at the first word of each command, not at its arguments. A text without commands
// counts as known, because all_of is true for an empty range.
bool commands_are_known(const Console& console, std::string_view text) {
    // Every command is checked: the tokenizer leaves out empty commands, so
    // one after ";;" cannot slip past.
    return std::ranges::all_of(tokenize_commands(text), [&](const CommandWords& words) {
        return !words.empty() && word_is_known(console, words[0]);
    });
}

ClassicImport convert_classic_config(const Console& console, std::string_view classic_text) {
    ClassicImport import;
    for (const CommandWords& words : tokenize_commands(classic_text)) {
        if (words.empty()) continue;
        if (std::optional<std::string> kept = kept_command(console, words)) {
            import.text += *kept;
            import.text.push_back('\n');
        } else {
            import.skipped.push_back(join_command_words(words));
        }
    }
    return import;
}

Result<PendingConfig> import_classic_config(const Console& console, std::span<const std::filesystem::path> files) {
    // Without this check an empty list would pass through the loop as a success and yield an empty
    // config.
    if (files.empty()) return std::unexpected(std::string(no_classic_config));
    ListedFiles listed{{files.begin(), files.end()}};
    std::optional<std::string> error;
    std::string joined;
    std::string names;
    // The read happens in the loop condition, so i is the index of the file just read and files[i]
    // names it. A failed read ends the loop just as the end of the list does, which is why error
    // is examined afterwards.
    for (std::size_t i = 0; std::optional<std::string> contents = read_listed_file(listed, error); ++i) {
        if (i > 0) {
            // Keeps the last line of one file from running into the first line of the next when
            // the file has no final line feed.
            joined.push_back('\n');
            names += ", ";
        }
        joined += *contents;
        names += files[i].filename().string();
    }
    if (error) return std::unexpected(std::move(*error));
    ClassicImport import = convert_classic_config(console, joined);
    return prepare_config_load("classic config (" + names + ")", import.text, std::move(import.skipped),
                               ConfigSource::outside);
}

}  // namespace varlo
