#pragma once

// Skin files: text that names, per surface of a model part, the texture to
// draw it with, one "surface,path" entry a line. parse_skin turns the text
// into a map from lower-cased surface name to texture path. Lines end at a
// line feed (a carriage return before it is dropped); a line without a
// comma or with an empty path (the tag lines of classic files) is skipped;
// a name met again replaces the earlier path. Pure.

#include <string>
#include <string_view>
#include <unordered_map>

namespace varlo {

using SkinMap = std::unordered_map<std::string, std::string>;

// `text` is decoded as UTF-8 with malformed bytes replaced.
SkinMap parse_skin(std::string_view text);

}  // namespace varlo
