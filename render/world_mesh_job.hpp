#pragma once

// A map's static mesh made on a thread of its own ("world mesh"), so that
// the frame that loads a map is not held while millions of vertices are
// laid out: the job takes its own copy of what the mesh is made from, and
// the main loop asks each frame, without waiting, whether it is done.
// Entry points: WorldMeshJob::start, WorldMeshJob::take_if_done.

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "render/shader_sides.hpp"
#include "render/world_mesh.hpp"
#include "world/world.hpp"

namespace varlo {

// What upload_world takes for one map.
struct BuiltWorldMesh {
    WorldMesh mesh;
    std::vector<std::vector<std::uint8_t>> lightmap_pages;
};

class WorldMeshJob {
public:
    // Copies the world's surfaces, tree and lightmap pages (or, for a world
    // drawn from its brushes, the brushes) and starts the thread; the
    // system's text when it cannot start one.
    static Result<WorldMeshJob> start(const World& world, ShaderSides sides);

    WorldMeshJob(WorldMeshJob&&) noexcept = default;
    WorldMeshJob& operator=(WorldMeshJob&&) noexcept;
    // Waits for the thread: a job given up (a newer map) still finishes its
    // mesh, which is then dropped.
    ~WorldMeshJob();

    // The mesh once the thread has made it (then the job is spent); none
    // before. Never waits.
    std::optional<BuiltWorldMesh> take_if_done();

private:
    WorldMeshJob() = default;
    void join();

    Channel<BuiltWorldMesh> done_;
    std::thread thread_;
};

}  // namespace varlo
