/*
 * Orders version names by the numbers in them and decides which names may be used for folders.
 * version_is_newer compares the lists that version_numbers extracts, so letters and punctuation
 * only separate numbers and carry no weight. The other two functions look at the bytes of the name
 * itself.
 */
#include "varlo-launcher/versions/version_order.hpp"

#include <algorithm>
#include <charconv>

namespace varlo {

namespace {

// Unlike std::isdigit and std::isalpha, these ignore the locale and may be given a negative char.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// "1.10-rc2" gives 1, 10, 2, and a name without digits gives an empty list.
std::vector<std::uint64_t> version_numbers(std::string_view name) {
    std::vector<std::uint64_t> numbers;
    std::size_t at = 0;
    while (at < name.size()) {
        if (!is_ascii_digit(name[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < name.size() && is_ascii_digit(name[end])) ++end;
        std::uint64_t value = 0;
        const auto [stop, error] = std::from_chars(name.data() + at, name.data() + end, value);
        // Only a run above 2^64 - 1 fails here; it is left out.
        if (error == std::errc{} && stop == name.data() + end) numbers.push_back(value);
        at = end;
    }
    return numbers;
}

bool version_is_newer(std::string_view a, std::string_view b) {
    const std::vector<std::uint64_t> mine = version_numbers(a);
    const std::vector<std::uint64_t> theirs = version_numbers(b);
    // The lists go in swapped, because a is newer when b's list sorts first. 1, 9 sorts before 1,
    // 10, so 1.10 is newer than 1.9; 1, 2 sorts before 1, 2, 0, so 1.2.0 is newer than 1.2.
    return std::lexicographical_compare(theirs.begin(), theirs.end(), mine.begin(), mine.end());
}

bool is_valid_version_name(std::string_view name) {
    if (name.empty() || name.size() > 40) return false;
    if (name.find("..") != std::string_view::npos) return false;
    if (!is_ascii_letter(name.front()) && !is_ascii_digit(name.front())) return false;
    return std::ranges::all_of(name,
                               [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '-'; });
}

bool name_in_list(std::span<const std::string> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

}  // namespace varlo
