#include "platform/hardware.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/file_io.hpp"

namespace varlo {

namespace {

using Uuid = std::array<std::uint8_t, 16>;

// Firmware strings and file contents are untrusted bytes: malformed UTF-8
// reads as U+FFFD, and white space (every White_Space character) goes from
// both ends.
std::string trimmed_text(std::string_view bytes) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        const int32_t before = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(before))) break;
        end = before;
    }
    std::string out;
    text.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

void lower_ascii_letters(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

// The values the walk keeps; a later structure replaces an earlier one.
struct SmbiosValues {
    std::optional<Uuid> uuid;
    std::optional<std::string> serial;
};

constexpr std::uint8_t system_information = 1;
constexpr std::uint8_t base_board_information = 2;
constexpr std::uint8_t end_of_table = 127;
constexpr std::size_t header_size = 4;
constexpr std::size_t uuid_offset = 8;
constexpr std::size_t uuid_formatted_length = 24;  // the UUID ends at byte 24
constexpr std::size_t serial_number_offset = 7;
constexpr std::size_t serial_formatted_length = 8;

// The end of the string set after a formatted area ending at `formatted_end`:
// the first of two 0 bytes in a row, else the table's last byte.
std::size_t string_set_end(std::span<const std::uint8_t> table, std::size_t formatted_end) {
    if (formatted_end + 1 >= table.size()) return formatted_end;
    for (std::size_t p = formatted_end; p + 1 < table.size(); ++p) {
        if (table[p] == 0 && table[p + 1] == 0) return p;
    }
    return table.size() - 1;
}

// The strings between the formatted area and the set's end, split at every
// 0 byte: a structure without strings has one empty string.
std::vector<std::string_view> strings_of(std::span<const std::uint8_t> table, std::size_t begin, std::size_t end) {
    const std::string_view bytes(reinterpret_cast<const char*>(table.data()) + begin, end - begin);
    std::vector<std::string_view> strings;
    std::size_t start = 0;
    for (;;) {
        const std::size_t zero = bytes.find('\0', start);
        strings.push_back(bytes.substr(start, zero == std::string_view::npos ? std::string_view::npos : zero - start));
        if (zero == std::string_view::npos) return strings;
        start = zero + 1;
    }
}

SmbiosValues walk(std::span<const std::uint8_t> table) {
    SmbiosValues values;
    const std::size_t length = table.size();
    std::size_t offset = 0;
    while (offset + header_size <= length) {
        const std::uint8_t type = table[offset];
        const std::size_t formatted_length = table[offset + 1];
        if (formatted_length < header_size) break;
        const std::size_t formatted_end = offset + formatted_length;
        if (formatted_end > length) break;
        const std::size_t set_end = string_set_end(table, formatted_end);
        if (type == system_information && formatted_length >= uuid_formatted_length) {
            Uuid uuid{};
            std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(offset + uuid_offset), uuid.size(), uuid.begin());
            values.uuid = uuid;
        }
        if (type == base_board_information) {
            values.serial.reset();
            if (formatted_length >= serial_formatted_length) {
                const std::size_t number = table[offset + serial_number_offset];
                const std::vector<std::string_view> strings = strings_of(table, formatted_end, set_end);
                if (number >= 1 && number <= strings.size()) values.serial = trimmed_text(strings[number - 1]);
            }
        }
        if (type == end_of_table) break;
        offset = set_end + 2;
    }
    return values;
}

// Firmware that has no UUID to give fills the field with one repeated byte,
// or with this counting pattern.
bool is_placeholder_uuid(const Uuid& uuid) {
    static constexpr Uuid counting = {0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05,
                                      0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09};
    const bool one_byte = std::all_of(uuid.begin(), uuid.end(), [&](std::uint8_t b) { return b == uuid[0]; });
    return one_byte || uuid == counting;
}

// Texts that board makers leave in the serial field instead of a number.
constexpr std::array<std::string_view, 12> placeholder_serial_texts = {
    "to be filled",  "default string", "not specified", "not applicable", "not available", "serial number",
    "system serial", "none",           "n/a",           "o.e.m",          "123456789",     "invalid"};

// The serial as a part, or none when it carries nothing that tells boards
// apart: too short, one character repeated (with dashes or spaces between),
// or a placeholder text anywhere in it.
std::optional<std::string> usable_serial(std::string_view serial) {
    std::string text = trimmed_text(serial);
    if (text.empty()) return std::nullopt;
    lower_ascii_letters(text);
    if (text.size() < 4) return std::nullopt;
    const icu::UnicodeString characters = icu::UnicodeString::fromUTF8(text);
    const UChar32 first = characters.char32At(0);
    bool only_filler = true;
    for (int32_t i = 0; i < characters.length(); i = characters.moveIndex32(i, 1)) {
        const UChar32 c = characters.char32At(i);
        if (c != first && c != '-' && c != ' ') {
            only_filler = false;
            break;
        }
    }
    if (only_filler) return std::nullopt;
    for (std::string_view placeholder : placeholder_serial_texts) {
        if (text.find(placeholder) != std::string::npos) return std::nullopt;
    }
    return text;
}

}  // namespace

std::vector<std::string> smbios_parts(std::span<const std::uint8_t> table) {
    const SmbiosValues values = walk(table);
    std::vector<std::string> parts;
    if (values.uuid && !is_placeholder_uuid(*values.uuid)) {
        parts.push_back(fmt::format("{:02x}", fmt::join(*values.uuid, "")));
    }
    if (values.serial) {
        if (std::optional<std::string> serial = usable_serial(*values.serial)) parts.push_back(std::move(*serial));
    }
    return parts;
}

std::optional<std::string> machine_guid(std::string_view text) {
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    std::string guid = trimmed_text(text);
    if (guid.empty()) return std::nullopt;
    lower_ascii_letters(guid);
    return guid;
}

std::vector<std::string> read_smbios_parts(const std::filesystem::path& table_file) {
    const Result<std::string> table = read_whole_file(table_file);
    if (!table) return {};
    return smbios_parts(std::span(reinterpret_cast<const std::uint8_t*>(table->data()), table->size()));
}

std::optional<std::string> read_machine_guid(std::span<const std::filesystem::path> files) {
    for (const std::filesystem::path& file : files) {
        const Result<std::string> text = read_whole_file(file);
        if (!text) continue;
        if (std::optional<std::string> guid = machine_guid(*text)) return guid;
    }
    return std::nullopt;
}

std::optional<std::string> read_hardware_source(const HardwareSourceFiles& files) {
    const std::vector<std::string> parts = read_smbios_parts(files.smbios_table);
    if (!parts.empty()) return fmt::format("smbios:{}", fmt::join(parts, "|"));
    if (std::optional<std::string> guid = read_machine_guid(files.machine_id)) return "machineguid:" + *guid;
    return std::nullopt;
}

}  // namespace varlo
