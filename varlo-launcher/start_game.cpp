#include "varlo-launcher/start_game.hpp"

#include "varlo-launcher/fatal_error.hpp"

namespace varlo {

Result<StartedClient> start_game(const std::filesystem::path&, const PanelSettings&, LaunchTarget,
                                 std::optional<WindowRect>) {
    return failure("starting is not in this build yet");
}

void restart_updated_launcher(const std::filesystem::path&, std::span<const std::string>, std::string_view) {
    fatal_error("starting is not in this build yet");
}

}  // namespace varlo
