#pragma once

// The stored sign-in: the token the backend handed out, kept in the file
// `session` of the data folder so that the next start can check it instead
// of signing in again. The client writes and deletes it from its account
// thread; the launcher only reads it, with the same read_session.
//
// Entry points: session_file_path, protect_session / unprotect_session (the
// one pair that protects the content for the current user), read_session,
// save_session, delete_session_file, session_save_failed_text.
//
// Linux has no per-user data protection like the one Windows offers: here
// the file is owner-only (mode 0600 from its first byte) and the pair leaves
// the bytes as they are. The token is never put into a console line or a log
// by this code; only the file error is.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varlo {

// The data folder's file "session" (no extension).
std::filesystem::path session_file_path(const std::filesystem::path& data_folder);

// The file's content for a token's UTF-8 bytes: protected for the current
// user where the system can; on Linux the bytes as they are.
std::string protect_session(std::string_view token);

// The token's bytes back from the file's content; none when the content is
// no protected block (a plain token, which the reading takes as it is). On
// Linux every content is its own bytes.
std::optional<std::string> unprotect_session(std::string_view content);

// The stored token: the whole file, unprotected or else taken as plain
// text, valid UTF-8 only, white space (every White_Space character) trimmed
// from both ends. A missing or unreadable file, a folder, link or other
// user's file in its place, a file with any group or other permission bit
// (what stands in for protection here), malformed UTF-8 or nothing left
// after trimming give none. Silent on every path.
std::optional<std::string> read_session(const std::filesystem::path& data_folder);

// The console line for a save that failed with `error`.
std::string session_save_failed_text(std::string_view error);

// Stores a new token: protected into the file through a temporary file in
// the same folder, owner-only before its first byte, renamed over the old
// one, so a crash or a full disk never leaves half a token; and into
// `stored_token`, which holds the new token whether or not the file was
// written, so this run stays signed in. Returns the console line to print
// when the write failed (the old file is then unchanged), else none.
std::optional<std::string> save_session(const std::filesystem::path& data_folder,
                                        std::optional<std::string>& stored_token, std::string token);

// Deletes the stored token's file; every failure, a missing file included,
// is ignored without a word. A folder in its place is left alone.
void delete_session_file(const std::filesystem::path& data_folder);

}  // namespace varlo
