#pragma once

// What the client's main loop uses of client play (players, demos, bots)
// that is not in its own library yet: the replay viewer's demo listing;
// the frame's calls join as their code lands. ClientPlay is the seam: the
// program links the placeholder until the real code exists, tests put a
// fake in its place. (The player and weapon models are varlo/players', the
// demo being watched varlo/demo's Playback, the practice bots varlo/bots',
// used by their names.) Entry points: DemoListing, ClientPlay,
// placeholder_client_play.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/net_client.hpp"
#include "varlo/demo/demo_list.hpp"

namespace varlo {

// The replay viewer's listing of both demo folders, newest first.
struct DemoListing {
    std::vector<DemoListEntry> demos;
};

class ClientPlay {
public:
    virtual ~ClientPlay() = default;
    virtual DemoListing new_demo_listing() = 0;
};

// The listing is varlo/demo's list of both demo folders.
std::unique_ptr<ClientPlay> placeholder_client_play();

}  // namespace varlo
