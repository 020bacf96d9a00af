// Which sides of a map's surfaces show, read from the shader scripts: the
// cull words, where a cull line counts, comments, first readings, and the
// scripts found in a player's folder and in the archives.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/game_file_list.hpp"
#include "render/shader_sides.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::testing {
namespace {

// Every call starts from an empty ShaderSides, so no earlier reading can win over the script under
// test. A name that was not recorded answers front.
SurfaceSides sides_in(std::string_view script, std::string_view shader) {
    ShaderSides sides;
    parse_shader_sides(script, sides);
    return sides.of(shader);
}

// Front is the answer whenever no valid cull word applies to the shader itself.
TEST(ShaderSides, TheCullWordSaysWhichSidesShow) {
    struct Case {
        std::string_view script;
        SurfaceSides expected;
    };
    // Some rows fix less obvious rules. A cull word must stand on the same line as `cull`; a block
    // comment between them is skipped, but a line comment ends the line. A cull inside a nested
    // stage does not count. Within one shader the last cull line wins, and `//` ends a name even
    // without a space before it.
    const std::vector<Case> cases{
        {"a/b\n{\n cull none\n}", SurfaceSides::both},
        {"a/b\n{\n\tcull disable\n}", SurfaceSides::both},
        {"a/b\n{\n CULL TwoSided\n}", SurfaceSides::both},
        {"a/b\n{\n cull back\n}", SurfaceSides::back},
        {"a/b\n{\n cull backsided\n}", SurfaceSides::back},
        {"a/b\n{\n cull front\n}", SurfaceSides::front},
        {"a/b\n{\n cull\n surfaceparm nonsolid\n}", SurfaceSides::front},
        {"a/b\n{\n cull }", SurfaceSides::front},
        {"a/b\n{\n surfaceparm trans\n}", SurfaceSides::front},
        {"a/b { cull none }", SurfaceSides::both},
        {"a/b\n{\n {\n  map x.tga\n  cull none\n }\n}", SurfaceSides::front},
        {"a/b\n{\n // cull none\n}", SurfaceSides::front},
        {"a/b\n{\n /* cull none */\n}", SurfaceSides::front},
        {"a/b\n{\n cull /* a note */ none\n}", SurfaceSides::both},
        {"a/b\n{\n cull // none\n none\n}", SurfaceSides::front},
        {"a/b\n{\n cull none\n cull front\n}", SurfaceSides::front},
        {"\"a/b\"\n{\n cull none\n}", SurfaceSides::both},
        {"a/b//c\n{ cull none }", SurfaceSides::both},
    };
    for (const Case& c : cases) EXPECT_EQ(sides_in(c.script, "a/b"), c.expected) << c.script;
}

// Both the script's name and the one looked up are brought to one form, so either side may mix
// cases and slashes. The match is on the whole name: `grate2` does not inherit from `grate`.
TEST(ShaderSides, NamesAreMatchedWithoutCaseAndWithEitherSlash) {
    const std::string script = "Textures\\Base/Grate\n{\n cull none\n}\n";
    EXPECT_EQ(sides_in(script, "textures/base/grate"), SurfaceSides::both);
    EXPECT_EQ(sides_in(script, "TEXTURES\\BASE\\GRATE"), SurfaceSides::both);
    EXPECT_EQ(sides_in(script, "textures/base/grate2"), SurfaceSides::front) << "a shader no script names";
}

TEST(ShaderSides, EveryShaderOfAScriptIsReadAndTheFirstReadingStays) {
    ShaderSides sides;
    // The stages inside `one` and `two` must be skipped as balanced braces, or the names after
    // them would be missed. `two` has no cull line, yet it is recorded as front.
    parse_shader_sides("one\n{\n cull none\n { map a.tga }\n}\ntwo\n{\n { map b.tga }\n}\nthree { cull disable }\n",
                       sides);
    // Reading into the same object adds to it. The cull none for `two` is ignored because that
    // name already has an entry, while `four` is new and is taken.
    parse_shader_sides("two\n{\n cull none\n}\nfour\n{\n cull back\n}\n", sides);
    EXPECT_EQ(sides.of("one"), SurfaceSides::both);
    EXPECT_EQ(sides.of("two"), SurfaceSides::front) << "named first by the earlier script";
    EXPECT_EQ(sides.of("three"), SurfaceSides::both);
    EXPECT_EQ(sides.of("four"), SurfaceSides::back);
}

TEST(ShaderSides, AScriptCutShortKeepsWhatItCompleted) {
    ShaderSides sides;
    // The stray closing brace must not stop the reading or harm `done`. `open` never reaches its
    // closing brace, so the cull none read inside it does not count.
    parse_shader_sides("done { cull none }\n} stray\nopen\n{\n cull none\n", sides);
    EXPECT_EQ(sides.of("done"), SurfaceSides::both);
    EXPECT_EQ(sides.of("open"), SurfaceSides::front);
}

// The player's folder and the archive both have a `mine.shader`, and both name `textures/a`, which
// tests two separate rules: which copy of a file is read, and which file is read first.
TEST(ShaderSides, TheScriptsOfTheGameFilesAreReadThePlayersCopyFirst) {
    TempFolder temp;
    const std::filesystem::path data = temp / "data";
    // The odd case of the folder and extension is deliberate: the file must still be listed as
    // `scripts/mine.shader` and hide the archive's copy.
    write_file(data / "Scripts" / "mine.SHADER", "textures/a { cull none }\n");
    // Files in subfolders are not listed, whether they lie in the player's folder or in the
    // archive.
    write_file(data / "scripts" / "deeper" / "x.shader", "textures/deep { cull none }\n");
    write_file(data / "scripts" / "notes.txt", "textures/txt { cull none }\n");
    write_pk3(temp / "classic" / "baseq3" / "pak0.pk3",
              {{"scripts/base.shader", "textures/b\n{\n cull disable\n}\ntextures/a { cull front }\n"},
               {"scripts/mine.shader", "textures/c { cull none }\n"},
               {"scripts/sub/y.shader", "textures/sub { cull none }\n"}});
    GameFiles files = build_game_files(data, temp / "classic");
    // The list is in path order and names a file found in both places once.
    EXPECT_EQ(list_game_files(files, "scripts", ".shader"),
              (std::vector<std::string>{"scripts/base.shader", "scripts/mine.shader"}));
    const ShaderSides sides = read_shader_sides(files);
    EXPECT_EQ(sides.of("textures/b"), SurfaceSides::both);
    EXPECT_EQ(sides.of("textures/a"), SurfaceSides::front) << "base.shader comes first in path order";
    EXPECT_EQ(sides.of("textures/c"), SurfaceSides::front) << "the player's mine.shader hides the archive's";
    EXPECT_EQ(sides.of("textures/deep"), SurfaceSides::front);
    EXPECT_EQ(sides.of("textures/txt"), SurfaceSides::front);
    EXPECT_EQ(sides.of("textures/sub"), SurfaceSides::front);
}

TEST(ShaderSides, TheFreeDataNamesItsTwoSidedShaders) {
    GameFiles files = free_game_files();
    // Without the game data the test is skipped rather than failed.
    if (files.sources.empty()) GTEST_SKIP() << missing_game_data("pak0.pk3");
    const ShaderSides sides = read_shader_sides(files);
    std::size_t both = 0;
    // Counts the recorded shaders that show both sides. The bound below is a loose minimum, which
    // guards against a parser that silently drops most scripts.
    for (const auto& [name, side] : sides.by_name) both += side == SurfaceSides::both ? 1 : 0;
    EXPECT_GT(both, 300u);
    EXPECT_EQ(sides.of("textures/filth/trak_fx1"), SurfaceSides::both) << "filth.shader says cull twosided";
}

}  // namespace
}  // namespace varlo::testing
