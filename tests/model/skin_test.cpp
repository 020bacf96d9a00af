// Skin files: which lines map which surface to which texture path.

#include <gtest/gtest.h>

#include "model/skin.hpp"

namespace varlo {
namespace {

// One row of the table; `what` is printed when the row fails. The whole map is compared, so a
// surplus entry fails as surely as a missing one.
struct SkinCase {
    const char* what;
    std::string text;
    SkinMap expected;
};

TEST(SkinFile, MapsSurfacesToPaths) {
    // Quotes are stripped from the ends only, however many there are: three quotes leave nothing
    // and so no entry, while a quote between other characters survives. The bytes EF BF BD are
    // UTF-8 for U+FFFD, the replacement character, which stands in for the malformed FF.
    const std::vector<SkinCase> cases{
        {"quoted and padded", "u_torso, \"models/players/keel/body.png\" ", {{"u_torso", "models/players/keel/body.png"}}},
        {"key lower-cased and trimmed", "  U_Torso ,body.tga", {{"u_torso", "body.tga"}}},
        {"tag lines and lines without a comma", "tag_head,\ntag_torso, \n\nno comma here\nh_head,head.tga",
         {{"h_head", "head.tga"}}},
        {"value is everything after the first comma", "h_head,a,b.tga", {{"h_head", "a,b.tga"}}},
        {"quotes only: empty", "h_head,\"\"\"", {}},
        {"inner quotes stay", "h_head,\"a\"b\"", {{"h_head", "a\"b"}}},
        {"a later key replaces", "h_head,one.tga\nH_HEAD,two.tga", {{"h_head", "two.tga"}}},
        {"carriage returns dropped", "h_head,head.tga\r\nu_torso,body.tga\r\n",
         {{"h_head", "head.tga"}, {"u_torso", "body.tga"}}},
        {"a lone carriage return is not a line end", "h_head,head.tga\ru_torso,body.tga",
         {{"h_head", "head.tga\ru_torso,body.tga"}}},
        {"malformed bytes replaced", "h_head,he\xff.tga", {{"h_head", "he\xEF\xBF\xBD.tga"}}},
        {"empty key is a key", ",x.tga", {{"", "x.tga"}}},
    };
    for (const SkinCase& c : cases) EXPECT_EQ(parse_skin(c.text), c.expected) << c.what;
}

TEST(SkinFile, WindowsLineEndsParseLikeLineFeeds) {
    const std::string lf = "tag_head,\nh_head,models/players/sarge/head.tga\nh_visor, \"visor.tga\"\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parse_skin(crlf), parse_skin(lf));
    // Two empty maps would also be equal, so the size is checked too: the tag line is dropped and
    // two surfaces remain.
    EXPECT_EQ(parse_skin(lf).size(), 2u);
}

}  // namespace
}  // namespace varlo
