#pragma once

// The line under the launcher windows' prompt: a text and whether it is an
// error ("error: {}" in white, else the text in grey); an empty text draws
// nothing. The launcher's start line is its first content.

#include <string>

namespace varlo {

struct MessageLine {
    std::string text;
    bool is_error = false;
    friend bool operator==(const MessageLine&, const MessageLine&) = default;
};

}  // namespace varlo
