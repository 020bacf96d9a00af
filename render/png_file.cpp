#include "render/png_file.hpp"

#include <stb/stb_image_write.h>

#include <climits>
#include <vector>

#include <fmt/format.h>

#include "platform/buffered_file_writer.hpp"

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

}  // namespace

Status check_capture_size(std::uint32_t width, std::uint32_t height, std::size_t pixel_bytes) {
    if (width == 0 || height == 0) return failure(fmt::format("the frame is empty ({}x{})", width, height));
    const auto row = static_cast<std::uint64_t>(width) * 4 + 1;
    if (row * height > static_cast<std::uint64_t>(INT_MAX))
        return failure(fmt::format("the frame is too large ({}x{})", width, height));
    if (pixel_bytes != static_cast<std::size_t>(width) * height * 4)
        return failure(fmt::format("the frame holds {} bytes, not {}x{} pixels", pixel_bytes, width, height));
    return {};
}

Status save_capture_png(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> pixels) {
    Result<BufferedFileWriter> out = create_or_truncate_file(file);
    if (!out) return failure(out.error());
    if (Status usable = check_capture_size(width, height, pixels.size()); !usable) return usable;
    std::vector<std::uint8_t> opaque(pixels.begin(), pixels.end());
    for (std::size_t alpha = 3; alpha < opaque.size(); alpha += 4) opaque[alpha] = 255;

    PngSink sink{.out = &*out, .status = {}};
    const int row_pixels = static_cast<int>(width);
    const int encoded = stbi_write_png_to_func(&write_png_piece, &sink, row_pixels, static_cast<int>(height), 4,
                                               opaque.data(), row_pixels * 4);
    Status closed = out->close();
    if (!sink.status) return sink.status;
    if (encoded == 0) return failure("the png encoder failed");
    return closed;
}

}  // namespace varlo
