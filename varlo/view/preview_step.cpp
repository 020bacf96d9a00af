/*
 * Keeps one current preview for the library screens and draws it turning. Each frame's update
 * finds the showing library, settles its request into app.preview.current, then poses, merges,
 * frames and draws that preview and writes the outcome to the library that asked. Settling has to
 * come before drawing, because the drawing step works from what settling stored: the request, a
 * model index or an error text, the angle and the asking menu. The model turns while the camera
 * stays on the +x side, so the framing is worked out from already turned vertices.
 */
#include "varlo/view/preview_step.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/output.hpp"
#include "model/posing.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/library/library_preview.hpp"
#include "varlo/view/model_reports.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/weapon_model_loader.hpp"

namespace varlo {

namespace {

constexpr std::size_t preview_legs_animation = 22;
constexpr std::size_t preview_torso_animation = 11;
constexpr float preview_radians_per_degree = 0.017453292f;
constexpr float tan_15_degrees = 0.2679492f;
constexpr float near_plane = 4;
constexpr float far_plane = 16384;
constexpr std::array<float, 4> preview_clear{0.07f, 0.07f, 0.07f, 1.0f};
constexpr float turn_degrees_per_second = 45;

using Vec = std::array<float, 3>;

Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The vector must not be zero, since its length divides each component.
Vec normalised(const Vec& v) {
    const float length = std::sqrt(dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Row-major 4 x 4 product, for building; the passes take columns.
using Rows = std::array<std::array<float, 4>, 4>;

Rows product(const Rows& a, const Rows& b) {
    Rows out{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            for (std::size_t k = 0; k < 4; ++k) out[r][c] += a[r][k] * b[k][c];
        }
    }
    return out;
}

// Row r, column c lands at m[c * 4 + r], so the x translation in row 0, column 3 becomes element
// 12.
Matrix4 columns_of(const Rows& rows) {
    Matrix4 m{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) m[c * 4 + r] = rows[r][c];
    }
    return m;
}

// Right-handed: the eye looks down its -z.
Rows look_at(const Vec& eye, const Vec& target, const Vec& up) {
    // The view direction must not run parallel to up, or the cross product is zero and cannot be
    // normalised. s and f are perpendicular unit vectors, so u needs no normalising.
    const Vec f = normalised(minus(target, eye));
    const Vec s = normalised(cross(f, up));
    const Vec u = cross(s, f);
    return {{{s[0], s[1], s[2], -dot(s, eye)},
             {u[0], u[1], u[2], -dot(u, eye)},
             {-f[0], -f[1], -f[2], dot(f, eye)},
             {0, 0, 0, 1}}};
}

// Right-handed, depth 0 at the near plane and 1 at the far one; 30 degrees
// high, square.
Rows preview_projection() {
    const float y_scale = 1.0f / tan_15_degrees;
    // With w = -z, a point at z = -4 gives depth * (-4 + 4) = 0, and one at z = -16384 gives 16384
    // / 16384 = 1.
    const float depth = far_plane / (near_plane - far_plane);
    return {{{y_scale, 0, 0, 0}, {0, y_scale, 0, 0}, {0, 0, depth, near_plane * depth}, {0, 0, -1, 0}}};
}

FrameLerp first_frame_of(const PlayerModel& model, std::size_t animation) {
    const std::uint64_t frame = model.animations[animation].first_frame;
    return FrameLerp{frame, frame, 0.0f};
}

// s and c are the sine and cosine of a turn about z: 0 and 1 leave the axes unturned, while 1 and
// 0 (90 degrees) point the first axis along +y.
Orientation placement(Vec origin, float s, float c) { return Orientation{origin, {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}}}; }

// Moves the vertices and indices out of the item, so anything that measures them has to run before
// this.
ModelDraw draw_of(ModelDrawItem& item) {
    ModelDraw draw;
    if (item.bright) draw.bright = item.bright_colour;
    draw.vertices = std::move(item.vertices);
    draw.indices = std::move(item.indices);
    draw.texture = item.texture;
    draw.additive = item.additive;
    return draw;
}

float preview_angle(const ClientApp& app) {
    // A frame start before the client's start counts as zero, because fmod keeps the sign and
    // would give a negative angle. Ten seconds make 450 degrees, which wraps to 90.
    const auto since_start = app.frame_start < app.started_at ? std::chrono::nanoseconds{0}
                                                              : app.frame_start - app.started_at;
    const double seconds = std::chrono::duration<double>(since_start).count();
    return static_cast<float>(std::fmod(seconds * turn_degrees_per_second, 360.0));
}

// The model of a new request, or the loader's reason.
std::variant<std::string, std::size_t> resolve(ClientApp& app, const PreviewRequest& request) {
    const TextureCreator create = renderer_textures(*app.renderer);
    if (request.kind == PreviewKind::player_model) {
        Result<FoundModel> found = find_or_load_player_model(app.player_models, request.name, create, app.game_files);
        if (!found) return found.error();
        return found->index;
    }
    std::vector<std::pair<std::string, WeaponModel>>& cache = app.preview.weapon_cache;
    auto cached = std::ranges::find_if(cache, [&](const auto& entry) { return entry.first == request.name; });
    if (cached != cache.end()) return static_cast<std::size_t>(cached - cache.begin());
    std::string reason;
    const ReportLine report = [&](std::string line) {
        // Copied before the line is moved to the console; of several reported lines the last one
        // stays as the reason.
        reason = line;
        console_print(app.console, std::move(line));
    };
    std::optional<std::string_view> flash;
    if (request.kind == PreviewKind::weapon_flash) flash = request.name;
    std::optional<WeaponModel> loaded = load_weapon_model(request.name, flash, create, app.game_files, report);
    if (!loaded) return reason;
    cache.emplace_back(request.name, std::move(*loaded));
    // An index is handed out because growing the vector may move its elements, while positions
    // stay valid as entries are only appended. Failed loads are not cached.
    return cache.size() - 1;
}

LibraryState* asking_library(ClientApp& app, bool for_escape_menu) {
    if (for_escape_menu) return app.escape_menu ? &app.escape_menu->library_state : nullptr;
    return app.menu_screen ? &app.menu_screen->library_state : nullptr;
}

}  // namespace

