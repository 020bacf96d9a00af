/*
 * Appends the triangles of a box for each living player to the caller's list, which keeps what it
 * already holds. Corners become faces through Brush, and box_vertex fills in the colour, so the
 * triangles need no texture.
 */
#include "varlo/players/player_boxes.hpp"

#include "world/brush.hpp"

namespace varlo {

namespace {

// (3, 5, 8) normalised.
constexpr Vec3 box_light{0.30304575f, 0.5050762f, 0.808122f};

WorldMeshVertex box_vertex(const Vec3& point, const Vec3& normal, float light) {
    return {{point.x, point.y, point.z},
            {normal.x, normal.y, normal.z},
            {0.0f, 0.0f, -1.0f},
            {0.45f * light, 0.25f * light, 0.15f * light}};
}

}  // namespace

void append_player_boxes(std::span<const PlayerFrameInput> players, std::vector<WorldMeshVertex>& triangles) {
    for (const PlayerFrameInput& player : players) {
        if (player.dead) continue;
        const Vec3 mins = player.position + Vec3{-15, -15, -24};
        const Vec3 maxs = player.position + Vec3{15, 15, player.crouched ? 16.0f : 32.0f};
        const Brush box = Brush::from_box(mins, maxs);
        for (const BrushFace& face : brush_faces(box)) {
            // Both vectors have length 1, so light stays within 0.5 to 1: a top face gets about
            // 0.95, a bottom face about 0.55.
            const float light = 0.75f + 0.25f * dot(face.normal, box_light);
            // Four points give the triangles 0-1-2 and 0-2-3.
            for (std::size_t i = 1; i + 1 < face.points.size(); ++i) {
                triangles.push_back(box_vertex(face.points[0], face.normal, light));
                triangles.push_back(box_vertex(face.points[i], face.normal, light));
                triangles.push_back(box_vertex(face.points[i + 1], face.normal, light));
            }
        }
    }
}

}  // namespace varlo
