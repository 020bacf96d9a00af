#pragma once

// What the client's main loop uses of client play (players, demos, bots):
// the default player and weapon models and the replay viewer's demo
// listing for now; the frame's calls join as their code lands. ClientPlay
// is the seam: the program links the placeholder until the real code
// exists, tests put a recording fake in its place.
// Entry points: ClientPlay, placeholder_client_play.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/game_files.hpp"
#include "net/net_client.hpp"
#include "platform/result.hpp"
#include "varlo/seams/window_renderer.hpp"

namespace varlo {

// A loaded player model as start-up reports it.
struct PlayerModel {
    std::string name;
    float height = 0;                           // world units, posed at frame 0
    std::shared_ptr<const PlayerModel> bright;  // the "bright" skin's copy, when it loaded
};

struct WeaponModel {
    std::string name;
};

// The replay viewer's listing of the demos folder.
struct DemoListing {
    std::vector<std::string> demos;
    std::vector<std::string> server_demos;
};

// A demo being watched (its reader joins with the demo code).
struct Playback {
    std::string name;
};

// A practice bot: a second client inside the process with a connection of
// its own (its steering joins with the bot code).
struct PracticeBot {
    std::string name;
    std::optional<NetClient> client;
};

class ClientPlay {
public:
    virtual ~ClientPlay() = default;
    // From models/players/<name> with the skin; the failure is the loader's
    // reason.
    virtual Result<PlayerModel> load_player_model(std::string_view name, std::string_view skin, GameFiles& files,
                                                  ClientRenderer& renderer) = 0;
    // From models/weapons2/<name>, with the muzzle flash of the model named
    // `flash` (its own when empty); problems are printed on the console.
    virtual std::optional<WeaponModel> load_weapon_model(std::string_view name, std::string_view flash,
                                                         GameFiles& files, ClientRenderer& renderer,
                                                         Console& console) = 0;
    virtual DemoListing new_demo_listing() = 0;
};

// Loads nothing: every model fails with a text saying so, the listing is
// empty.
std::unique_ptr<ClientPlay> placeholder_client_play();

}  // namespace varlo
