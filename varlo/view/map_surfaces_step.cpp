/*
 * Brings the renderer's map mesh, shadow, tints, floor, wall and sky into line with the client's
 * state. Each picture has a record of the text last tried, which is stored before loading, so a
 * change is acted on once whether it succeeds or not. The floor, wall and sky steps share a file
 * reader and collect their messages in one list printed at the end, while the shadow step prints
 * its own directly. A failed mesh upload goes to renderer_failure instead of the console.
 */
#include "varlo/view/map_surfaces_step.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "common/hex_colour.hpp"
#include "common/output.hpp"
#include "model/game_file_reader.hpp"
#include "model/image.hpp"
#include "platform/file_io.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/surfaces/shadow_image.hpp"
#include "varlo/surfaces/surface_texture.hpp"

namespace varlo {

namespace {

constexpr std::array<float, 3> white{1, 1, 1};

// A file that can't be read and one that can't be decoded give the same empty result, so the
// caller has one message for both.
std::optional<DecodedImage> read_shadow_file(const std::filesystem::path& path) {
    Result<std::string> bytes = read_whole_file(path);
    if (!bytes) return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    Result<DecodedImage> image = decode_image(std::span<const std::uint8_t>(data, bytes->size()));
    if (!image) return std::nullopt;
    return std::move(*image);
}

void shadow_step(ClientApp& app) {
    const std::string& text = app.console[app.cvars.cg_shadowimage].value;
    MapSurfaces& surfaces = app.surfaces;
    if (surfaces.shadow_text == text) return;
    surfaces.shadow_text = text;
    // Starts with the built-in picture's size, so when no file is used only the pixels remain to
    // be filled in.
    DecodedImage image{builtin_shadow_side, builtin_shadow_side, {}};
    bool own_picture = false;
    if (!text.empty()) {
        const std::filesystem::path path = data_folder() / "shadows" / text;
        if (std::optional<DecodedImage> read = read_shadow_file(path)) {
            image = std::move(*read);
            // Works on the file's pixels in place; the built-in shadow is uploaded without this
            // step.
            shadow_mask(image.rgba);
            own_picture = true;
        } else {
            // Reached only for a text that isn't empty: an empty one chooses the built-in shadow
            // without a message.
            console_print(app.console,
                          fmt::format("cg_shadowimage: can't read {}, using the built-in shadow", path.string()));
        }
    }
    if (!own_picture) image.rgba = builtin_shadow();
    Result<TextureId> texture = app.renderer->add_texture(ImageView{image.width, image.height, image.rgba});
    if (texture) {
        surfaces.shadow_texture = *texture;
    } else {
        // The id from an earlier text is dropped as well, so a failed upload leaves no shadow
        // texture at all.
        surfaces.shadow_texture.reset();
        console_print(app.console, fmt::format("shadow image: {}", texture.error()));
    }
}

// A text that doesn't parse as a colour counts as white, without a message.
std::array<float, 3> tint_of(const ClientApp& app, CvarHandle handle) {
    return parse_hex_colour(app.console[handle].value).value_or(white);
}

SurfaceLook surface_look(const ClientApp& app) {
    SurfaceLook look;
    const float scale = app.console[app.cvars.r_texturescale].number;
    // NaN needs its own test, because std::max(NaN, 1) returns its first argument. Otherwise 0.25
    // is raised to 1 and 4 stays 4.
    look.texture_scale = std::isnan(scale) ? 1.0f : std::max(scale, 1.0f);
    look.floor_tint = tint_of(app, app.cvars.r_floortint);
    look.wall_tint = tint_of(app, app.cvars.r_walltint);
    look.sky_tint = tint_of(app, app.cvars.r_skytint);
    return look;
}

// An empty image stays empty on the way to the renderer. The image is taken by reference, so the
// caller keeps it until the upload is over.
std::optional<ImageView> view_of(const std::optional<SurfaceImage>& image) {
    if (!image) return std::nullopt;
    return ImageView{image->width, image->height, image->rgba};
}

enum class SurfaceKind { floor, wall };

void surface_image_step(ClientApp& app, SurfaceKind kind, const GameFileReader& read,
                        std::vector<std::string>& messages) {
    const bool floor = kind == SurfaceKind::floor;
    const std::string_view label = floor ? "r_floortexture" : "r_walltexture";
    const std::string& text = app.console[floor ? app.cvars.r_floortexture : app.cvars.r_walltexture].value;
    // A reference, so the assignment below writes to the record of the surface being handled and
    // floor and wall are tracked apart.
    std::string& tried = floor ? app.surfaces.floor_text : app.surfaces.wall_text;
    if (text == tried) return;
    tried = text;
    const std::optional<SurfaceImage> image = apply_surface_texture(label, text, read, messages);
    // Called without an image too, so the renderer also hears of a text that gave no picture.
    Status set = floor ? app.renderer->set_floor_texture(view_of(image)) : app.renderer->set_wall_texture(view_of(image));
    if (!set) messages.push_back(fmt::format("{}: {}", label, set.error()));
}

void sky_step(ClientApp& app, const GameFileReader& read, std::vector<std::string>& messages) {
    const std::string& text = app.console[app.cvars.r_sky].value;
    if (text == app.surfaces.sky_text) return;
    app.surfaces.sky_text = text;
    const std::optional<SkyImages> sky = apply_sky_texture(text, read, messages);
    // Stays empty when there is no sky, and is uploaded even so. Otherwise the six-sided order is
    // the sky's own, copied index by index under one common size.
    std::optional<SkyFaces> faces;
    if (sky) {
        faces = SkyFaces{sky->width(), sky->height(), {}};
        for (std::size_t i = 0; i < faces->faces.size(); ++i) faces->faces[i] = sky->faces[i].rgba;
    }
    if (Status uploaded = app.renderer->upload_sky_faces(faces); !uploaded) {
        messages.push_back(fmt::format("r_sky: {}", uploaded.error()));
    }
}

}  // namespace

void map_surfaces_step(ClientApp& app) {
    std::optional<BuiltWorldMesh> built = app.surfaces.world_mesh ? app.surfaces.world_mesh->take_if_done() : std::nullopt;
    if (built) {
        // The finished job is removed once its result is taken, so later frames don't ask it
        // again. While it is still running, the step goes on without it.
        app.surfaces.world_mesh.reset();
        if (Status up = app.renderer->upload_world(built->mesh, built->lightmap_pages); !up) {
            app.renderer_failure = "upload the world: " + up.error();
        }
    }
    shadow_step(app);
    // Sent on each call with no comparison, unlike the pictures, since it loads no file.
    app.renderer->set_surface_look(surface_look(app));
    std::vector<std::string> messages;
    const GameFileReader read = game_file_reader(app.game_files);
    surface_image_step(app, SurfaceKind::floor, read, messages);
    surface_image_step(app, SurfaceKind::wall, read, messages);
    sky_step(app, read, messages);
    for (std::string& message : messages) console_print(app.console, std::move(message));
}

}  // namespace varlo
