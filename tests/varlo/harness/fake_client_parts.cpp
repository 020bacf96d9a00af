/*
 * Implements the fake window and renderer on top of one FakeDisplayLog, held by reference, which
 * must outlive them both. Calls append text or copies to the log, while scripted input, failures
 * and fullscreen answers are read back from it. Because the two share that log, a renderer resize
 * also changes the client size the window reports. Most failures are looked up by call name, and
 * an entry stays in force until the test removes it.
 */
#include "tests/varlo/harness/fake_client_parts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/output.hpp"

namespace varlo::testing {

WindowState FakeWindow::pump_messages() {
    // A drained script yields default states, so a loop may go on pumping after the test's input
    // runs out.
    if (log_.input.empty()) return {};
    WindowState next = std::move(log_.input.front());
    log_.input.pop_front();
    return next;
}

WindowRect FakeWindow::centered_window_rect(std::int32_t client_width, std::int32_t client_height) {
    // The border counts on both sides: with a border of 1, a 1280x720 client area becomes a
    // 1282x722 outer rectangle before centring.
    return centered_in_work_area(log_.work_area, client_width + 2 * log_.frame_border,
                                 client_height + 2 * log_.frame_border);
}

void FakeWindow::set_windowed_style(const WindowRect& outer) {
    log_.window_calls.push_back(fmt::format("windowed {} {} {} {}", outer.x, outer.y, outer.width, outer.height));
    log_.rect = outer;
}

void FakeWindow::set_borderless_fullscreen() {
    log_.window_calls.push_back("borderless");
    log_.rect = log_.work_area;
}

void FakeWindow::resize_client_centered(std::int32_t width, std::int32_t height) {
    log_.window_calls.push_back(fmt::format("client {}x{}", width, height));
    const std::int32_t outer_width = width + 2 * log_.frame_border;
    const std::int32_t outer_height = height + 2 * log_.frame_border;
    // Keeps the old centre. From {100, 50, 1282, 752} with a border of 1, an 800x600 client gives
    // an 802x602 outer size at x = 100 + 480 / 2 = 340 and y = 50 + 150 / 2 = 125. Only y is held
    // at 0 or above, so a window taller than the old one keeps its top edge on screen while x may
    // go negative.
    log_.rect = {log_.rect.x + (log_.rect.width - outer_width) / 2,
                 std::max(0, log_.rect.y + (log_.rect.height - outer_height) / 2), outer_width, outer_height};
}

Result<DisplaySize> FakeWindow::set_display_mode(std::optional<DisplaySize> request) {
    // Logged before the failure lookup, so a refused mode still appears among the calls.
    log_.window_calls.push_back(request ? fmt::format("mode {}x{}", request->first, request->second)
                                        : std::string("desktop mode"));
    // Only a specific mode can be refused. Returning to the desktop mode ignores the "mode"
    // failure and reports the work area's size.
    if (request) {
        if (auto failing = log_.failures.find("mode"); failing != log_.failures.end()) return failure(failing->second);
        return *request;
    }
    return DisplaySize{static_cast<std::uint32_t>(log_.work_area.width),
                       static_cast<std::uint32_t>(log_.work_area.height)};
}

bool FakeWindow::set_clipboard_text(const std::string& text) {
    // A refusal leaves the earlier clipboard text in place.
    if (log_.clipboard_refuses) return false;
    log_.clipboard = text;
    return true;
}

// The failure key and the logged text are separate because a log entry can carry arguments:
// "resize" is the key for "resize 800x600". The entry is written first, so failed calls are logged
// too.
Status FakeRenderer::noted(const std::string& call, const std::string& shown) {
    log_.calls.push_back(shown);
    if (auto failing = log_.failures.find(call); failing != log_.failures.end()) return failure(failing->second);
    return {};
}

Status FakeRenderer::resize(std::uint32_t width, std::uint32_t height) {
    Status done = noted("resize", fmt::format("resize {}x{}", width, height));
    // A zero width or height is logged and succeeds but keeps the previous size, so later captures
    // still have pixels. A failed resize keeps it as well.
    if (done && width > 0 && height > 0) log_.size = {width, height};
    return done;
}

Result<TextureId> FakeRenderer::add_texture(const ImageView& image) {
    // Checked before anything is stored, so a failure uses up no id and each id stays equal to its
    // image's index in added_textures.
    if (auto failing = log_.failures.find("texture"); failing != log_.failures.end()) return failure(failing->second);
    log_.added_textures.push_back(CapturedFrame{image.width, image.height, {image.rgba.begin(), image.rgba.end()}});
    return static_cast<TextureId>(log_.textures_made++);
}

namespace {

using ImageSize = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// Shared by the floor, wall and sky setters. A failure applies only when an image is wanted, so
// clearing a slot succeeds even with an entry set, and a failed replacement leaves the old size in
// the slot. None of this is added to calls.
Status replace_image(const FakeDisplayLog& log, std::string_view call, ImageSize& slot, ImageSize wanted) {
    if (auto failing = log.failures.find(std::string(call)); failing != log.failures.end() && wanted) {
        return failure(failing->second);
    }
    slot = wanted;
    return {};
}

}  // namespace

Status FakeRenderer::set_floor_texture(const std::optional<ImageView>& image) {
    return replace_image(log_, "floor", log_.floor_image,
                         image ? ImageSize{{image->width, image->height}} : ImageSize{});
}

Status FakeRenderer::set_wall_texture(const std::optional<ImageView>& image) {
    return replace_image(log_, "wall", log_.wall_image, image ? ImageSize{{image->width, image->height}} : ImageSize{});
}

Status FakeRenderer::upload_sky_faces(const std::optional<SkyFaces>& faces) {
    return replace_image(log_, "sky", log_.sky_faces, faces ? ImageSize{{faces->width, faces->height}} : ImageSize{});
}

Status FakeRenderer::upload_world(const WorldMesh& mesh, std::span<const std::vector<std::uint8_t>>) {
    // Recorded ahead of the failure lookup, so a failed upload still adds its index count.
    log_.uploaded_meshes.push_back(mesh.indexes.size());
    return noted("upload", "upload");
}

void FakeRenderer::begin_frame(std::array<float, 4> clear_colour) {
    // Time passes before any drawing, so the rest of the frame sees the simulated work as already
    // spent.
    if (log_.clock != nullptr) log_.clock->advance(log_.frame_work);
    log_.clear_colour = clear_colour;
    log_.calls.push_back(
        fmt::format("begin {} {} {} {}", clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]));
}

