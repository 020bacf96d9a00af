// Named configs as a player uses them: writeconfig saves the settings into
// the cfg folder of a temporary HOME, loadconfig reads it back (and says
// why one that is not there can't be read), and a fresh client that runs
// the saved file has the same settings again.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using namespace std::chrono_literals;
using varlo::testing::TempFolder;

std::string run_client(const TempFolder& home, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--menu"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.insert(all.end(), {"+wait", "5", "+quit"});
    ClientProcess client(
        home.path(), all,
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    std::string output = client.rest_of_output(120s);
    const std::optional<ProcessEnd> end = client.wait(30s);
    EXPECT_TRUE(end.has_value());
    if (end) {
        EXPECT_EQ(end->exit_status, 0) << output;
    }
    return output;
}

TEST(ClientConfigs, WriteconfigThenLoadconfigAndAFreshClientRunsTheSavedFile) {
    TempFolder home;
    const std::string output =
        run_client(home, {"+cg_fov", "120", "+bind", "k", "say", "gg", "+writeconfig", "LG", "+loadconfig", "lg",
                          "+loadconfig", "nosuch"});
    EXPECT_NE(output.find("\nsaved lg.cfg (load it with exec lg)\n"), std::string::npos) << output;
    const std::filesystem::path missing = home / ".varlo/cfg/nosuch.cfg";
    EXPECT_NE(output.find("\ncan't read " + missing.string() + ": "), std::string::npos) << output;
    const Result<std::string> saved = read_whole_file(home / ".varlo/cfg/lg.cfg");
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->find("set cg_fov \"120\"\n"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("bind k \"say gg\"\n"), std::string::npos) << *saved;

    TempFolder fresh;
    std::filesystem::create_directories(fresh / ".varlo/cfg");
    std::filesystem::copy_file(home / ".varlo/cfg/lg.cfg", fresh / ".varlo/cfg/lg.cfg");
    const std::string again = run_client(fresh, {"+exec", "lg", "+writeconfig", "check"});
    EXPECT_NE(again.find("\nsaved check.cfg (load it with exec check)\n"), std::string::npos) << again;
    EXPECT_EQ(read_whole_file(fresh / ".varlo/cfg/check.cfg").value(), *saved);
}

}  // namespace
}  // namespace varlo::test
