// The MD3 reader on files made by the tests' own writer: every failure text
// in the order the checks run, counts that claim more than the bytes hold,
// and the decoding of names, tags, positions and normals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "model/md3.hpp"
#include "tests/support/md3_writer.hpp"

namespace varlo {
namespace {

using testing::Md3Spec;
using testing::Md3SurfaceSpec;
using testing::patch_i32;
using testing::read_i32_at;

// The tests describe a model as an Md3Spec, let write_md3 turn it into bytes and hand those to
// parse_md3, then compare the decoded model or the error text. Damaged files start from written
// bytes that are patched or cut at known offsets, except for a few short literals. Where a file
// has two faults, the expected text fixes which check comes first, so reordering the reader's
// checks can break cases that still refuse the file. Other tests cover the offset arithmetic by
// itself and counts far larger than the data.
constexpr std::int32_t most_frames = std::numeric_limits<std::int32_t>::max();

// A surface named H_Head of five vertices and two triangles.
Md3SurfaceSpec head_surface() {
    Md3SurfaceSpec surface;
    surface.name = "H_Head";
    surface.shader = "models/players/keel/Head.tga";
    surface.triangles = {{0, 1, 2}, {2, 3, 4}};
    // The number of texture coordinates sets the vertex count. No vertices are given here and the
    // writer still emits them, as the 100-vertex surface below shows.
    surface.tex_coords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.25f}, {0.0f, 1.0f}};
    return surface;
}

Md3Spec one_surface_model() {
    Md3Spec spec;
    // The outer list is frames and the inner one tags, so this is one tag in the single default
    // frame.
    spec.tags = {{{"tag_head", {}}}};
    spec.surfaces = {head_surface()};
    return spec;
}

std::size_t first_surface(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::size_t>(read_i32_at(bytes, testing::md3_surfaces_offset_at));
}

// A view made from a literal ends before its first zero byte, so the literal with IDP3, 0x0f and a
// zero gives five bytes.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A file that parses gives the word parsed, so a case that should have failed shows up as a plain
// text mismatch.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
    Result<Md3Model> model = parse_md3(bytes);
    return model ? std::string("parsed") : model.error();
}

struct FailureCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;
};

