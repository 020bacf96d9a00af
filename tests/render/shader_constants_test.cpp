// The C++ mirrors of the constant buffers against the linked programs' own
// layout: every member's offset and each block's size.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "render/shader_constants.hpp"
#include "tests/render/shader_draw.hpp"

namespace varlo::testing {
namespace {

// What one program's uniform block should look like according to its C++ mirror. Only the members
// listed in `offsets` are compared, so padding such as _pad in the world block is left out; it
// still counts towards `size`.
struct BlockLayout {
    ShaderProgram program;
    const char* block;
    std::size_t size;
    std::map<std::string, std::size_t> offsets;
};

// Member name (without the block prefix) -> offset, as the program reports.
std::map<std::string, GLint> reported_offsets(GLuint program) {
    GLint count = 0;
    // Counts every active uniform of the program, the members of blocks and the samplers alike.
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::map<std::string, GLint> offsets;
    for (GLint i = 0; i < count; ++i) {
        std::array<char, 256> name{};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        const auto index = static_cast<GLuint>(i);
        glGetActiveUniform(program, index, name.size(), &length, &size, &type, name.data());
        // GL reports -1 for a uniform outside any block, such as a sampler; the test on `offset`
        // below drops those.
        GLint offset = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        std::string member(name.data(), static_cast<std::size_t>(length));
        // Cuts everything up to the last dot, so "Camera.view_proj" becomes "view_proj"; a name
        // without a dot stays whole. Blocks are not told apart, so a member name must be unique
        // within a program.
        if (const auto dot = member.rfind('.'); dot != std::string::npos) member = member.substr(dot + 1);
        if (offset >= 0) offsets[member] = offset;
    }
    return offsets;
}

using ShaderConstants = GlFixture;

// Links each program, finds its block by name, and compares binding, size and offsets with sizeof
// and offsetof of the mirror. A new member in a mirror needs an entry in this table, or its offset
// goes unchecked.
TEST_F(ShaderConstants, MirrorsMatchTheLinkedPrograms) {
    const std::vector<BlockLayout> layouts{
        {ShaderProgram::ui, "Screen", sizeof(ui_shader::Screen),
         {{"screen_size_points", offsetof(ui_shader::Screen, screen_size_points)}}},
        {ShaderProgram::sky, "Sky", sizeof(sky_shader::Sky),
         {{"inverse_view_proj", offsetof(sky_shader::Sky, inverse_view_proj)},
          {"inset", offsetof(sky_shader::Sky, inset)},
          {"tint", offsetof(sky_shader::Sky, tint)}}},
        {ShaderProgram::line, "Camera", sizeof(line_shader::Camera),
         {{"view_proj", offsetof(line_shader::Camera, view_proj)}, {"screen", offsetof(line_shader::Camera, screen)}}},
        {ShaderProgram::post, "Post", sizeof(post_shader::Post), {{"size", offsetof(post_shader::Post, size)}}},
        {ShaderProgram::decal, "Camera", sizeof(decal_shader::Camera),
         {{"view_proj", offsetof(decal_shader::Camera, view_proj)}}},
        {ShaderProgram::model, "Camera", sizeof(model_shader::Camera),
         {{"view_proj", offsetof(model_shader::Camera, view_proj)},
          {"bright", offsetof(model_shader::Camera, bright)},
          {"outline", offsetof(model_shader::Camera, outline)}}},
        {ShaderProgram::world, "Camera", sizeof(world_shader::Camera),
         {{"view_proj", offsetof(world_shader::Camera, view_proj)},
          {"vertex_light", offsetof(world_shader::Camera, vertex_light)},
          {"textured", offsetof(world_shader::Camera, textured)},
          {"repeats", offsetof(world_shader::Camera, repeats)},
          {"floor_image", offsetof(world_shader::Camera, floor_image)},
          {"wall_image", offsetof(world_shader::Camera, wall_image)},
          {"floor_tint", offsetof(world_shader::Camera, floor_tint)},
          {"wall_tint", offsetof(world_shader::Camera, wall_tint)}}},
    };
    for (const BlockLayout& layout : layouts) {
        // Built anew on each pass, so the program is deleted again before the next one is linked.
        ShaderDraw draw(*renderer, layout.program);
        const GLuint block = glGetUniformBlockIndex(draw.program(), layout.block);
        // Stops the test here, because the queries below need a valid block index.
        ASSERT_NE(block, GL_INVALID_INDEX) << layout.block;
        GLint binding = -1;
        glGetActiveUniformBlockiv(draw.program(), block, GL_UNIFORM_BLOCK_BINDING, &binding);
        // ShaderDraw::constants binds its buffer to point 0, so a block bound elsewhere would not
        // see the data.
        EXPECT_EQ(binding, 0) << layout.block;
        GLint size = 0;
        glGetActiveUniformBlockiv(draw.program(), block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // The sizes must be equal, not merely large enough, so padding at the end of a mirror
        // matters too.
        EXPECT_EQ(static_cast<std::size_t>(size), layout.size) << layout.block;
        const std::map<std::string, GLint> reported = reported_offsets(draw.program());
        for (const auto& [member, offset] : layout.offsets) {
            // Asserted first because at() throws on a missing key.
            ASSERT_TRUE(reported.contains(member)) << layout.block << "." << member;
            EXPECT_EQ(static_cast<std::size_t>(reported.at(member)), offset) << layout.block << "." << member;
        }
    }
}

// Collects the texture unit of each sampler in the freshly linked world program. The test sets no
// units itself, so the values are those the program has after linking.
TEST_F(ShaderConstants, WorldSamplersSitAtTheTextureRegisters) {
    ShaderDraw draw(*renderer, ShaderProgram::world);
    std::map<std::string, GLint> units;
    GLint count = 0;
    glGetProgramiv(draw.program(), GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        std::array<char, 256> name{};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(draw.program(), static_cast<GLuint>(i), name.size(), &length, &size, &type, name.data());
        const std::string uniform(name.data(), static_cast<std::size_t>(length));
        // Block members and other plain uniforms are passed over; only the two sampler types have
        // a texture unit to read.
        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_ARRAY) {
            GLint unit = -1;
            glGetUniformiv(draw.program(), glGetUniformLocation(draw.program(), uniform.c_str()), &unit);
            units[uniform] = unit;
        }
    }
    // An exact count, so that a sampler that was added or optimised away is noticed and not
    // silently skipped.
    ASSERT_EQ(units.size(), 3u);
    const std::vector<std::pair<std::string, GLint>> expected{{"lightmaps", 0}, {"floor_tex", 1}, {"wall_tex", 2}};
    for (const auto& [uniform, unit] : units) {
        // Matches by substring, because the linked program's uniform name may carry other text
        // around the sampler's name.
        const auto wanted = std::find_if(expected.begin(), expected.end(),
                                         [&](const auto& entry) { return uniform.find(entry.first) != std::string::npos; });
        // Must hold before `wanted` is dereferenced on the next line.
        ASSERT_NE(wanted, expected.end()) << uniform;
        EXPECT_EQ(unit, wanted->second) << uniform;
    }
}

}  // namespace
}  // namespace varlo::testing
