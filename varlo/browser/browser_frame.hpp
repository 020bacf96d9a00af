#pragma once

// The browser's part of each client frame, before the menus are drawn: the
// list fetch's result, a finished name lookup, then the servers' answers
// and the resends. Entry point: server_browser_replies.

#include "platform/instant.hpp"
#include "varlo/browser/server_browser.hpp"

namespace varlo {

// `now` is the frame's time stamp.
void server_browser_replies(ServerBrowser& browser, Instant now);

}  // namespace varlo