std::vector<FailureCase> failure_cases() {
    std::vector<FailureCase> cases;
    const std::vector<std::uint8_t> good = write_md3(one_surface_model());
    const std::size_t surface = first_surface(good);
    // Each call copies the good file, so one case's damage never carries over into the next.
    auto patched = [&](std::size_t offset, std::int32_t value) {
        std::vector<std::uint8_t> bytes = good;
        patch_i32(bytes, offset, value);
        return bytes;
    };
    auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };

    cases.push_back({"three bytes", bytes_of("IDP"), "md3 file too short"});
    // The identifier is judged before the version is read: too few bytes follow it for a version,
    // yet the text is about the identifier. With the right identifier the next case fails on
    // length instead.
    cases.push_back({"another identifier", bytes_of("IDPX\x0f\0\0\0"), "not an md3 file"});
    cases.push_back({"identifier alone", bytes_of("IDP3\x0f\0"), "md3 file too short"});
    cases.push_back({"version 16", patched(4, 16), "md3 version 16 (expected 15)"});
    cases.push_back({"version -1", patched(4, -1), "md3 version -1 (expected 15)"});
    // Eighty bytes end right after the frame count and 79 end inside it, so the cut falls on both
    // sides of a field's edge.
    cases.push_back({"header of 80 bytes", cut(80), "md3 file too short"});
    cases.push_back({"header of 79 bytes", cut(79), "md3 file too short"});
    cases.push_back({"negative frames", patched(testing::md3_frames_at, -1), "negative count in md3"});
    cases.push_back({"negative tags", patched(testing::md3_tags_at, -3), "negative count in md3"});
    cases.push_back({"negative surfaces", patched(testing::md3_surfaces_at, -1), "negative count in md3"});
    cases.push_back({"negative tags offset", patched(testing::md3_tags_offset_at, -108), "negative count in md3"});
    cases.push_back({"negative surfaces offset", patched(testing::md3_surfaces_offset_at, -1), "negative count in md3"});
    cases.push_back({"no frames", patched(testing::md3_frames_at, 0), "md3 has no frames"});
    {
        // The tag count is read before the frame count is judged.
        std::vector<std::uint8_t> bytes = patched(testing::md3_frames_at, 0);
        patch_i32(bytes, testing::md3_tags_at, -1);
        cases.push_back({"negative tags before no frames", bytes, "negative count in md3"});
        bytes = patched(testing::md3_frames_at, 0);
        // The counts fit in 96 bytes but the tags offset, which starts there, does not. The length
        // error winning shows that the zero frame count is judged only after that offset has been
        // read.
        bytes.resize(96);
        cases.push_back({"header cut before the offsets, no frames", bytes, "md3 file too short"});
    }
    // An offset of 1 << 20 is positive, so it passes the sign check and must be caught by the
    // bounds check.
    cases.push_back({"tags beyond the data", patched(testing::md3_tags_offset_at, 1 << 20), "md3 file too short"});
    cases.push_back({"first surface beyond the data", patched(testing::md3_surfaces_offset_at, 1 << 20), "md3 file too short"});
    cases.push_back({"bad surface identifier", patched(surface, 0x58504449), "bad surface"});
    // An end offset of 0 would leave the walk on the same surface. It is refused even here, where
    // no further surface follows.
    cases.push_back({"end offset 0 on the last surface", patched(surface + testing::md3_surface_end_at, 0), "bad surface size"});
    // Surface fields are patched at their distance from the surface's start: 72 frames, 80
    // vertices, 88 triangles, 92 shader, 104 end. The error uses the lower-cased name.
    cases.push_back({"surface frames differ", patched(surface + 72, 2), "surface h_head: 2 frames, model has 1"});
    cases.push_back({"negative surface frames", patched(surface + 72, -2), "negative count in md3"});
    cases.push_back({"negative vertex count", patched(surface + 80, -5), "negative count in md3"});
    cases.push_back({"negative shader offset", patched(surface + 92, -1), "negative count in md3"});
    cases.push_back({"shader beyond the data", patched(surface + 92, 1 << 20), "md3 file too short"});
    cases.push_back({"negative end offset", patched(surface + 104, -1), "negative count in md3"});
    {
        // Triangle 1 corner 2 points at vertex 5 of 5; corner 0 of the same
        // triangle is negative and is read first.
        const std::size_t triangles = surface + static_cast<std::size_t>(read_i32_at(good, surface + 88));
        std::vector<std::uint8_t> bytes = patched(triangles + 20, 5);
        cases.push_back({"triangle index 5 of 5 vertices", bytes, "surface h_head: bad triangle"});
        patch_i32(bytes, triangles + 12, -1);
        cases.push_back({"negative triangle index read first", bytes, "negative count in md3"});
        // Both faults are present, and the frame count is the one reported.
        bytes = patched(surface + 72, 2);
        patch_i32(bytes, triangles + 20, 5);
        cases.push_back({"frame count judged before triangles", bytes, "surface h_head: 2 frames, model has 1"});
        cases.push_back({"triangles beyond the data", patched(surface + 88, 1 << 20), "md3 file too short"});
    }
    cases.push_back({"vertices cut short", cut(good.size() - 1), "md3 file too short"});
    // The larger count keeps every triangle index valid, so only the missing vertex data can stop
    // this file.
    cases.push_back({"vertex count beyond the data", patched(surface + 80, 1 << 24), "md3 file too short"});
    {
        // A million frames of one tag in a 200-byte file; and the most frames
        // a file can claim, with one tag: storage for them would be tens of
        // gigabytes, so these only pass when nothing is reserved up front.
        Md3Spec spec;
        spec.tags = {{{"tag_torso", {}}}};
        std::vector<std::uint8_t> bytes = write_md3(spec);
        bytes.resize(200);
        patch_i32(bytes, testing::md3_frames_at, 1'000'000);
        cases.push_back({"a million frames in 200 bytes", bytes, "md3 file too short"});
        patch_i32(bytes, testing::md3_frames_at, most_frames);
        cases.push_back({"2^31 - 1 frames of one tag", bytes, "md3 file too short"});
    }
    return cases;
}

TEST(Md3Reader, RefusesEachDamageWithItsText) {
    for (const FailureCase& c : failure_cases()) EXPECT_EQ(error_of(c.bytes), c.error) << c.what;
}

