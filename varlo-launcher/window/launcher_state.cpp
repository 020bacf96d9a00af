/*
 * Builds the title from the build's version text, and a reveal that counts from the caller's start
 * instant.
 */
#include "varlo-launcher/window/launcher_state.hpp"

#include <fmt/format.h>

#include "common/version_tag.hpp"

namespace varlo {

std::string launcher_title() { return fmt::format("varlo launcher {}", build_version); }

ui::RevealState launcher_reveal(Instant start) {
    ui::RevealState reveal;
    reveal.start = start;
    reveal.rate = 900.0f;
    reveal.duration = 0.6f;
    reveal.lead = 0.15f;
    return reveal;
}

}  // namespace varlo
