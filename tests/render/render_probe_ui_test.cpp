// The render probe's UI texts: the font setting with its console lines, the
// player's font drawn in front of the built-in one, the prompt and the
// scrambled reveal, each text printed as drawn.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/font_fixtures.hpp"
#include "tests/support/temp_folder.hpp"
#include "ui/builtin_font.hpp"
#include "ui/reveal.hpp"

namespace varlo::testing {
namespace {

struct UiProbeRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string png;
};

// The probe with HOME in `home` (its data folder is home/.varlo).
UiProbeRun run_ui_probe(const TempFolder& home, const std::string& ui, const std::string& name = "out") {
    write_file(home / (name + ".json"), fmt::format(R"({{"size": [64, 32], "frames": 2, "ui": {}}})", ui));
    const std::string command = fmt::format("env -u LOCALAPPDATA HOME='{}' {} '{}' '{}' > '{}'", home.path().string(),
                                            VARLO_RENDER_PROBE, (home / (name + ".json")).string(),
                                            (home / (name + ".png")).string(), (home / (name + ".txt")).string());
    UiProbeRun run;
    run.status = std::system(command.c_str());
    std::ifstream out(home / (name + ".txt"));
    for (std::string line; std::getline(out, line);) {
        if (!line.starts_with("frame ")) run.lines.push_back(line);
    }
    std::ifstream png(home / (name + ".png"), std::ios::binary);
    run.png.assign(std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>());
    return run;
}

TEST(RenderProbeUi, TheFontSettingsLinesAndNoCrashForDamagedFonts) {
    TempFolder home;
    const auto fonts = home / ".varlo" / "fonts";
    const auto plex = ui::builtin_font_bytes();
    write_file(fonts / "cut.ttf", std::string(reinterpret_cast<const char*>(plex.data()), 1000));
    const struct {
        std::string value;
        std::string line;
    } cases[] = {
        {"cut.ttf", "cut.ttf isn't a font file (.ttf / .otf): using ibm plex mono"},
        {"missing.ttf", fmt::format("can't read the font {}: No such file or directory: using ibm plex mono",
                                    (fonts / "missing.ttf").string())},
    };
    for (const auto& c : cases) {
        const UiProbeRun run =
            run_ui_probe(home, fmt::format(R"({{"font": "{}", "text": [{{"at": [0, 0], "text": "hi"}}]}})", c.value));
        EXPECT_EQ(run.status, 0) << c.value;
        EXPECT_EQ(run.lines, (std::vector<std::string>{c.line, "shown \"hi\""}));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(fonts / "ibm-plex-mono-license.txt"));
}

TEST(RenderProbeUi, TheLettersComeFromTheUsersFontAndTheBoxLinesFromPlex) {
    TempFolder home;
    ASSERT_TRUE(make_ascii_only_font(home / ".varlo" / "fonts" / "ascii.ttf"));
    const auto frame = [&](const std::string& font, const std::string& text) {
        const UiProbeRun run = run_ui_probe(
            home, fmt::format(R"({{"font": "{}", "text": [{{"at": [0, 0], "text": "{}"}}]}})", font, text));
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.lines.empty() || run.lines[0].starts_with("shown")) << run.lines[0];
        return run.png;
    };
    const std::string plex_letters = frame("", "AA");
    const std::string plex_lines = frame("", "\\u2500\\u2500");
    EXPECT_NE(frame("ascii.ttf", "AA"), plex_letters);
    EXPECT_EQ(frame("ascii.ttf", "\\u2500\\u2500"), plex_lines);
    EXPECT_NE(plex_letters, plex_lines);
}

// Names in Cyrillic, Polish and Turkish, captured: each letter is drawn as
// itself, not as the replacement box nor as a question mark; a character
// no font has is the box; a letter only the player's font has is drawn
// from it.
TEST(RenderProbeUi, LettersOfEveryScriptTheFontsHoldAreDrawnAndOthersShowTheBox) {
    TempFolder home;
    ASSERT_TRUE(make_subset_font(home / ".varlo" / "fonts" / "mine.ttf", "U+0020-007E,U+2200"))
        << "needs pyftsubset and DejaVu Sans Mono";
    const auto frame = [&](const std::string& font, const std::string& text) {
        const UiProbeRun run = run_ui_probe(
            home, fmt::format(R"({{"font": "{}", "text": [{{"at": [0, 0], "text": "{}"}}]}})", font, text));
        EXPECT_EQ(run.status, 0);
        return run.png;
    };
    const std::string box = frame("", "\\u4e00");
    const std::string question = frame("", "?");
    EXPECT_EQ(frame("", "\\u9fa5"), box) << "two characters of no font draw the same box";
    EXPECT_NE(box, question);
    EXPECT_NE(box, frame("", " "));
    // Д м и т р и й · Ł ó d ź · ğ
    for (const char* letter : {"\\u0414", "\\u043c", "\\u0438", "\\u0442", "\\u0440", "\\u0439", "\\u00b7", "\\u0141",
                               "\\u00f3", "\\u017a", "\\u011f"}) {
        const std::string drawn = frame("", letter);
        EXPECT_NE(drawn, box) << letter;
        EXPECT_NE(drawn, question) << letter;
    }
    EXPECT_EQ(frame("", "\\u2200"), box) << "Plex has no for-all sign";
    EXPECT_NE(frame("mine.ttf", "\\u2200"), box) << "the player's font has it";
}

TEST(RenderProbeUi, PrintsEachTextAsTheRevealDrawsIt) {
    TempFolder home;
    // Ten characters settle in 0.5 s, 20 a second: at 0.125 s two settled,
    // ten more (the 0.5 s lead) random, so the prompt's label is random too.
    const UiProbeRun run = run_ui_probe(home, R"({"font": "", "prompt": "varlo>",
        "text": [{"at": [0, 0], "text": "0123"}],
        "reveal": {"duration": 1, "lead": 0.5, "elapsed": 0.125}})");
    ASSERT_EQ(run.status, 0);
    std::string random;
    for (std::uint64_t i = 2; i < 10; ++i) random += ui::scramble_character(3, i);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"shown \"01" + random.substr(0, 2) + "\"",
                                                   "shown \"" + random.substr(2) + "\"", "shown \"\""}));
    const UiProbeRun settled = run_ui_probe(home, R"({"prompt": "varlo>", "text": [{"at": [0, 0], "text": "0123"}],
        "reveal": {"duration": 1, "lead": 0.5, "elapsed": 0.6}})");
    EXPECT_EQ(settled.lines, (std::vector<std::string>{"shown \"0123\"", "shown \"varlo>\"", "shown \"\""}));
}

}  // namespace
}  // namespace varlo::testing
