#include <fmt/format.h>

#include "common/output.hpp"
#include "varlo/seams/client_play.hpp"

namespace varlo {

namespace {

class PlaceholderClientPlay final : public ClientPlay {
public:
    Result<PlayerModel> load_player_model(std::string_view, std::string_view, GameFiles&, ClientRenderer&) override {
        return failure("loading player models is not in this build yet");
    }
    std::optional<WeaponModel> load_weapon_model(std::string_view name, std::string_view, GameFiles&, ClientRenderer&,
                                                 Console& console) override {
        console_print(console, fmt::format("weapon model {}: loading weapon models is not in this build yet", name));
        return std::nullopt;
    }
    DemoListing new_demo_listing() override { return {}; }
};

}  // namespace

std::unique_ptr<ClientPlay> placeholder_client_play() { return std::make_unique<PlaceholderClientPlay>(); }

}  // namespace varlo
