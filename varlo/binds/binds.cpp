#include "varlo/binds/binds.hpp"

#include <cmath>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/text.hpp"

namespace varlo {

namespace {

std::optional<std::string> joined_commands(const std::vector<std::string>& commands) {
    if (commands.empty()) return std::nullopt;
    return fmt::format("{}", fmt::join(commands, "; "));
}

// The trimmed, non-empty pieces of a bound text, in order.
std::vector<std::string_view> bound_pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t cut = text.find(';');
        const std::string_view piece = trim_white_space(text.substr(0, cut));
        if (!piece.empty()) pieces.push_back(piece);
        if (cut == std::string_view::npos) return pieces;
        text.remove_prefix(cut + 1);
    }
}

std::string no_key_called(std::string_view key_text) { return fmt::format("no key called {}", key_text); }

}  // namespace

std::string_view bind_mode_word(BindMode mode) {
    switch (mode) {
        case BindMode::hold:
            return "hold";
        case BindMode::toggle:
            return "toggle";
        case BindMode::press:
            return "press";
    }
    return "press";
}

void default_binds(Binds& binds) {
    binds.keys.clear();
    for (const DefaultBind& bind : default_bind_table) binds.keys.insert_or_assign(std::string(bind.key), bind.text);
}

void unbind_all(Binds& binds) { binds.keys.clear(); }

Status bind_key(Binds& binds, std::string_view key_text, std::string_view command) {
    const std::optional<KeyCode> code = parse_key_name(key_text);
    if (!code) return failure(no_key_called(key_text));
    binds.keys.insert_or_assign(*key_name(*code), std::string(command));
    return {};
}

Status unbind_key(Binds& binds, std::string_view key_text) {
    const std::optional<KeyCode> code = parse_key_name(key_text);
    if (!code) return failure(no_key_called(key_text));
    binds.keys.erase(*key_name(*code));
    return {};
}

std::optional<std::string> bind_of_key_name(const Binds& binds, std::string_view key_text) {
    const std::optional<KeyCode> code = parse_key_name(key_text);
    if (!code) return std::nullopt;
    const auto found = binds.keys.find(*key_name(*code));
    if (found == binds.keys.end()) return std::nullopt;
    return found->second;
}

std::string_view strip_sign_prefix(std::string_view action) {
    const std::size_t start = action.find_first_not_of("+-");
    return start == std::string_view::npos ? std::string_view{} : action.substr(start);
}

BindMode bind_mode_of(const Binds& binds, std::string_view piece, bool starts_with_plus) {
    const auto found = binds.modes.find(std::string(strip_sign_prefix(piece)));
    if (found != binds.modes.end()) return found->second;
    return starts_with_plus ? BindMode::hold : BindMode::press;
}

void set_bind_mode(Binds& binds, std::string_view action, BindMode mode) {
    const std::string name = ascii_lower(strip_sign_prefix(action));
    if (const auto held = binds.held.find(name); held != binds.held.end()) {
        if (!held->second.empty()) binds.pending.push_back("-" + name);
        binds.held.erase(held);
    }
    if (mode == BindMode::press) {
        binds.modes.erase(name);
    } else {
        binds.modes.insert_or_assign(name, mode);
    }
}

std::optional<std::string> key_event_commands(Binds& binds, KeyCode code, bool pressed) {
    const std::optional<std::string> key = key_name(code);
    if (!key) return std::nullopt;
    const auto bound = binds.keys.find(*key);
    if (bound == binds.keys.end()) return std::nullopt;
    // A copy: the commands must not depend on the bind changing meanwhile.
    const std::string text = bound->second;

    std::vector<std::string> commands;
    for (const std::string_view piece : bound_pieces(text)) {
        const bool plus = piece.starts_with('+');
        const std::string_view action = plus ? piece.substr(1) : piece;
        const BindMode mode = bind_mode_of(binds, action, plus);
        if (mode == BindMode::press) {
            if (pressed) commands.emplace_back(piece);
            continue;
        }
        std::set<std::string>& holders = binds.held[std::string(action)];
        const std::string plus_form = fmt::format("+{}", action);
        const std::string minus_form = fmt::format("-{}", action);
        if (mode == BindMode::toggle) {
            if (!pressed) continue;
            if (holders.empty()) {
                holders.insert(std::string{});
                commands.push_back(plus_form);
            } else {
                holders.clear();
                commands.push_back(minus_form);
            }
        } else if (pressed) {
            if (holders.empty()) commands.push_back(plus_form);
            holders.insert(*key);
        } else if (holders.erase(*key) > 0 && holders.empty()) {
            commands.push_back(minus_form);
        }
    }
    return joined_commands(commands);
}

bool wheel_is_jump(std::string_view cl_wheel) { return ascii_lower(cl_wheel) == "jump"; }

std::vector<std::string> wheel_commands(Binds& binds, float wheel_notches, std::string_view cl_wheel) {
    std::vector<std::string> texts;
    if (wheel_is_jump(cl_wheel)) return texts;
    const auto notches = saturating_cast<std::uint32_t>(std::round(std::fabs(wheel_notches)));
    const KeyCode code = wheel_notches > 0 ? KeyCode::wheel_up() : KeyCode::wheel_down();
    for (std::uint32_t notch = 0; notch < notches; ++notch) {
        for (const bool pressed : {true, false}) {
            if (std::optional<std::string> text = key_event_commands(binds, code, pressed)) {
                texts.push_back(std::move(*text));
            }
        }
    }
    return texts;
}

std::optional<std::string> menu_key_command(const Binds& binds, std::uint16_t virtual_key) {
    const std::optional<std::string> key = key_name(KeyCode::keyboard(virtual_key));
    if (!key) return std::nullopt;
    const auto bound = binds.keys.find(*key);
    if (bound == binds.keys.end()) return std::nullopt;
    const std::string_view text = trim_white_space(bound->second);
    const std::string lowered = ascii_lower(text);
    if (lowered != "replays" && lowered != "serverbrowser") return std::nullopt;
    return std::string(text);
}

std::optional<std::string> take_pending_commands(Binds& binds) {
    std::vector<std::string> pending = std::move(binds.pending);
    binds.pending.clear();
    return joined_commands(pending);
}

std::optional<std::string> release_held_actions(Binds& binds) {
    std::vector<std::string> releases;
    for (const auto& [action, holders] : binds.held) {
        if (!holders.empty()) releases.push_back("-" + action);
    }
    binds.held.clear();
    return joined_commands(releases);
}

}  // namespace varlo
