/*
 * Turns a pick in the library into what its preview area draws, with two paths that meet in
 * library_preview_area. Image kinds go through load_pick_preview, which decodes the pixels, hands
 * them to the UI context as textures and returns them for the pick to hold. Model kinds get no
 * images there: library_preview_request names the wanted model, and model_preview_status compares
 * that request with what was last drawn. The area looks at that status first and falls back to the
 * pick's own images or error text when there is no request.
 */
#include "varlo/library/library_preview.hpp"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>
#include <imgui.h>

#include "common/text.hpp"
#include "model/game_file_reader.hpp"
#include "model/image.hpp"
#include "model/image.hpp"
#include "platform/file_io.hpp"
#include "render/preview.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

constexpr float image_box_gap = 6.0f;
constexpr float image_box_min_width = 16.0f;
constexpr float image_box_height = 120.0f;

// Owner 1 is the program's own textures; numbers below this one are the
// fixed ones (the model preview target, the crosshair).
constexpr std::uint64_t first_preview_texture_number = 16;

// fetch_add returns the value before the addition, so the first key is number 16 and the next 17.
// Numbers are not handed out again, so a new pick's texture can't share a key with one still being
// released.
UiTextureKey next_preview_texture_key() {
    static std::atomic<std::uint64_t> next{first_preview_texture_number};
    return UiTextureKey{1, next.fetch_add(1)};
}

// The returned PreviewImage owns the texture and must outlive its drawing, since image_row looks
// the texture up by its key. Width and height are kept beside it for scaling and for the size
// text.
PreviewImage preview_image(ui::UiContext& context, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba) {
    ui::OwnedUiTexture texture = context.add_owned_texture(
        next_preview_texture_key(), ui::premultiplied_ui_image(width, height, rgba), UiFilter::linear);
    return PreviewImage{std::move(texture), width, height};
}

// A returned string becomes the error side of PickPreview and a returned vector the image side, so
// each early return is a failure that the preview area prints.
PickPreview folder_image(std::string_view image_folder, std::string_view name,
                         const std::filesystem::path& data_folder, ui::UiContext& context) {
    const std::filesystem::path path = data_folder / image_folder / std::string(name);
    Result<std::vector<std::uint8_t>> bytes = read_whole_file_bytes(path);
    if (!bytes) return fmt::format("can't read {}: {}", path.string(), bytes.error());
    const std::optional<ImageSize> size = read_image_size(*bytes);
    if (!size) return fmt::format("{} isn't an image this game reads", name);
    // The limit holds for each side by itself and includes the limit: 2048x2048 passes, while
    // 2049x1 is refused.
    if (size->width > folder_image_side_limit || size->height > folder_image_side_limit) {
        return fmt::format("{} is {}x{}, too big (at most {} pixels a side)", name, size->width, size->height,
                           folder_image_side_limit);
    }
    const Result<DecodedImage> image = decode_image(*bytes);
    // A readable header doesn't prove that the pixels decode, so the full decode has its own
    // failure, with the same text as a bad header.
    if (!image) return fmt::format("{} isn't an image this game reads", name);
    std::vector<PreviewImage> images;
    images.push_back(preview_image(context, image->width, image->height, image->rgba));
    return images;
}

void grey(ui::UiContext& context, std::string_view text) { ui::label(context, text, ui::secondary_text_colour); }

// Needs at least one image, because the width is divided by their number; library_preview_area
// handles the empty list before it calls this.
void image_row(ui::UiContext& context, const std::vector<PreviewImage>& images) {
    const float area_width = ImGui::GetContentRegionAvail().x;
    // The row is shared equally, less a gap for each image: six faces in 600 points get 600 / 6 -
    // 6 = 94 points each. In a very narrow area the minimum keeps the boxes from reaching zero or
    // a negative width.
    const float box_width =
        std::max(area_width / static_cast<float>(images.size()) - image_box_gap, image_box_min_width);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const PreviewImage& image = images[i];
        if (i > 0) ImGui::SameLine(0.0f, image_box_gap);
        ImGui::BeginGroup();
        // The smaller ratio fits the image in both directions and keeps its shape. In a 94 point
        // box a 256x256 face is scaled by 94 / 256 and drawn 94x94, as the height would have
        // allowed 120.
        const float scale = std::min(box_width / static_cast<float>(image.width),
                                     image_box_height / static_cast<float>(image.height));
        ImGui::Image(ui::ui_texture_id(image.texture.key()),
                     ImVec2(static_cast<float>(image.width) * scale, static_cast<float>(image.height) * scale));
        ui::record_item(context, fmt::format("library preview {}", i), ui::WidgetKind::other);
        grey(context, fmt::format("{}x{}", image.width, image.height));
        // An empty item as wide as the box keeps the group at full width when a tall image is
        // drawn narrower, so the columns stay evenly spaced.
        ImGui::Dummy(ImVec2(box_width, 0.0f));
        ImGui::EndGroup();
    }
}

}  // namespace

