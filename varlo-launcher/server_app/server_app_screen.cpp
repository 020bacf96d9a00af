/*
 * Gathers from the app's state the facts that the server screen shows, then draws that screen with
 * the settings form handed in as a callback. The facts are built anew for each frame.
 */
#include "varlo-launcher/server_app/server_app_screen.hpp"

#include "varlo-launcher/server_app/settings_form.hpp"

namespace varlo {

ServerScreenFacts server_screen_facts(const ServerApp& app) {
    ServerScreenFacts facts;
    facts.version = app.version;
    facts.program_present = app_server_program(app).has_value();
    if (const auto* failed = std::get_if<InfoFailed>(&app.info)) {
        facts.listing = ListingShown::failed;
        facts.listing_error = failed->message;
    } else if (const auto* ready = std::get_if<InfoReady>(&app.info)) {
        facts.listing = ListingShown::ready;
        facts.net_port = server_setting_value(app.settings, ready->info, "net_port");
    } else {
        facts.listing = ListingShown::reading;
        // Tells a read under way from none at all, as when the version has no server program:
        // `info` is InfoReading in both cases.
        facts.listing_read_running = app.info_receiver.has_value();
    }
    // Points into the app, so the facts must not outlive it or a change of its release list.
    facts.releases = app.releases ? &*app.releases : nullptr;
    facts.servers_unreachable = app.servers_unreachable;
    facts.downloading = app.download_receiver.has_value();
    return facts;
}

std::optional<ServerAppAction> server_app_screen(ui::UiContext& context, ServerApp& app, Instant now) {
    const ServerScreenFacts facts = server_screen_facts(app);
    return server_screen(context, app.reveal, now, app.process, facts, app.prompt_input, [&] {
        // The form needs the listing's info, so nothing is drawn here until that is ready.
        if (auto* ready = std::get_if<InfoReady>(&app.info))
            server_settings_form(context, app.reveal, app.settings, ready->info);
    });
}

}  // namespace varlo
