#pragma once

// The main loop's side of the account thread's answers, once a frame after
// the console's step: every waiting reply in arrival order (printed lines,
// who is signed in, the menu's leaderboard, a join ticket completing the
// pending join), then the pending join's deadline, which joins without a
// ticket once the backend kept the player waiting past it.
// Entry points: account_replies_step, safe_account_name.

#include <string>
#include <string_view>

namespace varlo {

struct ClientApp;

// Takes every waiting reply without blocking, then enforces the deadline of
// a pending join against the frame's start.
void account_replies_step(ClientApp& app);

// The backend's account name as the console shows it and the name cvar
// keeps it: malformed UTF-8 read as U+FFFD and control characters (below
// U+0020 and U+007F to U+009F) left out, so a name cannot end a console
// line, forge another or carry terminal escapes.
std::string safe_account_name(std::string_view name);

}  // namespace varlo
