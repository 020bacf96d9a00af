#pragma once

// Downloading a published version and installing it, on a worker of its
// own. Entry points: DownloadResult, download_version, spawn_download_thread.
//
// The job trusts only what it checked: the archive comes over https with
// the certificate checked (plain http only to this machine, for tests),
// through at most 3 redirects, each to https; its SHA-256 is taken as the
// bytes arrive and compared with the release's before anything reads it as
// an archive; the archive is read in place, in the one buffer it arrived
// in; and the version goes in by the staging's one exchange once it is
// complete, so no half-written version is ever listed or started.
//
// Failure texts, each ending the job:
//   "{} isn't a version name"                                nothing fetched
//   "can't download {}: {}"         the request, its status or its body
//   "the download of {} is damaged (wrong checksum): try again"
//   "not a version zip: {}"         the zip reader's text
//   "can't make {}: {}"             the staging folder
//   those of unpack_version_archive (version_archive.hpp)
//   "can't install {}: {}"          the record, the sync or the exchange

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "common/channel.hpp"
#include "common/sha256_digest.hpp"
#include "common/tagged_variant.hpp"
#include "server/backend/http_agent.hpp"
#include "varlo-launcher/backend/launcher_backend.hpp"
#include "varlo-launcher/backend/release_list.hpp"

namespace varlo {

struct DownloadResultKinds {
    struct Installed {
        std::string version;
        friend bool operator==(const Installed&, const Installed&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Value = std::variant<Installed, Failed>;
};
using DownloadResult = TaggedVariant<DownloadResultKinds>;

// How many redirects a download follows.
inline constexpr int download_redirects = 3;

// The job's body, over an agent of the caller's: the name rule, the fetch
// and the install into the launcher folder. The release's `bytes` is not
// used.
DownloadResult download_version(HttpAgent& agent, std::string_view base, const Release& release,
                                const std::filesystem::path& launcher_folder, const CallLimits& limits);

// An archive as it arrived: its bytes in the one buffer they came into, and
// their digest, taken on the way in.
struct FetchedArchive {
    std::string bytes;
    Sha256 digest{};
};

// GET "{base}/releases/{version}" within the limits, following at most
// download_redirects redirects. The failure is "can't download {}: {}".
Result<FetchedArchive> fetch_release_archive(HttpAgent& agent, std::string_view base, std::string_view version,
                                             const CallLimits& limits);

// Everything after the last byte: the digest compared with the release's,
// the archive read in place, unpacked into a staging folder and moved in.
DownloadResult install_release_archive(const FetchedArchive& archive, const Release& release,
                                       const std::filesystem::path& launcher_folder);

// Starts one job over backend_agent and the download limits and hands back
// the receiving end at once; the job sends exactly one DownloadResult, and
// finishes its install even when nobody waits for it any more. The failure
// is the system's text when no thread could be started.
Result<Receiver<DownloadResult>> spawn_download_thread(std::filesystem::path launcher_folder, std::string base,
                                                       Release release);

}  // namespace varlo