TEST(Md3Reader, OverlappingSurfacesCannotMultiplyTheBytes) {
    // Surface headers one after another whose offsets all point back at one
    // set of blocks: each would decode the same vertices again, so a small
    // file could ask for any amount of memory. The blocks of all surfaces
    // together must fit in the file.
    Md3Spec spec;
    Md3SurfaceSpec surface = head_surface();
    // Without a shader there is no shader block to point at, so the loop below moves only the
    // offsets of triangles, texture coordinates and vertices.
    surface.shader.clear();
    surface.tex_coords.resize(100);
    spec.surfaces = {surface};
    const std::vector<std::uint8_t> bytes = write_md3(spec);
    const std::size_t start = first_surface(bytes);
    constexpr std::size_t headers = 1000;
    constexpr std::size_t header_size = 108;

    std::vector<std::uint8_t> shared(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    for (std::size_t i = 0; i < headers; ++i) {
        shared.insert(shared.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                      bytes.begin() + static_cast<std::ptrdiff_t>(start + header_size));
    }
    // The layout is the file header, 1000 copies of the surface header, then the blocks once.
    shared.insert(shared.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start + header_size), bytes.end());
    const std::size_t blocks = start + headers * header_size;
    for (std::size_t i = 0; i < headers; ++i) {
        const std::size_t at = start + i * header_size;
        for (std::size_t field : {88u, 96u, 100u}) {
            const std::int32_t written = read_i32_at(bytes, start + field);
            // Offsets count from their own header. Taking off 108 gives the place within the
            // blocks, and blocks - at is the way from this header to them. For the last header
            // that distance is 108, so its offset stays as written.
            patch_i32(shared, at + field, static_cast<std::int32_t>(blocks - at) + written - static_cast<std::int32_t>(header_size));
        }
        patch_i32(shared, at + testing::md3_surface_end_at, static_cast<std::int32_t>(header_size));
    }
    // One set of blocks is 2 * 12 + 100 * 8 + 100 * 8 = 1624 bytes. Ten surfaces claim 16,240,
    // well within a file of about 110,000 bytes, while a thousand claim 1,624,000 and are refused.
    // Only the count differs between the two parses.
    patch_i32(shared, testing::md3_surfaces_at, 10);
    Result<Md3Model> few = parse_md3(shared);
    ASSERT_TRUE(few) << few.error();
    ASSERT_EQ(few->surfaces.size(), 10u);
    EXPECT_EQ(few->surfaces[9].vertices.size(), 100u);
    EXPECT_EQ(few->surfaces[9].triangles.size(), 2u);
    patch_i32(shared, testing::md3_surfaces_at, static_cast<std::int32_t>(headers));
    EXPECT_EQ(error_of(shared), "md3 file too short");
}

TEST(Md3Reader, FieldReadRuleCountsIn64Bits) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The arguments are file size, base, index, stride and field width. 96 + 4 ends exactly at 100
    // and fits; 97 + 4 does not.
    EXPECT_EQ(md3_field_offset(100, 96, 0, 0, 4), Result<std::uint64_t>(96));
    EXPECT_EQ(md3_field_offset(100, 8, 11, 8, 4), Result<std::uint64_t>(96));
    EXPECT_EQ(md3_field_offset(100, 97, 0, 0, 4).error(), "md3 file too short");
    EXPECT_EQ(md3_field_offset(100, max - 2, 0, 0, 4).error(), "bad offset");
    // max / 8 + 1 is 2^61, and times 8 that is 2^64, so the product itself overflows before the
    // base is added.
    EXPECT_EQ(md3_field_offset(100, 8, max / 8 + 1, 8, 4).error(), "bad offset");
    // max - 8 + 8 is exactly max: no wrap, merely beyond the file. One more stride wraps, and the
    // text changes to a bad offset.
    EXPECT_EQ(md3_field_offset(100, max - 8, 1, 8, 0).error(), "md3 file too short");
    EXPECT_EQ(md3_field_offset(100, max - 8, 2, 8, 0).error(), "bad offset");
}

TEST(Md3Reader, OneFrameWithNothingIsValid) {
    Result<Md3Model> model = parse_md3(write_md3(Md3Spec{}));
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->frame_count, 1u);
    EXPECT_TRUE(model->tag_names.empty());
    EXPECT_TRUE(model->tags_of(0).empty());
    EXPECT_TRUE(model->surfaces.empty());
}

TEST(Md3Reader, MostFramesWithoutDataCostNothing) {
    Md3Spec spec;
    // With no tags and no vertices, a frame needs no bytes, so even the largest count fits. Work
    // or storage that grew with the frame count alone would show here.
    spec.frames = most_frames;
    Result<Md3Model> bare = parse_md3(write_md3(spec));
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->frame_count, static_cast<std::uint32_t>(most_frames));
    EXPECT_TRUE(bare->tags.empty());
    EXPECT_TRUE(bare->tags_of(static_cast<std::uint32_t>(most_frames) - 1).empty());

    spec.surfaces = {Md3SurfaceSpec{"Empty", "", {}, {}, {}, {}}};
    Result<Md3Model> empty = parse_md3(write_md3(spec));
    ASSERT_TRUE(empty) << empty.error();
    ASSERT_EQ(empty->surfaces.size(), 1u);
    EXPECT_EQ(empty->surfaces[0].name, "empty");
    EXPECT_TRUE(empty->surfaces[0].vertices.empty());
    EXPECT_TRUE(empty->surfaces[0].frame(static_cast<std::uint32_t>(most_frames) - 1).empty());
}

