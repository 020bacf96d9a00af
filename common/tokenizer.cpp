#include "common/tokenizer.hpp"

#include <string>

#include "common/text.hpp"

namespace varlo {

namespace {

class Tokenizer {
public:
    void end_word() {
        if (!word_started_) return;
        command_.push_back(std::move(word_));
        word_.clear();
        word_started_ = false;
    }

    void end_command() {
        end_word();
        if (!command_.empty()) commands_.push_back(std::move(command_));
        command_.clear();
    }

    void append(std::string_view bytes) {
        word_.append(bytes);
        word_started_ = true;
    }

    void start_word() { word_started_ = true; }

    std::vector<CommandWords> take() { return std::move(commands_); }

private:
    std::string word_;
    bool word_started_ = false;
    CommandWords command_;
    std::vector<CommandWords> commands_;
};

}  // namespace

std::vector<CommandWords> tokenize_commands(std::string_view text) {
    Tokenizer tokens;
    bool in_quotes = false;
    std::size_t i = 0;
    while (i < text.size()) {
        DecodedChar decoded = decode_utf8_at(text, i);
        std::string_view bytes = text.substr(i, decoded.length);
        char32_t c = decoded.code_point;
        i += decoded.length;
        if (in_quotes) {
            if (c == '\n') {
                in_quotes = false;
                tokens.end_command();
            } else if (c == '"') {
                in_quotes = false;
            } else {
                tokens.append(bytes);
            }
            continue;
        }
        if (c == '\n' || c == ';') {
            tokens.end_command();
        } else if (c == '"') {
            in_quotes = true;
            tokens.start_word();
        } else if (c == '/' && i < text.size() && text[i] == '/') {
            // The line feed that ends the comment is left to end the command.
            std::size_t line_end = text.find('\n', i);
            i = line_end == std::string_view::npos ? text.size() : line_end;
            tokens.end_word();
        } else if (is_white_space(c)) {
            tokens.end_word();
        } else {
            tokens.append(bytes);
        }
    }
    tokens.end_command();
    return tokens.take();
}

std::string without_double_quotes(std::string_view text) {
    std::string kept(text);
    std::erase(kept, '"');
    return kept;
}

std::string quoted_word(std::string_view word) {
    bool needs_quotes = word.contains(';') || word.contains("//");
    for (std::size_t offset = 0; !needs_quotes && offset < word.size();) {
        DecodedChar decoded = decode_utf8_at(word, offset);
        needs_quotes = is_white_space(decoded.code_point);
        offset += decoded.length;
    }
    if (!needs_quotes) return std::string(word);
    return "\"" + std::string(word) + "\"";
}

std::string join_words(const CommandWords& words, std::size_t first) {
    std::string joined;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (i > first) joined.push_back(' ');
        joined += words[i];
    }
    return joined;
}

}  // namespace varlo
