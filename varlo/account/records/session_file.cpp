/*
 * Keeps the sign-in token in one owner-only file, with reading and writing both going through
 * session_file_path and the protect pair so that they agree on place and format. Failures come
 * back as none or as a line to print, and deletion ignores them.
 */
#include "varlo/account/records/session_file.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/file_io.hpp"

namespace varlo {

std::filesystem::path session_file_path(const std::filesystem::path& data_folder) { return data_folder / "session"; }

std::string protect_session(std::string_view token) { return std::string(token); }

std::optional<std::string> unprotect_session(std::string_view content) { return std::string(content); }

std::optional<std::string> read_session(const std::filesystem::path& data_folder) {
    const Result<std::string> content = read_owner_only_file(session_file_path(data_folder));
    if (!content) return std::nullopt;
    // Content that can't be unprotected is taken as plain text, and the checks below apply to both
    // forms.
    const std::string text = unprotect_session(*content).value_or(*content);
    if (!is_valid_utf8(text)) return std::nullopt;
    const std::string_view token = trim_white_space(text);
    if (token.empty()) return std::nullopt;
    return std::string(token);
}

std::string session_save_failed_text(std::string_view error) {
    return fmt::format("couldn't save the sign-in ({}); you'll need to sign in again next time", error);
}

std::optional<std::string> save_session(const std::filesystem::path& data_folder,
                                        std::optional<std::string>& stored_token, std::string token) {
    // The token is written before the next step moves it away, and the result is looked at only
    // after stored_token is set.
    const Status written =
        replace_file_contents(session_file_path(data_folder), protect_session(token), FileAccess::owner_only);
    stored_token = std::move(token);
    if (!written) return session_save_failed_text(written.error());
    return std::nullopt;
}

void delete_session_file(const std::filesystem::path& data_folder) {
    const std::filesystem::path path = session_file_path(data_folder);
    // The error code keeps both calls from throwing. symlink_status doesn't follow links, so a
    // link to a folder is itself removed.
    std::error_code error;
    // remove() would also take an empty folder of that name, which is not ours.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
    std::filesystem::remove(path, error);
}

}  // namespace varlo
