/*
 * Moves text between strings and SDL's clipboard, passing what it reads through valid_utf8.
 */
#include "platform/sdl/clipboard.hpp"

#include <SDL.h>

#include <memory>

#include "platform/sdl/typed_text.hpp"

namespace varlo {

bool set_clipboard_text(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

std::optional<std::string> get_clipboard_text() {
    if (SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    // SDL allocates this text, so SDL_free releases it on every return.
    const std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), &SDL_free);
    if (text == nullptr || text.get()[0] == '\0') return std::nullopt;
    return valid_utf8(text.get());
}

}  // namespace varlo
