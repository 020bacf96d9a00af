#pragma once

// The running server's log as the screen shows it: a vertical scroll area
// over every line, one row of the body text's height per line, of which
// only the rows in sight are laid out (a full log costs a screenful). It
// follows the newest line while scrolled to its end and stays put once the
// user scrolls up, until scrolled back down. Entry point: server_log_view.

#include <span>
#include <string>

#include "ui/toolkit.hpp"

namespace varlo {

void server_log_view(ui::UiContext& context, std::span<const std::string> lines);

}  // namespace varlo
