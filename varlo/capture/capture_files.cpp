#include "varlo/capture/capture_files.hpp"

#include <stb/stb_image_write.h>

#include <climits>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/buffered_file_writer.hpp"
#include "platform/file_io.hpp"

namespace varlo {

namespace {

// The encoder hands its bytes to a callback that cannot fail, so the first
// write error is kept here and every later piece skipped.
struct PngSink {
    BufferedFileWriter* out;
    Status status;
};

void write_png_piece(void* context, void* data, int size) {
    auto& sink = *static_cast<PngSink*>(context);
    if (!sink.status || size <= 0) return;
    sink.status = sink.out->write(std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)));
}

// The encoder works in int: every row with its filter byte must fit.
bool fits_encoder(const CapturedFrame& frame) {
    const auto row = static_cast<std::uint64_t>(frame.width) * 4 + 1;
    return row * frame.height <= static_cast<std::uint64_t>(INT_MAX);
}

Status check_frame(const CapturedFrame& frame) {
    if (frame.width == 0 || frame.height == 0) {
        return failure(fmt::format("the frame is empty ({}x{})", frame.width, frame.height));
    }
    if (!fits_encoder(frame)) return failure(fmt::format("the frame is too large ({}x{})", frame.width, frame.height));
    if (frame.rgba.size() != static_cast<std::size_t>(frame.width) * frame.height * 4) {
        return failure(
            fmt::format("the frame holds {} bytes, not {}x{} pixels", frame.rgba.size(), frame.width, frame.height));
    }
    return {};
}

Status write_png(const std::filesystem::path& path, const CapturedFrame& frame) {
    // A picture viewer would show anything below 255 as see-through.
    std::vector<std::uint8_t> opaque = frame.rgba;
    for (std::size_t alpha = 3; alpha < opaque.size(); alpha += 4) opaque[alpha] = 255;

    Result<BufferedFileWriter> out = create_or_truncate_file(path);
    if (!out) return failure(fmt::format("{}: {}", path.string(), out.error()));
    PngSink sink{.out = &*out, .status = {}};
    const int width = static_cast<int>(frame.width);
    const int encoded = stbi_write_png_to_func(&write_png_piece, &sink, width, static_cast<int>(frame.height), 4,
                                               opaque.data(), width * 4);
    Status closed = out->close();
    if (!sink.status) return failure(fmt::format("{}: {}", path.string(), sink.status.error()));
    if (encoded == 0) return failure(fmt::format("{}: the png encoder failed", path.string()));
    if (!closed) return failure(fmt::format("{}: {}", path.string(), closed.error()));
    return {};
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<std::filesystem::path> write_capture(const std::filesystem::path& data_folder, std::string_view name,
                                            const Result<CapturedFrame>& frame, std::string_view stats_text) {
    if (!is_plain_file_name(name)) return failure(fmt::format("{} isn't a plain file name", name));
    if (!frame) return failure(frame.error());
    if (Status usable = check_frame(*frame); !usable) return failure(usable.error());

    const std::filesystem::path folder = data_folder / "captures";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return failure(fmt::format("{}: {}", folder.string(), made.message()));

    std::filesystem::path png = folder / fmt::format("{}.png", name);
    if (Status written = write_png(png, *frame); !written) return failure(written.error());

    const std::filesystem::path txt = folder / fmt::format("{}.txt", name);
    if (Status written = replace_file_contents(txt, stats_text); !written) {
        return failure(fmt::format("{}: {}", txt.string(), written.error()));
    }
    return png;
}

std::string capture_report(const Result<std::filesystem::path>& saved) {
    if (!saved) return fmt::format("capture failed: {}", saved.error());
    return fmt::format("capture saved: {}", saved->string());
}

}  // namespace varlo
