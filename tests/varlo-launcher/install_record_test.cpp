/*
 * Checks the text form of an install record in both directions: a record written out as digest,
 * two blanks and name reads back equal, and the parser drops lines of other shapes without failing
 * on them.
 */
#include "varlo-launcher/versions/install_record.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(InstallRecord, TextReadsBack) {
    const InstallRecord record{{"varlo", sha256_of("client")}, {"varlo-ds", sha256_of("server")}};
    const std::string text = install_record_text(record);
    EXPECT_EQ(text, sha256_hex(sha256_of("client")) + "  varlo\n" + sha256_hex(sha256_of("server")) + "  varlo-ds\n");
    EXPECT_EQ(parse_install_record(text), record);
}

TEST(InstallRecord, OtherLinesArePassedOver) {
    const std::string digest = sha256_hex(sha256_of("launcher"));
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The rejected digest lines each break one rule: 63 hex digits, a blank and a star instead of
    // two blanks, upper-case hex, an empty name. The last line has no newline and still counts.
    const std::string text = "# comment\n" + digest.substr(1) + "  short\n" + digest + " *binary\n" + upper +
                             "  upper\n" + digest + "  \n" + digest + "  varlo-launcher";
    const InstallRecord record = parse_install_record(text);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].name, "varlo-launcher");
    EXPECT_EQ(recorded_digest(record, "varlo-launcher"), sha256_of("launcher"));
    EXPECT_EQ(recorded_digest(record, "varlo"), std::nullopt);
}

}  // namespace
}  // namespace varlo
