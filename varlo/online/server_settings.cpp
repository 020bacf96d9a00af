/*
 * Tells the server the player's competitive wish and mouse sensitivity. Each frame send_settings
 * compares the current cvars with what the ServerView remembers as sent, and sends only what
 * differs.
 */
#include "varlo/online/server_settings.hpp"

#include <cmath>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "game/game_texts.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

void send_online(ClientApp& app, std::string_view text) {
    if (NetClient* client = online_client(app.server_view)) {
        client->send_reliable(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                              app.frame_start);
    }
}

}  // namespace

std::uint32_t sens_dpi(float dpi) {
    if (std::isnan(dpi)) return 1;
    const double rounded = std::round(static_cast<double>(dpi));
    // The limits are tested before the cast, which is undefined for a double outside the range;
    // infinity ends here too. 799.5 gives 800, and 0.4 rounds to 0 and gives 1.
    if (rounded >= 4294967295.0) return 4294967295u;
    if (rounded < 1.0) return 1;
    return static_cast<std::uint32_t>(rounded);
}

void send_settings(ClientApp& app) {
    ServerView& view = app.server_view;
    if (!following_server(view)) return;
    const std::uint8_t competitive = app.console[app.cvars.cl_competitive].number != 0.0f ? 1 : 0;
    if (view.competitive_sent != competitive) {
        send_online(app, fmt::format("competitive {}", competitive));
        view.competitive_sent = competitive;
    }
    // Private unless m_privatesens is 0, and then no numbers are sent.
    Sens sens = SensPrivate{};
    if (app.console[app.cvars.m_privatesens].number == 0.0f) {
        sens = SensValue{app.console[app.cvars.m_cm360].number, sens_dpi(app.console[app.cvars.m_dpi].number)};
    }
    std::string text = format_sens(sens);
    // Compares the formatted text, so a change that formatting hides is not sent.
    if (!view.sens_sent || *view.sens_sent != text) {
        send_online(app, fmt::format("sens {}", text));
        view.sens_sent = std::move(text);
    }
}

}  // namespace varlo