Status FakeRenderer::draw_scene(const SceneInputs& scene) {
    RecordedScene recorded;
    recorded.view_proj = scene.view_proj;
    recorded.vertex_light = scene.vertex_light;
    recorded.world_triangles.assign(scene.world_triangles.begin(), scene.world_triangles.end());
    // Null vertices mean no decal batch, leaving decal_texture empty. An empty batch still sets
    // the texture, which lets a test tell the two apart.
    if (scene.decals.vertices) {
        recorded.decal_texture = scene.decals.texture;
        recorded.decals.assign(scene.decals.vertices->begin(), scene.decals.vertices->end());
    }
    recorded.lines.assign(scene.lines.begin(), scene.lines.end());
    recorded.line_width = scene.line_width;
    recorded.models.assign(scene.models.begin(), scene.models.end());
    recorded.outline_width = scene.outline_width;
    // Replaced even when "scene" is set to fail, so last_scene describes the latest attempt.
    log_.last_scene = std::move(recorded);
    return noted("scene", "scene");
}

Status FakeRenderer::paint_ui(std::vector<UiClippedPrimitive>& primitives, UiTextureChanges& changes, float) {
    // Consumes the caller's lists whether or not "paint" fails, so nothing carries over into the
    // next frame.
    primitives.clear();
    changes.set.clear();
    changes.free.clear();
    return noted("paint", "paint");
}

Status FakeRenderer::draw_post() { return noted("post", "post"); }

Result<CapturedFrame> FakeRenderer::capture_frame() {
    if (Status done = noted("capture", "capture"); !done) return failure(done.error());
    CapturedFrame frame{log_.size.first, log_.size.second, {}};
    frame.rgba.reserve(std::size_t{frame.width} * frame.height * 4);
    for (std::size_t i = 0; i < std::size_t{frame.width} * frame.height; ++i) {
        for (int c = 0; c < 3; ++c) {
            // Adding 0.5 before the cast rounds to the nearest byte: 0.12 gives 30.6 + 0.5, which
            // truncates to 31. Components must lie in 0 to 1 to fit a byte.
            frame.rgba.push_back(
                static_cast<std::uint8_t>(log_.clear_colour[static_cast<std::size_t>(c)] * 255.0f + 0.5f));
        }
        frame.rgba.push_back(255);
    }
    return frame;
}

Status FakeRenderer::end_frame() { return noted("present", "present"); }

Result<bool> FakeRenderer::set_fullscreen(bool enable) {
    log_.window_calls.push_back(enable ? "fullscreen on" : "fullscreen off");
    // Leaving fullscreen neither checks failures nor uses up a scripted answer.
    if (!enable) {
        log_.exclusive = false;
        return true;
    }
    if (auto failing = log_.failures.find("fullscreen"); failing != log_.failures.end()) {
        return failure(failing->second);
    }
    // A scripted false is a successful call that did not enter fullscreen, unlike the error above,
    // which leaves both the answers and the exclusive flag untouched.
    bool entered = true;
    if (!log_.fullscreen_answers.empty()) {
        entered = log_.fullscreen_answers.front();
        log_.fullscreen_answers.pop_front();
    }
    log_.exclusive = entered;
    return entered;
}

Status FakeRenderer::render_preview(const Matrix4& view_proj, std::span<const ModelDraw> draws,
                                    std::array<float, 4> clear_colour) {
    FakeDisplayLog::PreviewCall call;
    call.view_proj = view_proj;
    // Keeps counts and flags instead of the vertices themselves, in draw order, so index i in the
    // three lists refers to the same draw.
    for (const ModelDraw& draw : draws) {
        call.vertex_counts.push_back(draw.vertices.size());
        call.additive.push_back(draw.additive);
        call.bright.push_back(draw.bright.has_value());
    }
    call.clear = clear_colour;
    log_.previews.push_back(std::move(call));
    if (auto failing = log_.failures.find("preview"); failing != log_.failures.end()) return failure(failing->second);
    return {};
}

}  // namespace varlo::testing
