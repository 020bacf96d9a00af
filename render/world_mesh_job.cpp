/*
 * Runs build_world_mesh on its own thread over a private copy of the map and passes the result
 * back through a channel. The thread captures the copy and the channel, not the job, so the job
 * may be moved while the mesh is being made.
 */
#include "render/world_mesh_job.hpp"

#include <memory>
#include <utility>

#include "platform/named_thread.hpp"

namespace varlo {

Result<WorldMeshJob> WorldMeshJob::start(const World& world, ShaderSides sides) {
    // Only what build_world_mesh reads: the world the game goes on with may
    // be replaced or dropped while the mesh is made.
    auto source = std::make_shared<World>();
    source->name = world.name;
    source->surfaces = world.surfaces;
    if (world.surfaces.empty()) source->brushes = world.brushes;
    source->lightmaps = world.lightmaps;
    source->tree = world.tree;
    WorldMeshJob job;
    Channel<BuiltWorldMesh> done = job.done_;
    Result<std::thread> thread =
        start_named_thread("world mesh", [source, done, shader_sides = std::move(sides)]() mutable {
            // Braces evaluate left to right, so the mesh is built before the lightmap pages are
            // moved out of the copy.
            BuiltWorldMesh built{build_world_mesh(*source, shader_sides), std::move(source->lightmaps)};
            source.reset();
            done.send(std::move(built));
        });
    if (!thread) return failure(thread.error());
    job.thread_ = std::move(*thread);
    return job;
}

WorldMeshJob& WorldMeshJob::operator=(WorldMeshJob&& other) noexcept {
    if (this != &other) {
        // Assigning over a std::thread that is still joinable ends the program, so the old one is
        // joined first.
        join();
        done_ = std::move(other.done_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

WorldMeshJob::~WorldMeshJob() { join(); }

void WorldMeshJob::join() {
    if (thread_.joinable()) thread_.join();
}

std::optional<BuiltWorldMesh> WorldMeshJob::take_if_done() {
    std::optional<BuiltWorldMesh> built = done_.try_receive();
    // The result was the thread's last send, so this join waits only for it to wind down.
    if (built) join();
    return built;
}

}  // namespace varlo
