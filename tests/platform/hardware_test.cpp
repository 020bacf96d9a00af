#include "platform/hardware.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/temp_folder.hpp"

// The SMBIOS walk over byte tables built here structure by structure, the
// placeholder filters on the UUID and the serial, and the source text read
// from fixture files in place of the firmware table and the machine id.

namespace varlo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Uuid = std::array<std::uint8_t, 16>;

constexpr Uuid good_uuid = {0x4c, 0x4c, 0x45, 0x44, 0x00, 0x35, 0x31, 0x10,
                            0x80, 0x33, 0xb4, 0xc0, 0x4f, 0x50, 0x39, 0x32};
constexpr const char* good_uuid_hex = "4c4c4544003531108033b4c04f503932";

// Writes SMBIOS structures one after the other: the four header bytes, the
// rest of the formatted area, then the string set.
class TableWriter {
public:
    // Any structure; `rest` is the formatted area after the header.
    TableWriter& structure(std::uint8_t type, const Bytes& rest, const std::vector<std::string>& strings = {}) {
        bytes_.push_back(type);
        bytes_.push_back(static_cast<std::uint8_t>(4 + rest.size()));
        bytes_.push_back(0x34);  // handle
        bytes_.push_back(0x12);
        bytes_.insert(bytes_.end(), rest.begin(), rest.end());
        for (const std::string& text : strings) {
            bytes_.insert(bytes_.end(), text.begin(), text.end());
            bytes_.push_back(0);
        }
        if (strings.empty()) bytes_.push_back(0);
        bytes_.push_back(0);
        return *this;
    }

    // System information of a given formatted length, the UUID at byte 8
    // when the area has room for it.
    TableWriter& system(const Uuid& uuid, std::size_t formatted_length = 27) {
        Bytes rest(formatted_length - 4, 0);
        for (std::size_t i = 0; i < uuid.size() && 4 + i < rest.size(); ++i) rest[4 + i] = uuid[i];
        return structure(1, rest, {"Maker"});
    }

    // Base board information: maker, product and version strings, then the
    // serial as string 4 (number 0 when there is none).
    TableWriter& board(std::optional<std::string> serial, std::size_t formatted_length = 15) {
        Bytes rest(formatted_length - 4, 0);
        std::vector<std::string> strings = {"Maker", "Board", "1.0"};
        rest[0] = 1;
        rest[1] = 2;
        rest[2] = 3;
        if (serial) {
            strings.push_back(*serial);
            if (rest.size() > 3) rest[3] = 4;
        }
        return structure(2, rest, strings);
    }

    TableWriter& raw(const Bytes& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }

