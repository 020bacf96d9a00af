/*
 * Fetches one published version and installs it under the launcher folder. The version name is
 * checked first, then the archive is downloaded whole into memory while its digest is taken, and
 * only a matching digest lets the bytes be opened, unpacked into staging and moved in. Each step
 * returns at its first failure with a text for the player, so a later step can rely on the earlier
 * ones having passed. The worker variant runs the same path with its own agent.
 */
#include "varlo-launcher/backend/download_job.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/sha256_digest.hpp"
#include "common/text.hpp"
#include "common/zip_archive.hpp"
#include "varlo-launcher/backend/version_archive.hpp"
#include "varlo-launcher/versions/version_order.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace varlo {
namespace {

DownloadResult failed(std::string text) { return DownloadResult::Failed{std::move(text)}; }

}  // namespace

Result<FetchedArchive> fetch_release_archive(HttpAgent& agent, std::string_view base, std::string_view version,
                                             const CallLimits& limits) {
    HttpRequest request;
    request.url = fmt::format("{}/releases/{}", base, version);
    request.time_limit = limits.time_limit;
    request.body_limit = limits.body_limit;
    request.body_form = HttpRequest::BodyForm::bytes;
    request.redirects = download_redirects;
    Sha256Digest digest;
    // Hashing piece by piece saves a second pass over a large body. The callback refers to the
    // local digest, so the request must not be sent again once this function has returned.
    request.on_body_piece = [&digest](std::string_view piece) { digest.add(piece); };
    Result<HttpReply> reply = agent.send(request);
    if (!reply) return failure(fmt::format("can't download {}: {}", version, reply.error()));
    if (reply->status >= 400) return failure(fmt::format("can't download {}: http status: {}", version, reply->status));
    // The body is a result of its own: a reply can arrive with a good status and still fail while
    // its body is being read.
    if (!reply->body) return failure(fmt::format("can't download {}: {}", version, reply->body.error()));
    // Moved, not copied: the buffer the body arrived in is the archive's.
    return FetchedArchive{std::move(*reply->body), digest.finish()};
}

DownloadResult install_release_archive(const FetchedArchive& fetched, const Release& release,
                                       const std::filesystem::path& launcher_folder) {
    // The release's checksum is lowercased before the comparison, so upper-case hex matches too.
    // Any other difference, even a stray space, counts as damage.
    const std::string& version = release.version;
    // Compared before anything reads the bytes as an archive; nothing is
    // trimmed from the release's text.
    if (sha256_hex(fetched.digest) != ascii_lower(release.sha256))
        return failed(fmt::format("the download of {} is damaged (wrong checksum): try again", version));

    // Works on the bytes held by `fetched`, which must stay alive and unchanged until unpacking is
    // done.
    Result<ZipArchive> archive = ZipArchive::open_bytes(fetched.bytes);
    if (!archive) return failed(fmt::format("not a version zip: {}", archive.error()));

    // Begun only once the bytes have opened as a zip, so a bad download never gets as far as a
    // staging folder.
    Result<VersionStaging> staging = VersionStaging::begin(launcher_folder);
    if (!staging) return failed(staging.error());
    if (Status unpacked = unpack_version_archive(*archive, *staging, version); !unpacked)
        return failed(unpacked.error());
    // Comes last, after the whole archive has been unpacked; a failure before this point returns
    // without installing anything.
    Result<std::filesystem::path> installed = staging->install_as(version);
    if (!installed) return failed(fmt::format("can't install {}: {}", version, installed.error()));
    return DownloadResult::Installed{version};
}

DownloadResult download_version(HttpAgent& agent, std::string_view base, const Release& release,
                                const std::filesystem::path& launcher_folder, const CallLimits& limits) {
    // The name becomes part of the request's address and is later handed to the install, so it is
    // checked before either use.
    if (!is_valid_version_name(release.version))
        return failed(fmt::format("{} isn't a version name", release.version));
    Result<FetchedArchive> fetched = fetch_release_archive(agent, base, release.version, limits);
    if (!fetched) return failed(fetched.error());
    return install_release_archive(*fetched, release, launcher_folder);
}

Result<Receiver<DownloadResult>> spawn_download_thread(std::filesystem::path launcher_folder, std::string base,
                                                       Release release) {
    Channel<DownloadResult> channel;
    // Everything the job needs is moved or copied into the closure, since the worker is detached
    // and may run on after the caller has gone. The agent is made on the worker itself.
    Status started = start_worker_thread(
        [channel, launcher_folder = std::move(launcher_folder), base = std::move(base), release = std::move(release)] {
            HttpAgent agent = backend_agent();
            channel.send(download_version(agent, base, release, launcher_folder, download_limits));
        });
    if (!started) return failure(started.error());
    return Receiver<DownloadResult>(channel);
}

}  // namespace varlo
