#pragma once

#include <string>
#include <string_view>

namespace varlo {

// Text stored in code page 437 (the zip format's name encoding when its UTF-8
// flag is absent) as UTF-8. Bytes below 0x80 are ASCII.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace varlo
