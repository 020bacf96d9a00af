#include "common/file_read.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace varlo {

std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes;
    char buffer[64 * 1024];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    if (in.bad() || !in.eof()) return std::nullopt;
    return bytes;
}

}  // namespace varlo
