#pragma once

// A target's launch options split into the client's arguments, character
// by character: Unicode white space outside quotes separates, a double
// quote flips quoting and starts an argument (so "" is an empty argument
// and a"b c"d one argument "ab cd"), there is no escape character (a
// backslash is an ordinary one, a quote never part of an argument), and an
// open quote runs to the end. Entry point: split_launch_options. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace varlo {

std::vector<std::string> split_launch_options(std::string_view options);

}  // namespace varlo
