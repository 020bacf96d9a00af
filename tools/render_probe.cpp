// Test-only probe of the renderer: draws a scene described in JSON into an
// offscreen window and writes the last frame's capture as PNG.
//   render_probe SCENE.json OUT.png
// Scene keys: "size" [w, h] (window and renderer), "frames" (default 2),
// "clear" [r, g, b, a] (default opaque black), "resize_to" [w, h] (applied
// before the first frame). Prints "resize W H ok|error TEXT" for a resize,
// then "frame N gpu MS|absent" per frame. SDL_VIDEODRIVER defaults to
// offscreen.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include "platform/sdl/window.hpp"
#include "render/renderer.hpp"
#include "render/textures.hpp"

namespace {

using namespace varlo;

struct Scene {
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    int frames = 2;
    std::array<float, 4> clear{0, 0, 0, 1};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resize_to;
};

Result<Scene> read_scene(const char* path) {
    std::ifstream in(path);
    if (!in) return failure(fmt::format("cannot read {}", path));
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return failure("the scene is not a JSON object");
    Scene scene;
    try {
        if (json.contains("size")) {
            scene.width = json.at("size").at(0).get<std::uint32_t>();
            scene.height = json.at("size").at(1).get<std::uint32_t>();
        }
        if (json.contains("frames")) scene.frames = json.at("frames").get<int>();
        if (json.contains("clear")) scene.clear = json.at("clear").get<std::array<float, 4>>();
        if (json.contains("resize_to")) {
            scene.resize_to = std::pair{json.at("resize_to").at(0).get<std::uint32_t>(),
                                        json.at("resize_to").at(1).get<std::uint32_t>()};
        }
    } catch (const nlohmann::json::exception& error) {
        return failure(fmt::format("bad scene: {}", error.what()));
    }
    if (scene.frames < 1) return failure("a scene needs at least one frame");
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: render_probe SCENE.json OUT.png\n");
        return 2;
    }
    const Result<Scene> scene = read_scene(argv[1]);
    if (!scene) {
        fmt::print(stderr, "{}\n", scene.error());
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // keeps a driver the caller chose
    Result<Window> window = create_window(scene->width, scene->height);
    if (!window) {
        fmt::print(stderr, "window: {}\n", window.error());
        return 1;
    }
    Result<Renderer> renderer = Renderer::create(*window, scene->width, scene->height);
    if (!renderer) {
        fmt::print(stderr, "renderer: {}\n", renderer.error());
        return 1;
    }
    if (scene->resize_to) {
        const auto [w, h] = *scene->resize_to;
        const Status resized = renderer->resize(w, h);
        fmt::print("resize {} {} {}\n", w, h, resized ? "ok" : "error " + resized.error());
    }
    std::optional<CapturedFrame> last;
    for (int frame = 1; frame <= scene->frames; ++frame) {
        renderer->begin_frame(scene->clear);
        Result<CapturedFrame> captured = capture_frame(*renderer);
        if (captured) last = std::move(*captured);
        if (Status presented = renderer->end_frame(); !presented) {
            fmt::print(stderr, "frame {}: {}\n", frame, presented.error());
            return 1;
        }
        const std::optional<float> gpu = renderer->gpu_timer().last_gpu_time_ms();
        fmt::print("frame {} gpu {}\n", frame, gpu ? fmt::format("{:.3f}", *gpu) : std::string("absent"));
    }
    std::fflush(stdout);
    if (!last) {
        fmt::print(stderr, "no frame could be captured\n");
        return 1;
    }
    const int stride = static_cast<int>(last->width) * 4;
    if (stbi_write_png(argv[2], static_cast<int>(last->width), static_cast<int>(last->height), 4, last->rgba.data(),
                       stride) == 0) {
        fmt::print(stderr, "cannot write {}\n", argv[2]);
        return 1;
    }
    return 0;
}
