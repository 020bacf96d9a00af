#include "model/skin.hpp"

#include "common/text.hpp"

namespace varlo {

SkinMap parse_skin(std::string_view raw) {
    const std::string text = utf8_lossy(raw);
    SkinMap map;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t line_end = rest.find('\n');
        std::string_view line = rest.substr(0, line_end);
        rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        std::string_view value = trim_white_space(line.substr(comma + 1));
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        if (value.empty()) continue;
        map.insert_or_assign(ascii_lower(trim_white_space(line.substr(0, comma))), std::string(value));
    }
    return map;
}

}  // namespace varlo