std::optional<ShowingLibrary> showing_library(ClientApp& app) {
    const bool game_menu = app.game_menu_shown && !app.replays_mode && app.menu_screen;
    if (game_menu && app.menu_screen->tab == MenuTab::library) return ShowingLibrary{&app.menu_screen->library_state, false};
    // A game menu on another tab ends the search here, even if the escape menu is open on its
    // library tab.
    if (game_menu) return std::nullopt;
    if (app.escape_menu_open && app.escape_menu && app.escape_menu->tab == EscapeTab::library) {
        return ShowingLibrary{&app.escape_menu->library_state, true};
    }
    return std::nullopt;
}

void update_library_preview(ClientApp& app) {
    const std::optional<ShowingLibrary> showing = showing_library(app);
    if (!showing) {
        settle_preview(app, std::nullopt, false);
    } else {
        settle_preview(app, library_preview_request(*showing->state), showing->escape_menu);
    }
    model_preview_step(app);
}

void settle_preview(ClientApp& app, std::optional<PreviewRequest> request, bool for_escape_menu) {
    std::optional<CurrentPreview>& current = app.preview.current;
    if (!request) {
        current.reset();
        return;
    }
    // The model is resolved on a change of request, not every frame. A failure is kept as the
    // preview's error text too, so a bad name does not run the loader again each frame; clearing
    // the preview and asking again does.
    if (!current || current->request != *request) {
        std::variant<std::string, std::size_t> model = resolve(app, *request);
        current = CurrentPreview{std::move(*request), std::move(model), 0, for_escape_menu};
    }
    // The same request can come from the other menu's library: the model stays, but the outcome
    // must go to the new asker.
    current->for_escape_menu = for_escape_menu;
    current->angle = preview_angle(app);
}

std::vector<PosedBatch> posed_player_preview(const PlayerModel& model, float angle_degrees) {
    PlayerPose pose;
    pose.legs = first_frame_of(model, preview_legs_animation);
    pose.torso = first_frame_of(model, preview_torso_animation);
    // Legs, torso and head share one yaw, so the figure turns as a rigid whole.
    pose.legs_yaw = angle_degrees;
    pose.torso_yaw = angle_degrees;
    pose.head_yaw = angle_degrees;
    std::vector<PosedBatch> items;
    for (ModelBatch& batch : pose_player(model, pose)) {
        // A batch whose texture number lies past the model's texture list is left out, which keeps
        // the lookup below in range.
        if (batch.texture >= model.texture_ids.size()) continue;
        items.push_back(PosedBatch{model.texture_ids[batch.texture], std::move(batch.vertices),
                                   std::move(batch.indices), false, {1, 1, 1}, false});
    }
    return items;
}

