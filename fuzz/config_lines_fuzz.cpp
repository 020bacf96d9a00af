// A loaded config's lines: any text splits into classified lines, every part
// is a config part, and each rebuilt line reads back as the command's words
// (for commands without a double quote in a word, which the rebuilt text has
// no way to hold); the filter and the pending load agree with the lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/tokenizer.hpp"
#include "fuzz/fuzz_input.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/settings/setting_lookup.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of({data, size});
    const std::vector<ConfigLine> lines = parse_config_text(text);
    const std::vector<CommandWords> commands = tokenize_commands(text);
    std::size_t next = 0;
    for (const CommandWords& words : commands) {
        if (words.empty()) continue;
        fuzz::check(next < lines.size(), "fewer lines than commands");
        const ConfigLine& line = lines[next++];
        fuzz::check(is_config_part(line.part), "a line outside the config parts");
        const bool quoted = std::ranges::any_of(words, [](const std::string& word) { return word.contains('"'); });
        if (quoted) continue;
        const std::vector<CommandWords> again = tokenize_commands(line.text);
        fuzz::check(again.size() == 1 && again[0] == words, "a rebuilt line reads back as other words");
    }
    fuzz::check(next == lines.size(), "more lines than commands");

    const PendingConfig pending = prepare_config_load("fuzz", text, {}, ConfigSource::outside);
    fuzz::check(pending.lines.size() + pending.skipped.size() == lines.size(), "lines lost by the pending load");
    const std::vector<std::string_view> misc{"misc"};
    const std::string filtered = filter_config_parts(text, misc);
    const auto misc_lines = std::ranges::count_if(lines, [](const ConfigLine& line) { return line.part == "misc"; });
    fuzz::check(std::ranges::count(filtered, '\n') == misc_lines, "the filter kept other lines");
    return 0;
}