std::optional<PreviewRequest> library_preview_request(const LibraryState& state) {
    if (!state.pick) return std::nullopt;
    const std::string_view name = trim_white_space(state.pick->name);
    if (name.empty()) return std::nullopt;
    const std::vector<LibraryEntry> entries = library_entries();
    // The pick holds only an index into the entry list, so it is checked before use.
    if (state.pick->entry >= entries.size()) return std::nullopt;
    const LibraryEntry& entry = entries[state.pick->entry];
    if (entry.kind == LibraryKind::player_model_folder) return PreviewRequest{PreviewKind::player_model, std::string(name)};
    if (entry.kind != LibraryKind::weapon_model_folder) return std::nullopt;
    // Both kinds come from weapon model folders; only the entry's cvar name tells the flash from
    // the weapon.
    const PreviewKind kind = entry.cvar_name == "cg_lgflash" ? PreviewKind::weapon_flash : PreviewKind::weapon_model;
    return PreviewRequest{kind, std::string(name)};
}

ModelPreviewStatus model_preview_status(const LibraryState& state) {
    const std::optional<PreviewRequest> request = library_preview_request(state);
    if (!request) return std::monostate{};
    const std::optional<ShownPreview>& shown = state.shown_preview;
    // A result for another kind or name is left from an earlier pick, so it counts as still
    // loading and its error isn't shown for the new one. Names are compared exactly, and the
    // request's name is already trimmed.
    if (!shown || shown->kind != request->kind || shown->name != request->name) return ModelLoading{};
    if (shown->error) return *shown->error;
    return ModelReady{};
}

Result<std::array<SurfaceImage, 6>> sky_face_images(std::string_view name, GameFiles& game_files) {
    const GameFileReader read = game_file_reader(game_files);
    std::array<SurfaceImage, 6> faces;
    for (std::size_t i = 0; i < sky_face_suffixes.size(); ++i) {
        Result<SurfaceImage> face = load_surface_texture(read, fmt::format("{}_{}", name, sky_face_suffixes[i]));
        if (!face) return failure(face.error());
        faces[i] = std::move(*face);
    }
    return faces;
}

PickPreview load_pick_preview(const LibraryEntry& entry, std::string_view name, GameFiles& game_files,
                              const std::filesystem::path& data_folder, ui::UiContext& context) {
    std::vector<PreviewImage> images;
    // A blank name is no failure: the empty list is what the area shows as the default.
    if (trim_white_space(name).empty()) return images;
    switch (entry.kind) {
    case LibraryKind::surface_image: {
        Result<SurfaceImage> image = load_surface_texture(game_file_reader(game_files), name);
        if (!image) return image.error();
        images.push_back(preview_image(context, image->width, image->height, image->rgba));
        return images;
    }
    case LibraryKind::sky_faces: {
        Result<std::array<SurfaceImage, 6>> faces = sky_face_images(name, game_files);
        if (!faces) return faces.error();
        for (const SurfaceImage& face : *faces) images.push_back(preview_image(context, face.width, face.height, face.rgba));
        return images;
    }
    case LibraryKind::folder_image:
        return folder_image(entry.image_folder, name, data_folder, context);
    case LibraryKind::player_model_folder:
    case LibraryKind::weapon_model_folder:
    case LibraryKind::sound_file:
    case LibraryKind::font_file:
        // Models, sounds and fonts have no images to load; a model's picture comes by way of
        // library_preview_request instead.
        return images;
    }
    return images;
}

void library_preview_area(ui::UiContext& context, const LibraryState& state, const ModelPreviewStatus& status) {
    ImGui::BeginChild("library preview area", ImVec2(0.0f, preview_area_height), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // The order of the tests matters. A picked model has an empty image list, so its status must
    // be looked at before that list, or it would read as the default.
    if (!state.pick) {
        grey(context, "(preview)");
    } else if (std::holds_alternative<ModelLoading>(status)) {
        grey(context, "loading...");
    } else if (std::holds_alternative<ModelReady>(status)) {
        ImGui::Image(ui::ui_texture_id(preview_texture_key), ImVec2(model_preview_points, model_preview_points));
        ui::record_item(context, "model preview", ui::WidgetKind::other);
    } else if (const std::string* error = std::get_if<std::string>(&status)) {
        grey(context, fmt::format("can't show it: {}", *error));
    } else if (const std::string* failed = std::get_if<std::string>(&state.pick->loaded)) {
        grey(context, fmt::format("can't show it: {}", *failed));
    } else if (const auto& images = std::get<std::vector<PreviewImage>>(state.pick->loaded); images.empty()) {
        // The string side was ruled out by the branch before, so std::get finds the image list
        // here.
        grey(context, "(nothing: the default)");
    } else {
        image_row(context, images);
    }
    ImGui::EndChild();
}

}  // namespace varlo
