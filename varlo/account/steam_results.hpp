#pragma once

// Steam's result codes as the sign-in reports them: the fixed English text
// of every failure code a ticket request can end with. Entry points:
// steam_result_success, steam_result_text, describe_steam_result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varlo {

// The one code that means the request worked.
inline constexpr std::int32_t steam_result_success = 1;

// The text of a listed failure code (2, 3, 5 to 126, 128 to 131); none for
// success and for codes Steam is not known to send here.
std::optional<std::string_view> steam_result_text(std::int32_t code);

// The text of a failure code for the player: the listed text, else
// "steam result {}" with the code, so an unknown code still says something.
std::string describe_steam_result(std::int32_t code);

}  // namespace varlo
