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

DownloadResult download_version(HttpAgent& agent, std::string_view base, const Release& release,
                                const std::filesystem::path& launcher_folder, const CallLimits& limits) {
    const std::string& version = release.version;
    if (!is_valid_version_name(version)) return failed(fmt::format("{} isn't a version name", version));

    HttpRequest request;
    request.url = fmt::format("{}/releases/{}", base, version);
    request.time_limit = limits.time_limit;
    request.body_limit = limits.body_limit;
    request.body_form = HttpRequest::BodyForm::bytes;
    request.redirects = download_redirects;
    Sha256Digest digest;
    request.on_body_piece = [&digest](std::string_view piece) { digest.add(piece); };
    Result<HttpReply> reply = agent.send(request);
    if (!reply) return failed(fmt::format("can't download {}: {}", version, reply.error()));
    if (reply->status >= 400)
        return failed(fmt::format("can't download {}: http status: {}", version, reply->status));
    if (!reply->body) return failed(fmt::format("can't download {}: {}", version, reply->body.error()));
    const std::string& archive_bytes = *reply->body;

    // Compared before anything reads the bytes as an archive; nothing is
    // trimmed from the release's text.
    if (sha256_hex(digest.finish()) != ascii_lower(release.sha256))
        return failed(fmt::format("the download of {} is damaged (wrong checksum): try again", version));

    Result<ZipArchive> archive = ZipArchive::open_bytes(archive_bytes);
    if (!archive) return failed(fmt::format("not a version zip: {}", archive.error()));

    Result<VersionStaging> staging = VersionStaging::begin(launcher_folder);
    if (!staging) return failed(staging.error());
    if (Status unpacked = unpack_version_archive(*archive, *staging, version); !unpacked)
        return failed(unpacked.error());
    Result<std::filesystem::path> installed = staging->install_as(version);
    if (!installed) return failed(fmt::format("can't install {}: {}", version, installed.error()));
    return DownloadResult::Installed{version};
}

Result<Receiver<DownloadResult>> spawn_download_thread(std::filesystem::path launcher_folder, std::string base,
                                                       Release release) {
    Channel<DownloadResult> channel;
    Status started = start_worker_thread(
        [channel, launcher_folder = std::move(launcher_folder), base = std::move(base), release = std::move(release)] {
            HttpAgent agent = backend_agent();
            channel.send(download_version(agent, base, release, launcher_folder, download_limits));
        });
    if (!started) return failure(started.error());
    return Receiver<DownloadResult>(channel);
}

}  // namespace varlo
