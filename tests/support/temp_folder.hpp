#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varlo::testing {

// A fresh folder under the system's temporary folder (mkdtemp), removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Writes the bytes to the file, creating its parent folders.
void write_file(const std::filesystem::path& path, std::string_view content);

// Adds the bytes to the end of the file, creating it and its parent folders.
void append_file(const std::filesystem::path& path, std::string_view content);

// Every byte of the file; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);

}  // namespace varlo::testing
