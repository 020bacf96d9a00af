/*
 * Turns shader script text into a table from shader name to the sides that show. The tokenizer
 * cuts the text into words and braces, and the parser follows the brace depth over them: a word at
 * depth 0 may name a shader, a cull at depth 1 sets its sides, and the return to depth 0 stores
 * the entry. Storing and lookup build their keys with the same function, so case and slash
 * direction do not matter. One table is carried through the scripts in turn, so the earliest entry
 * for a name wins.
 */
#include "render/shader_sides.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/game_file_list.hpp"
#include "common/text.hpp"

namespace varlo {

namespace {

std::string shader_key(std::string_view name) {
    std::string key = ascii_lower(name);
    std::ranges::replace(key, '\\', '/');
    return key;
}

// A word not listed here, a misspelt one included, gives the front, the same as a shader with no
// cull line.
SurfaceSides sides_of_word(std::string_view word) {
    const std::string lower = ascii_lower(word);
    if (lower == "none" || lower == "disable" || lower == "twosided") return SurfaceSides::both;
    if (lower == "back" || lower == "backside" || lower == "backsided") return SurfaceSides::back;
    return SurfaceSides::front;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Words and braces of a script, each with whether a line break came before
// it since the previous token; comments count as blanks.
class ScriptTokens {
public:
    explicit ScriptTokens(std::string_view text) : text_(text) {}

    struct Token {
        std::string_view text;
        bool new_line = false;
    };

    std::optional<Token> next() {
        bool new_line = false;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') new_line = true;
            if (is_blank(c)) {
                ++at_;
            } else if (text_.substr(at_).starts_with("//")) {
                // Stops on the line break, not after it, so that the next turn of the loop sees it
                // and sets new_line.
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end;
            } else if (text_.substr(at_).starts_with("/*")) {
                const std::size_t end = text_.find("*/", at_ + 2);
                const std::string_view skipped =
                    text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
                if (skipped.find('\n') != std::string_view::npos) new_line = true;
                at_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                break;
            }
        }
        if (at_ >= text_.size()) return std::nullopt;
        const std::size_t start = at_;
        if (text_[at_] == '{' || text_[at_] == '}') {
            ++at_;
        } else if (text_[at_] == '"') {
            const std::size_t end = text_.find('"', at_ + 1);
            at_ = end == std::string_view::npos ? text_.size() : end + 1;
            // The quotes are cut off: for "ab" at start 0, at_ is 4 and the length 4 - 0 - 2 = 2.
            // With no closing quote only the opening one is dropped.
            return Token{text_.substr(start + 1, at_ - start - (end == std::string_view::npos ? 1 : 2)), new_line};
        } else {
            while (at_ < text_.size() && !is_blank(text_[at_]) && text_[at_] != '{' && text_[at_] != '}' &&
                   !text_.substr(at_).starts_with("//") && !text_.substr(at_).starts_with("/*")) {
                ++at_;
            }
        }
        return Token{text_.substr(start, at_ - start), new_line};
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

SurfaceSides ShaderSides::of(std::string_view shader) const {
    const auto found = by_name.find(shader_key(shader));
    return found == by_name.end() ? SurfaceSides::front : found->second;
}

void parse_shader_sides(std::string_view script, ShaderSides& sides) {
    ScriptTokens tokens(script);
    std::size_t depth = 0;
    std::string name;       // the shader whose body is open, or the last word before one
    std::optional<SurfaceSides> read;  // the open shader's latest cull line
    bool cull_pending = false;          // "cull" met; its word may follow on the line
    const auto close_shader = [&] {
        // A body with no word before it is not stored.
        if (!name.empty()) sides.by_name.try_emplace(shader_key(name), read.value_or(SurfaceSides::front));
        name.clear();
        read.reset();
    };
    while (const std::optional<ScriptTokens::Token> token = tokens.next()) {
        if (cull_pending) {
            cull_pending = false;
            const bool word = token->text != "{" && token->text != "}";
            if (!token->new_line && word) {
                read = sides_of_word(token->text);
                continue;
            }
            // This token is not cull's word, so it goes on to the tests below; a brace here must
            // still change the depth.
            read = SurfaceSides::front;
        }
        if (token->text == "{") {
            ++depth;
        } else if (token->text == "}") {
            // A stray closing brace is ignored, since the unsigned depth would wrap round below 0.
            if (depth == 0) continue;
            --depth;
            if (depth == 0) close_shader();
        } else if (depth == 0) {
            // Later words overwrite earlier ones, so the word nearest the opening brace names the
            // shader.
            name = token->text;
        } else if (depth == 1 && ascii_lower(token->text) == "cull") {
            cull_pending = true;
        }
    }
}

ShaderSides read_shader_sides(GameFiles& files) {
    ShaderSides sides;
    for (const std::string& path : list_game_files(files, "scripts", ".shader")) {
        const std::optional<std::vector<std::uint8_t>> bytes = read_game_file(files, path);
        if (!bytes) continue;
        parse_shader_sides(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), sides);
    }
    return sides;
}

}  // namespace varlo
