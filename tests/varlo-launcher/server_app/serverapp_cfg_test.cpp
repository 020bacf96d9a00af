/*
 * Checks how a ServerSettings model becomes the text of serverapp.cfg, is saved to disk and is
 * read back. The text is the header, one quoted command for each changed setting, then the map.
 * The file tests work under a temporary home, and the write and load tests meet in a round trip
 * that must give back an equal model. Reading is forgiving: a path that can't be read gives the
 * empty model, while a failed write gives an error text.
 */
#include "varlo-launcher/server_app/serverapp_cfg.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::TempFolder;

// The expected bytes are spelled out here, apart from serverapp_cfg_header, so a change to the
// written header fails instead of changing both sides of the comparison.
constexpr std::string_view header =
    "// the server app's settings (the launcher's \"launch server\"): it writes this file and\n"
    "// starts varlo-ds with \"+exec serverapp\". only settings changed from their default are here.\n";

// Gives the permission bits alone, without the file type. When stat fails the test is marked
// failed and the zeroed facts give 0.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat facts {};
    EXPECT_EQ(::stat(path.c_str(), &facts), 0);
    return facts.st_mode & 0777u;
}

TEST(ServerappCfg, TheHeaderIs181Bytes) {
    EXPECT_EQ(header.size(), 181u);
    EXPECT_EQ(serverapp_cfg_header, header);
    // With no map chosen there is no map line at all, so the empty model is the header alone.
    EXPECT_EQ(serverapp_cfg_text({}), header);
}

TEST(ServerappCfg, EntriesInByteOrderThenTheMap) {
    ServerSettings settings;
    settings.map = "square";
    // Listed out of order on purpose of the check: the map sorts by bytes, so the capital G (0x47)
    // comes before g (0x67), and g_mode before g_modes, which it begins.
    settings.changed = {{"sv_hostname", "my server"}, {"net_port", "27960"}, {"g_mode", "practice"},
                        {"g_modes", "x"}, {"G_a", "capital first"}};
    EXPECT_EQ(serverapp_cfg_text(settings),
              std::string(header) +
                  "G_a \"capital first\"\n"
                  "g_mode \"practice\"\n"
                  "g_modes \"x\"\n"
                  "net_port \"27960\"\n"
                  "sv_hostname \"my server\"\n"
                  "map \"square\"\n");
}

TEST(ServerappCfg, WrittenOwnerOnlyInFoldersMadeOwnerOnly) {
    TempFolder home;
    // Neither .varlo nor cfg exists yet in the fresh home, so the write has to make both.
    const std::filesystem::path path = home / ".varlo" / "cfg" / "serverapp.cfg";
    ServerSettings settings;
    settings.changed = {{"sv_rankedkey", "secret"}};
    ASSERT_TRUE(write_serverapp_cfg(settings, path).has_value());
    EXPECT_EQ(testing::file_text(path), std::string(header) + "sv_rankedkey \"secret\"\n");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    EXPECT_EQ(mode_of(home / ".varlo"), 0700u);

    // A file left readable by others is replaced by an owner-only one.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    settings.map = "square";
    ASSERT_TRUE(write_serverapp_cfg(settings, path).has_value());
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(load_serverapp_cfg(path), settings);
}

TEST(ServerappCfg, AFolderThatCannotBeMadeIsNamed) {
    TempFolder home;
    testing::write_file(home / "cfg", "a file where the folder goes");
    // The parent is a regular file, so making the folder fails and the error names the whole path
    // with the system's reason.
    const std::filesystem::path path = home / "cfg" / "serverapp.cfg";
    const Status written = write_serverapp_cfg({}, path);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "can't save " + path.string() + ": Not a directory");
}

// "net_port 1 2" has three words and "lonely" one, so both are dropped; an empty quoted word still
// counts, which keeps sv_master.
TEST(ServerappCfg, ReadBackTakesTwoWordCommandsOnly) {
    const ServerSettings read = parse_serverapp_cfg(std::string(header) +
                                                    "map \"square\"\n"
                                                    "SV_HOSTNAME \"my server\"\n"
                                                    "net_port 1 2\n"
                                                    "sv_master \"\"\n"
                                                    "g_x \"a\x01;b\"\n"
                                                    "lonely\n");
    ServerSettings expected;
    expected.map = "square";
    // Read back as it stands: neither cleaned nor compared with a default.
    expected.changed = {{"sv_hostname", "my server"}, {"sv_master", ""}, {"g_x", "a\x01;b"}};
    EXPECT_EQ(read, expected);
}

TEST(ServerappCfg, AMissingFileIsTheEmptyModel) {
    TempFolder home;
    EXPECT_EQ(load_serverapp_cfg(home / "none.cfg"), ServerSettings{});
    // A folder in the file's place can't be read as a file and gives the same empty model.
    EXPECT_EQ(load_serverapp_cfg(home.path()), ServerSettings{});
}

}  // namespace
}  // namespace varlo