    Bytes bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

std::vector<std::string> parts_of(const Bytes& table) { return smbios_parts(table); }

using Parts = std::vector<std::string>;

TEST(SmbiosParts, UuidFirstThenTheLowerCasedSerialPastStructuresOfOtherTypes) {
    const Bytes table = TableWriter()
                            .structure(0, Bytes(20, 0x11), {"BIOS maker", "v1.2"})  // BIOS, two strings
                            .structure(3, Bytes(17, 0))                             // chassis, no strings
                            .system(good_uuid)
                            .board("  PF2XK0L3  ")
                            .structure(127, {})
                            .bytes();
    EXPECT_EQ(parts_of(table), (Parts{good_uuid_hex, "pf2xk0l3"}));
}

TEST(SmbiosParts, PlaceholderUuidsAreDropped) {
    Uuid counting = {0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09};
    Uuid all_ff{};
    all_ff.fill(0xff);
    Uuid all_5a{};
    all_5a.fill(0x5a);
    for (const Uuid& uuid : {all_ff, Uuid{}, counting, all_5a}) {
        EXPECT_EQ(parts_of(TableWriter().system(uuid).board("ABCD").bytes()), Parts{"abcd"}) << int(uuid[0]);
    }
    // One byte off the pattern is a real UUID, kept in its stored order.
    counting[15] = 0x0a;
    EXPECT_EQ(parts_of(TableWriter().system(counting).bytes()), Parts{"0002000300040005000600070008000a"});
}

struct SerialCase {
    std::string serial;
    std::optional<std::string> part;
};

TEST(SmbiosParts, SerialsAreTrimmedLowerCasedAndPlaceholdersDropped) {
    const std::vector<SerialCase> cases = {
        {"To Be Filled By O.E.M.", std::nullopt},
        {"Default string", std::nullopt},
        {"ABC", std::nullopt},
        {"ABCD", "abcd"},
        {"xnonex12", std::nullopt},  // a placeholder anywhere in the text
        {"----", std::nullopt},
        {"1 1 1 1", std::nullopt},
        {"xxxx", std::nullopt},
        {"7-7-7-7", std::nullopt},
        {"-abc", "-abc"},  // only its first character may repeat
        {"System Serial Number", std::nullopt},
        {"N/A", std::nullopt},
        {"Not Specified", std::nullopt},
        {"0123456789", std::nullopt},
        {"INVALID-42", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        // Unicode white space goes from both ends; only ASCII letters lower.
        {"\u00a0\tAB 12\u3000", "ab 12"},
        {"\u00c4B12", "\u00c4b12"},
        // Malformed UTF-8 reads as U+FFFD, which counts its three bytes.
        {"\xff"
         "ab",
         "\ufffd"
         "ab"},
        {"\xff\xff\xff\xff", std::nullopt},
    };
    for (const SerialCase& c : cases) {
        const Parts expected = c.part ? Parts{*c.part} : Parts{};
        EXPECT_EQ(parts_of(TableWriter().board(c.serial).bytes()), expected) << "serial '" << c.serial << "'";
    }
}

TEST(SmbiosParts, EachBaseBoardReplacesTheSerialEvenWithNone) {
    // The second board names no string.
    EXPECT_EQ(parts_of(TableWriter().board("ABCD").board(std::nullopt).bytes()), Parts{});
    // The second board's string number points past its strings.
    Bytes past_strings(11, 0);
    past_strings[3] = 9;
    EXPECT_EQ(parts_of(TableWriter().board("ABCD").structure(2, past_strings, {"one"}).bytes()), Parts{});
    // The second board's formatted area is too short to hold a number.
    EXPECT_EQ(parts_of(TableWriter().board("ABCD").structure(2, Bytes(3, 1), {"WXYZ"}).bytes()), Parts{});
    // A later board with a serial wins.
    EXPECT_EQ(parts_of(TableWriter().board("ABCD").board("EFGH").bytes()), Parts{"efgh"});
}

TEST(SmbiosParts, OnlyFullSystemStructuresSetTheUuidAndTheLastOneWins) {
    Uuid later = good_uuid;
    later[0] = 0x99;
    // A structure of length 20 has no UUID: the earlier one stays.
    EXPECT_EQ(parts_of(TableWriter().system(good_uuid).system(later, 20).bytes()), Parts{good_uuid_hex});
    // Length 24 is the shortest that holds one; it replaces the earlier.
    EXPECT_EQ(parts_of(TableWriter().system(good_uuid).system(later, 24).bytes()),
              Parts{"994c4544003531108033b4c04f503932"});
}

TEST(SmbiosParts, AMalformedStructureEndsTheWalkKeepingWhatCameBefore) {
    const Bytes good = TableWriter().system(good_uuid).board("ABCD").bytes();
    Uuid later = good_uuid;
    later[0] = 0x99;
    const Bytes after = TableWriter().system(later).board("EFGH").bytes();

    // Formatted length 3.
    Bytes short_header = good;
    short_header.insert(short_header.end(), {2, 3, 0, 0, 0, 0});
    short_header.insert(short_header.end(), after.begin(), after.end());
    EXPECT_EQ(parts_of(short_header), (Parts{good_uuid_hex, "abcd"}));

    // A formatted area running past the table.
    Bytes past_end = good;
    past_end.insert(past_end.end(), after.begin(), after.begin() + 20);
    EXPECT_EQ(parts_of(past_end), (Parts{good_uuid_hex, "abcd"}));

    // Fewer than four bytes left: no further structure.
    Bytes tail = good;
    tail.insert(tail.end(), {1, 27, 0});
    EXPECT_EQ(parts_of(tail), (Parts{good_uuid_hex, "abcd"}));

    EXPECT_EQ(parts_of({}), Parts{});
}

TEST(SmbiosParts, TheEndOfTableStopsTheWalk) {
    const Bytes table = TableWriter().board("ABCD").structure(127, {}).board("EFGH").bytes();
    EXPECT_EQ(parts_of(table), Parts{"abcd"});
}

TEST(SmbiosParts, AStringSetCutOffByTheTableStillGivesItsStrings) {
    // The table ends after the serial's own 0, with no 0 closing the set:
    // the set runs to the table's last byte.
    Bytes cut = TableWriter().board("ABCD").bytes();
    cut.pop_back();
    EXPECT_EQ(parts_of(cut), Parts{"abcd"});
    // No 0 at all after the serial: the set ends at the table's last byte,
    // which is left out.
    Bytes no_zero = TableWriter().board("ABCDE").bytes();
    no_zero.resize(no_zero.size() - 2);
    EXPECT_EQ(parts_of(no_zero), Parts{"abcd"});
    // A formatted area that ends at the table's end has one empty string.
    Bytes bare = {2, 8, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(parts_of(bare), Parts{});
}

class HardwareSource : public ::testing::Test {
protected:
    HardwareSourceFiles files_in_folder() const {
        HardwareSourceFiles files;
        files.smbios_table = folder / "DMI";
        files.machine_id = {folder / "machine-id", folder / "dbus-machine-id"};
        return files;
    }

    void write_table(const Bytes& table) const {
        testing::write_file(folder / "DMI", std::string(table.begin(), table.end()));
    }

    testing::TempFolder folder;
};

TEST_F(HardwareSource, SmbiosPartsJoinedWithABar) {
    write_table(TableWriter().system(good_uuid).board("ABCD").bytes());
    testing::write_file(folder / "machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    EXPECT_EQ(read_hardware_source(files_in_folder()),
              std::optional<std::string>(std::string("smbios:") + good_uuid_hex + "|abcd"));
}

TEST_F(HardwareSource, SerialOnlyHasNoBar) {
    write_table(TableWriter().system(Uuid{}).board("ABCD").bytes());
    EXPECT_EQ(read_hardware_source(files_in_folder()), std::optional<std::string>("smbios:abcd"));
}

TEST_F(HardwareSource, TheMachineIdServesWhenTheTableGivesNothing) {
    testing::write_file(folder / "machine-id", " 3D1219C7C4C5404AAA1F6D2A48ADFDA4 \n");
    const std::optional<std::string> expected = "machineguid:3d1219c7c4c5404aaa1f6d2a48adfda4";
    // No table file at all.
    EXPECT_EQ(read_hardware_source(files_in_folder()), expected);
    // A table whose values are all placeholders.
    write_table(TableWriter().system(Uuid{}).board("Default string").bytes());
    EXPECT_EQ(read_hardware_source(files_in_folder()), expected);
}

TEST_F(HardwareSource, TheSecondMachineIdFileServesWhenTheFirstGivesNothing) {
    testing::write_file(folder / "dbus-machine-id", "0123abcd0123abcd0123abcd0123abcd\n");
    EXPECT_EQ(read_hardware_source(files_in_folder()),
              std::optional<std::string>("machineguid:0123abcd0123abcd0123abcd0123abcd"));
    testing::write_file(folder / "machine-id", " \n");
    EXPECT_EQ(read_hardware_source(files_in_folder()),
              std::optional<std::string>("machineguid:0123abcd0123abcd0123abcd0123abcd"));
}

TEST_F(HardwareSource, NoSourceGivesNone) {
    EXPECT_EQ(read_hardware_source(files_in_folder()), std::nullopt);
    // A folder where a file should be reads as nothing too.
    std::filesystem::create_directory(folder / "DMI");
    std::filesystem::create_directory(folder / "machine-id");
    EXPECT_EQ(read_hardware_source(files_in_folder()), std::nullopt);
}

TEST(MachineGuid, TrimsLowersAndDropsTrailingNuls) {
    EXPECT_EQ(machine_guid(std::string("\tABCdef\u2003\n\0\0", 11)), std::optional<std::string>("abcdef"));
    EXPECT_EQ(machine_guid("\xc3\x84X"), std::optional<std::string>("\u00c4x"));
    EXPECT_EQ(machine_guid("\xffZ"), std::optional<std::string>("\ufffdz"));
    EXPECT_EQ(machine_guid(std::string("\n\0", 2)), std::nullopt);
    EXPECT_EQ(machine_guid(""), std::nullopt);
}

}  // namespace
}  // namespace varlo