std::vector<PosedBatch> posed_weapon_preview(const WeaponModel& model, float angle_degrees, bool flash) {
    // A first pose, unturned at the origin, measures the x-y extent. The first vertex replaces the
    // zeros, so a model lying from x = 10 to 30 is measured as such and not as 0 to 30.
    float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool any = false;
    for (const ModelBatch& batch : pose_weapon(model, placement({0, 0, 0}, 0, 1), 0, flash)) {
        for (const ModelVertex& v : batch.vertices) {
            min_x = any ? std::min(min_x, v.x) : v.x;
            max_x = any ? std::max(max_x, v.x) : v.x;
            min_y = any ? std::min(min_y, v.y) : v.y;
            max_y = any ? std::max(max_y, v.y) : v.y;
            any = true;
        }
    }
    const float tx = any ? -(min_x + max_x) / 2 : 0;
    const float ty = any ? -(min_y + max_y) / 2 : 0;
    const float a = angle_degrees * preview_radians_per_degree;
    const float s = std::sin(a);
    const float c = std::cos(a);
    std::vector<PosedBatch> items;
    // The centring offset is turned by the same angle as the model, because the origin is added
    // after the turn. With tx = -20, ty = 0 at 90 degrees the origin is (0, -20), which brings the
    // middle, turned from (20, 0) to (0, 20), back onto the axis.
    append_weapon_batches(items, model, pose_weapon(model, placement({c * tx - s * ty, s * tx + c * ty, 0}, s, c), 0,
                                                    flash));
    return items;
}

PreviewCamera preview_camera(std::span<const ModelDrawItem> items) {
    PreviewCamera camera;
    bool any = false;
    float top = 0, bottom = 0;
    for (const ModelDrawItem& item : items) {
        for (const ModelDrawVertex& v : item.vertices) {
            // A NaN height taken as the first value would stick, as later comparisons with it are
            // false. A NaN x or y needs no check: std::max then returns the radius it already had.
            if (!std::isnan(v.z)) {
                top = any ? std::max(top, v.z) : v.z;
                bottom = any ? std::min(bottom, v.z) : v.z;
                any = true;
            }
            camera.radius = std::max(camera.radius, std::sqrt(v.x * v.x + v.y * v.y));
        }
    }
    if (any) {
        camera.top = top;
        camera.bottom = bottom;
    }
    const float centre = (camera.top + camera.bottom) / 2;
    const float half = (camera.top - camera.bottom) / 2;
    const float size = std::max(std::max(camera.radius, half), 1.0f);
    // The radius is added because geometry can reach that far towards the eye, and 1.15 leaves a
    // margin around the larger of radius and half height. Heights of 32 and -32 with radius 0 give
    // 32 * 1.15 / 0.268, about 137. The minimum size of 1 puts the eye about 4.3 away, just beyond
    // the near plane's 4.
    const float distance = camera.radius + size * 1.15f / tan_15_degrees;
    const Vec eye{distance * 0.9848077f, 0, centre + distance * 0.17364818f};
    camera.view_proj = columns_of(product(preview_projection(), look_at(eye, {0, 0, centre}, {0, 0, 1})));
    return camera;
}

void model_preview_step(ClientApp& app) {
    if (!app.preview.current) return;
    const CurrentPreview& current = *app.preview.current;
    std::optional<std::string> outcome;
    if (const std::string* error = std::get_if<std::string>(&current.model)) {
        outcome = *error;
    } else {
        // The request's kind decides which list the index belongs to, so the two have to be stored
        // and read together.
        const std::size_t index = std::get<std::size_t>(current.model);
        std::vector<PosedBatch> batches;
        if (current.request.kind == PreviewKind::player_model) {
            batches = posed_player_preview(app.player_models.at(index), current.angle);
        } else {
            batches = posed_weapon_preview(app.preview.weapon_cache.at(index).second, current.angle,
                                           current.request.kind == PreviewKind::weapon_flash);
        }
        std::vector<ModelDrawItem> merged;
        merge_model_batches(merged, batches, false);
        // Measured before the loop below empties the merged items into draws.
        const PreviewCamera camera = preview_camera(merged);
        std::vector<ModelDraw> draws;
        draws.reserve(merged.size());
        for (ModelDrawItem& item : merged) draws.push_back(draw_of(item));
        if (Status drawn = app.renderer->render_preview(camera.view_proj, draws, preview_clear); !drawn) {
            outcome = drawn.error();
        }
    }
    // The menu may be gone by now, in which case the outcome is dropped. An outcome without text
    // means the preview was drawn.
    if (LibraryState* library = asking_library(app, current.for_escape_menu)) {
        library->shown_preview = ShownPreview{current.request.kind, current.request.name, std::move(outcome)};
    }
}

}  // namespace varlo