TEST(Md3Reader, DecodesNamesTagsAndVertices) {
    Md3Spec spec;
    spec.frames = 2;
    const std::string long_name(64, 'n');
    // Three floats of origin come first, then the three axes. The last axis has length 2 and must
    // come back unscaled.
    std::array<float, 12> torso{1.5f, -2.0f, 3.25f, 1, 0, 0, 0, 1, 0, 0, 0, 2};
    std::array<float, 12> moved = torso;
    moved[0] = 7.0f;
    // The 64-letter name fills its field with no terminator, so reading must stop at the field's
    // end. The byte 0xff is not valid UTF-8 and becomes U+FFFD. Names come from frame 0 alone,
    // hence the ignored ones in frame 1.
    spec.tags = {{{"TAG_Torso", torso}, {long_name, {}}, {"bad\xff", {}}},
                 {{"ignored", moved}, {"ignored", {}}, {"ignored", {}}}};
    Md3SurfaceSpec surface = head_surface();
    surface.triangles = {{0, 1, 2}};
    surface.tex_coords = {{0.25f, 0.75f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    // Three vertices for frame 0, then three for frame 1. Each has a position in 64ths of a unit
    // and a packed normal of two angle bytes.
    surface.vertices = {{{64, -128, 32}, 0}, {{0, 0, 0}, 0x4040}, {{-1, 1, 0}, 0x0040},
                        {{128, 0, 0}, 0x00FF}, {{0, 64, 0}, 0}, {{0, 0, -64}, 0}};
    spec.surfaces = {surface};

    Result<Md3Model> model = parse_md3(write_md3(spec));
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->frame_count, 2u);
    EXPECT_EQ(model->tag_names, (std::vector<std::string>{"TAG_Torso", long_name, "bad\xEF\xBF\xBD"}));
    ASSERT_EQ(model->tags.size(), 6u);
    const Orientation& first = model->tags_of(0)[0];
    EXPECT_EQ(first.origin, (std::array<float, 3>{1.5f, -2.0f, 3.25f}));
    EXPECT_EQ(first.axes[2], (std::array<float, 3>{0.0f, 0.0f, 2.0f}));
    EXPECT_EQ(model->tags_of(1)[0].origin[0], 7.0f);

    ASSERT_EQ(model->surfaces.size(), 1u);
    const Md3Surface& s = model->surfaces[0];
    EXPECT_EQ(s.name, "h_head");
    EXPECT_EQ(s.shader, "models/players/keel/Head.tga");
    EXPECT_EQ(s.triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}}));
    EXPECT_EQ(s.tex_coords[0], (std::array<float, 2>{0.25f, 0.75f}));
    ASSERT_EQ(s.vertices.size(), 6u);
    EXPECT_EQ(s.frame(0)[0].position, (std::array<float, 3>{1.0f, -2.0f, 0.5f}));
    EXPECT_EQ(s.frame(0)[0].normal, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(s.frame(1)[0].position, (std::array<float, 3>{2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(s.frame(1)[2].position, (std::array<float, 3>{0.0f, 0.0f, -1.0f}));

    // A byte covers the circle in 255 steps, so 64 is about 90.35 degrees and not a right angle.
    // Dividing by 256 would miss these tolerances.
    const double angle = 64 * 2 * std::numbers::pi / 255;
    const std::array<float, 3> both = s.frame(0)[1].normal;
    EXPECT_NEAR(both[0], std::cos(angle) * std::sin(angle), 1e-6);
    EXPECT_NEAR(both[1], std::sin(angle) * std::sin(angle), 1e-6);
    EXPECT_NEAR(both[2], std::cos(angle), 1e-6);
    // Equal bytes cannot show which one is which angle. Here the low byte alone tilts the normal
    // away from straight up; with the bytes swapped, x would be 0.
    const std::array<float, 3> lng_only = s.frame(0)[2].normal;  // low byte 64, high byte 0
    EXPECT_NEAR(lng_only[0], std::sin(angle), 1e-6);
    EXPECT_NEAR(lng_only[1], 0.0, 1e-6);
    // Low byte 255 is a whole turn on the 255 scale: straight up again.
    EXPECT_NEAR(s.frame(1)[0].normal[2], 1.0, 1e-6);
    EXPECT_EQ(s.frame(0)[2].position, (std::array<float, 3>{-0.015625f, 0.015625f, 0.0f}));
}

TEST(Md3Reader, SurfacesFollowTheirEndOffsets) {
    Md3Spec spec = one_surface_model();
    Md3SurfaceSpec second = head_surface();
    second.name = "U_TORSO";
    second.shader.clear();
    spec.surfaces.push_back(second);
    Result<Md3Model> model = parse_md3(write_md3(spec));
    ASSERT_TRUE(model) << model.error();
    // The second surface is reached through the first one's end offset, and its missing shader
    // reads as an empty string.
    ASSERT_EQ(model->surfaces.size(), 2u);
    EXPECT_EQ(model->surfaces[1].name, "u_torso");
    EXPECT_EQ(model->surfaces[1].shader, "");
    EXPECT_EQ(model->surfaces[1].triangles.size(), 2u);
}

}  // namespace
}  // namespace varlo
