// Guards that every key a player can bind can also be pressed: the
// platform's one scancode table must yield each named keyboard code.

#include <set>

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/sdl/key_codes.hpp"
#include "varlo/binds/key_names.hpp"

namespace varlo {
namespace {

TEST(ReachableKeys, EveryBindableKeyboardNameHasAScancode) {
    std::set<std::uint16_t> reachable;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (const std::optional<std::uint16_t> key = virtual_key_of_scancode(scancode)) reachable.insert(*key);
    }
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int n = 1; n <= 12; ++n) names.push_back(fmt::format("f{}", n));
    for (const NamedKey& named : key_names) names.emplace_back(named.name);
    for (const std::string& name : names) {
        const std::optional<KeyCode> code = parse_key_name(name);
        ASSERT_TRUE(code) << name;
        EXPECT_TRUE(reachable.contains(code->key)) << name << " (virtual key " << code->key << ") has no scancode";
    }
}

}  // namespace
}  // namespace varlo
