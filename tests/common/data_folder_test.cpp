#include "common/data_folder.hpp"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"

namespace varlo {
namespace {

struct DataFolderCase {
    const char* name;
    std::optional<std::string> local_app_data;
    std::optional<std::string> home;
    std::string expected;
};

void PrintTo(const DataFolderCase& c, std::ostream* out) { *out << c.name; }

class DataFolderRule : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DataFolderRule, JoinsDotVarloToTheFirstVariableThatIsSet) {
    const DataFolderCase& c = GetParam();
    testing::ScopedEnv env;
    for (auto [variable, value] : {std::pair{"LOCALAPPDATA", c.local_app_data}, std::pair{"HOME", c.home}}) {
        if (value) {
            env.set(variable, *value);
        } else {
            env.unset(variable);
        }
    }
    EXPECT_EQ(data_folder().native(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DataFolderRule,
    ::testing::Values(
        DataFolderCase{"LocalAppDataWinsOverHome", "/users/a/appdata/local", "/home/a", "/users/a/appdata/local/.varlo"},
        DataFolderCase{"SeparatorNotDoubled", "/users/a/", "/home/a", "/users/a/.varlo"},
        DataFolderCase{"OnlyHome", std::nullopt, "/home/a", "/home/a/.varlo"},
        DataFolderCase{"HomeTakenAsItIs", std::nullopt, "relative home", "relative home/.varlo"},
        DataFolderCase{"NeitherSet", std::nullopt, std::nullopt, ".varlo"},
        DataFolderCase{"EmptyLocalAppDataIsNotHome", "", "/home/a", ".varlo"}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(DataFolderRule, FollowsTheEnvironmentAtEachCall) {
    testing::ScopedEnv env;
    env.unset("LOCALAPPDATA");
    env.set("HOME", "/first");
    EXPECT_EQ(data_folder(), "/first/.varlo");
    env.set("HOME", "/second");
    EXPECT_EQ(data_folder(), "/second/.varlo");
}

}  // namespace
}  // namespace varlo
