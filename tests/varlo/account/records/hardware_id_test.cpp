/*
 * Checks that a hardware id is the SHA-256, in lowercase hex, of a fixed version line followed by
 * the source text: first for a given string, then for files in a temporary folder, and last on the
 * running machine, where two calls must agree.
 */
#include "varlo/account/records/hardware_id.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

bool is_lower_hex_id(const std::string& id) {
    return id.size() == 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(HardwareId, IsTheSha256OfTheVersionLineAndTheSource) {
    // printf 'varlo hwid 1\nmachineguid:3d12a4b5c6d7e8f90123456789abcda4' | sha256sum
    EXPECT_EQ(hardware_id_of("machineguid:3d12a4b5c6d7e8f90123456789abcda4"),
              "b7a69795c1de5b34218fe254f60ece194bfae279447f4505253ac2adddc981e3");
    EXPECT_NE(hardware_id_of("smbios:abcd"), hardware_id_of("smbios:abce"));
}

TEST(HardwareId, DigestsTheSourceOfTheFilesOrGivesNone) {
    testing::TempFolder folder;
    HardwareSourceFiles files;
    files.smbios_table = folder / "DMI";
    files.machine_id = {folder / "machine-id"};
    EXPECT_EQ(compute_hardware_id(files), std::nullopt);
    // The spaces, the line break and the capitals are normalised away before hashing, which is why
    // the digest equals the one in the test above.
    testing::write_file(folder / "machine-id", " 3D12A4B5C6D7E8F90123456789ABCDA4 \n");
    EXPECT_EQ(compute_hardware_id(files),
              std::optional<std::string>("b7a69795c1de5b34218fe254f60ece194bfae279447f4505253ac2adddc981e3"));
}

TEST(HardwareId, ThisMachineGivesTheSameIdOnEveryStart) {
    const std::optional<std::string> first = compute_hardware_id();
    // A machine without a source must give no id, not the digest of an empty source.
    EXPECT_EQ(first.has_value(), read_hardware_source().has_value());
    if (!first) GTEST_SKIP() << "this machine has neither an SMBIOS table nor a machine id";
    EXPECT_TRUE(is_lower_hex_id(*first)) << *first;
    EXPECT_EQ(compute_hardware_id(), first);
}

}  // namespace
}  // namespace varlo
