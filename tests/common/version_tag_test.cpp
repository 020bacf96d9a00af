#include "common/version_tag.hpp"

#include <string>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(VersionTag, IsTheVersionThenPThenTheRevision) {
    EXPECT_EQ(version_tag, std::string(build_version) + "-p" + std::to_string(protocol_revision));
    EXPECT_EQ(version_tag, "0.0.4-p17");
}

}  // namespace
}  // namespace varlo
