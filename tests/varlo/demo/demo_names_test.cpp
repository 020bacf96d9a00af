// Which file a typed demo name stands for, and the quiet header-only read
// the demo list uses, in a data folder of a temporary HOME.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/data_folder.hpp"
#include "common/version_tag.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "varlo/demo/demo_reader.hpp"

namespace varlo {
namespace {

using test::bytes_of;
using test::DemoBytesBuilder;

// Sets HOME to a temporary folder and removes LOCALAPPDATA, so that names are looked up in the
// .varlo folder there.
struct DemoNames : ::testing::Test {
    testing::TempFolder home;
    testing::ScopedEnv env;
    std::filesystem::path data;

    DemoNames() {
        env.unset("LOCALAPPDATA");
        env.set("HOME", home.path().string());
        data = home / ".varlo";
    }

    void put(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) const {
        testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    }
    // A header without records is enough of a demo for looking up names.
    void put_demo(const std::string& folder, const std::string& file) const {
        put(data / folder / file, DemoBytesBuilder{}.header().bytes);
    }
};

TEST_F(DemoNames, DemoPathJoinsTheDataFolder) {
    EXPECT_EQ(data_folder(), data);
    EXPECT_EQ(demo_path("demos", "a.vdemo"), data / "demos" / "a.vdemo");
}

// Every trailing extension is dropped before one is added: x.vdemo.vdemo becomes x, then x.vdemo.
// A partial one such as .vdem counts as part of the name.
TEST_F(DemoNames, TheExtensionMayBeTypedOnceTwiceOrNot) {
    put_demo("demos", "x.vdemo");
    for (const char* name : {"x", "x.vdemo", "x.vdemo.vdemo"}) {
        EXPECT_EQ(demo_path_for_name(name), data / "demos" / "x.vdemo") << name;
    }
    EXPECT_EQ(strip_demo_extension("x.vdemo.vdemo"), "x");
    EXPECT_EQ(strip_demo_extension("x.vdem"), "x.vdem");
}

TEST_F(DemoNames, DemosWinOverServerDemos) {
    put_demo("demos", "both.vdemo");
    put_demo("serverdemos", "both.vdemo");
    put_demo("serverdemos", "server.vdemo");
    EXPECT_EQ(demo_path_for_name("both"), data / "demos" / "both.vdemo");
    EXPECT_EQ(demo_path_for_name("server"), data / "serverdemos" / "server.vdemo");
    // Found nowhere: the path in demos, which the caller then fails to open.
    EXPECT_EQ(demo_path_for_name("gone"), data / "demos" / "gone.vdemo");
}

TEST_F(DemoNames, ANameWithASlashIsAPathAsTyped) {
    // This file is here as a lure: a lookup that kept only the last part of a/b would find it in
    // demos.
    put_demo("demos", "b.vdemo");
    EXPECT_EQ(demo_path_for_name("a/b"), std::filesystem::path("a/b.vdemo"));
    EXPECT_EQ(demo_path_for_name("a/b.vdemo"), std::filesystem::path("a/b.vdemo"));
    // A backslash makes the name a path too, and it is kept as typed, not turned into a slash.
    EXPECT_EQ(demo_path_for_name("a\\b"), std::filesystem::path("a\\b.vdemo"));
    EXPECT_EQ(demo_path_for_name("/tmp/x"), std::filesystem::path("/tmp/x.vdemo"));
}

TEST_F(DemoNames, HeaderOnlyReadGivesTheVersionOfAGoodHeader) {
    DemoBytesBuilder demo;
    // The long text record after the header must not matter to the version that is read.
    demo.header("VDEM", 1, bytes_of("0.0.3-p12")).text(0, std::string(20000, 'x'));
    put(data / "demos" / "old.vdemo", demo.bytes);
    EXPECT_EQ(read_demo_file_header(data / "demos" / "old.vdemo"), "0.0.3-p12");
    EXPECT_EQ(demo_file_info("old"), "0.0.3-p12");
    EXPECT_EQ(demo_file_info("old.vdemo"), "0.0.3-p12");

    // A version text that fills the u16 length whole.
    DemoBytesBuilder longest;
    longest.header("VDEM", 1, std::vector<std::uint8_t>(65535, 'v'));
    put(data / "demos" / "long.vdemo", longest.bytes);
    EXPECT_EQ(demo_file_info("long"), std::string(65535, 'v'));
}

// Unlike read_demo_header, which tells its failures apart by text, this read gives the same
// nullopt for each of them.
TEST_F(DemoNames, HeaderOnlyReadGivesNothingForAnyFailure) {
    put(data / "demos" / "empty.vdemo", {});
    put(data / "demos" / "magic.vdemo", DemoBytesBuilder{}.header("QDEM").bytes);
    put(data / "demos" / "format.vdemo", DemoBytesBuilder{}.header("VDEM", 2).bytes);
    // C0 80 is an overlong form of the zero character, which UTF-8 forbids, so a lenient decoder
    // would wrongly let it through.
    put(data / "demos" / "utf8.vdemo", DemoBytesBuilder{}.header("VDEM", 1, {0xC0, 0x80}).bytes);
    std::vector<std::uint8_t> cut = DemoBytesBuilder{}.header().bytes;
    // The version text ends the header, so without its last byte the stored length promises one
    // byte more than the file has.
    cut.pop_back();
    put(data / "demos" / "cut.vdemo", cut);
    std::filesystem::create_directories(data / "demos" / "folder.vdemo");
    // Opening a pipe for reading normally blocks until someone writes to it, so a read that
    // doesn't guard against this would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((data / "demos" / "pipe.vdemo").c_str(), 0600), 0);
    for (const char* name : {"missing", "empty", "magic", "format", "utf8", "cut", "folder", "pipe"}) {
        EXPECT_EQ(demo_file_info(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace varlo
