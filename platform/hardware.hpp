#pragma once

// What this machine says about itself for the client's hardware id: the
// firmware's SMBIOS table (the system UUID and the base board's serial
// number, with the placeholders firmware leaves there filtered out), else the
// installation's machine id. Only the source text leaves this file; the id
// is a digest of it, made by the account code.
//
// Entry points: smbios_parts (the walk over a structure table, pure),
// machine_guid (a machine-id text made canonical, pure), read_smbios_parts and
// read_machine_guid (thin readers of the files at the paths given), and
// read_hardware_source (the source text from the files of HardwareSourceFiles).
//
// On Linux the structure table is the content of /sys/firmware/dmi/tables/DMI
// (readable by root only, and missing on many machines), so the machine id of
// /etc/machine-id is what usually serves; it keeps the "machineguid:" label
// so that one digest rule covers every source.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varlo {

// The SMBIOS parts of one structure table (the structures one after the
// other; its size is the table's length): none, one or two texts, the
// system UUID first (32 lower-case hex digits of the 16 bytes as stored),
// then the base board's serial number (trimmed, ASCII lower-cased). A
// malformed structure ends the walk; what was found before it still counts.
std::vector<std::string> smbios_parts(std::span<const std::uint8_t> table);

// A machine id as read (any bytes) made canonical: malformed UTF-8 read as
// U+FFFD, trailing NULs and surrounding white space removed, ASCII letters
// lower-cased; none when nothing is left.
std::optional<std::string> machine_guid(std::string_view text);

// The SMBIOS parts of the table file; none when it cannot be read.
std::vector<std::string> read_smbios_parts(const std::filesystem::path& table_file);

// The machine id of the first file that reads and gives one; none otherwise.
std::optional<std::string> read_machine_guid(std::span<const std::filesystem::path> files);

// Where the sources are read from; tests point them at fixtures.
struct HardwareSourceFiles {
    std::filesystem::path smbios_table = "/sys/firmware/dmi/tables/DMI";
    // Tried in this order; the second is where older systems keep it.
    std::vector<std::filesystem::path> machine_id = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
};

// The text the hardware id is a digest of: "smbios:" and the SMBIOS parts
// joined with "|", else "machineguid:" and the machine id, else none. The
// machine id is read only when the table gives no part.
std::optional<std::string> read_hardware_source(const HardwareSourceFiles& files = {});

}  // namespace varlo
