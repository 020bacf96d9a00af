/*
 * Keeps the crosshair image in step with its cvar and passes texture changes to the UI.
 * crosshair_step reads the file and leaves an upload or a release in the cache, and
 * hand_over_crosshair_texture empties both into the frame's changes, so it has to run after it.
 */
#include "varlo/hud/hud_crosshair.hpp"

#include <fmt/format.h>

#include "common/console.hpp"
#include "common/data_folder.hpp"
#include "common/hex_colour.hpp"
#include "common/output.hpp"
#include "model/image.hpp"
#include "platform/file_io.hpp"
#include "ui/toolkit.hpp"
#include "varlo/capture/capture_files.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

Result<UiImage> read_crosshair_image(const std::filesystem::path& folder, std::string_view name) {
    if (!is_plain_file_name(name)) return failure(fmt::format("{} isn't a plain file name", name));
    Result<std::string> bytes = read_whole_file(folder / std::filesystem::path(std::string(name)));
    if (!bytes) return failure(bytes.error());
    const Result<DecodedImage> image = decode_image(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), max_crosshair_side);
    if (!image) return failure(image.error());
    return ui::premultiplied_ui_image(image->width, image->height, image->rgba);
}

CrosshairLook crosshair_step(ClientApp& app) {
    CrosshairCache& cache = app.hud_memory.crosshair;
    const std::string& name = app.console[app.cvars.cg_crosshairimage].value;
    if (cache.name != name) {
        // Stored before the file is read, so a name that fails is tried and reported once, not in
        // every frame.
        cache.name = name;
        cache.upload.reset();
        // Only an image that was loaded leaves a texture to free.
        cache.release = cache.image_loaded;
        cache.image_loaded = false;
        if (!name.empty()) {
            Result<UiImage> image = read_crosshair_image(data_folder() / "crosshairs", name);
            if (image) {
                cache.upload = std::move(*image);
                cache.image_loaded = true;
            } else {
                console_print(app.console,
                              fmt::format("cg_crosshairimage: can't read {}, using the built-in crosshair", name));
            }
        }
    }
    CrosshairLook look;
    if (cache.image_loaded) look.image = crosshair_texture_key;
    look.size = app.console[app.cvars.cg_crosshairsize].number;
    // A colour that can't be parsed gives white.
    look.tint = parse_hex_colour(app.console[app.cvars.cg_crosshaircolor].value).value_or(std::array{1.0f, 1.0f, 1.0f});
    look.alpha = app.console[app.cvars.cg_crosshairalpha].number;
    return look;
}

void hand_over_crosshair_texture(CrosshairCache& cache, UiTextureChanges& changes) {
    // With a new image waiting, nothing is freed, because the upload below takes over the same
    // key.
    if (cache.release && !cache.upload) changes.free.push_back(crosshair_texture_key);
    cache.release = false;
    if (cache.upload) {
        changes.set[crosshair_texture_key].push_back({std::move(*cache.upload), std::nullopt, UiFilter::linear});
        // A moved-from optional still holds a value, so without the reset the upload would be
        // repeated next frame.
        cache.upload.reset();
    }
}

}  // namespace varlo
