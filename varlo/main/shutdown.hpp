#pragma once

// The orderly end of the client: config.cfg saved when its text changed
// ("can't save config.cfg: {}" on standard error otherwise), the player and
// the practice bots leave the server, the cursor is given back, the
// handed-over process let go, then everything released in order: the server
// lists and query socket, the sound output (its thread waited for), the
// game files, the renderer, the window, the account thread's channel.
// After a renderer failure only the releases run.
// Entry points: config_text_now, shut_down, release_client.

#include <string>

namespace varlo {

struct ClientApp;

// The text config.cfg would hold now.
std::string config_text_now(const ClientApp& app);

// The whole shutdown; the client is released afterwards.
void shut_down(ClientApp& app);

// Only the releases: nothing saved, nobody told.
void release_client(ClientApp& app);

}  // namespace varlo
