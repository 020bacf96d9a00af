/*
 * Draws one frame of the server window from the process state and the app's facts, and turns the
 * user's input into an action for the caller to carry out. server_screen gathers its inputs in a
 * ScreenFrame that the drawing functions share, and a clicked button stores its action there. A
 * line submitted at the prompt travels back separately, so it can be ranked above a click. Whether
 * process.child is set selects the stopped or the running layout, and also the prompt and the
 * state text. Nothing here starts or stops a process itself.
 */
#include "varlo-launcher/server_process/server_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/panels.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo-launcher/server_process/server_log_view.hpp"
#include "varlo-launcher/window/megabytes.hpp"
#include "varlo-launcher/window/message_line_view.hpp"

namespace varlo {

namespace {

// Fixed white, whereas the two colours below follow the current ImGui style.
constexpr ImU32 strong_colour = IM_COL32(255, 255, 255, 255);

// These are functions because GetColorU32 reads the style of the current ImGui context, which must
// exist by the time they are called.
ImU32 plain_colour() { return ImGui::GetColorU32(ImGuiCol_Text); }
ImU32 weak_colour() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

// A label whose text goes through the window's reveal; recorded under the
// text itself.
void revealed_label(ui::UiContext& context, ui::RevealState& reveal, std::string_view text, ImU32 colour) {
    const std::string shown = ui::scramble_text(reveal, text);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Drawn by begin and end pointer, with no format string involved, so a '%' in a player's name
    // or an error text shows as itself.
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
    ui::record_item(context, text, ui::WidgetKind::label);
}

// References plus one result slot for a single frame. It lives on server_screen's stack and must
// not be kept beyond that call.
struct ScreenFrame {
    ui::UiContext& context;
    ui::RevealState& reveal;
    const ServerProcess& process;
    const ServerScreenFacts& facts;
    // Stays empty unless a button was clicked in this frame.
    std::optional<ServerAppAction> clicked;
};

void top_panel(ScreenFrame& frame) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    revealed_label(frame.context, frame.reveal, server_title_text(frame.facts.version), strong_colour);
    ImGui::SameLine();
    ui::label(frame.context, server_state_text(frame.process, frame.facts.net_port));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

std::optional<std::string> bottom_panel(ScreenFrame& frame, std::string& prompt_line) {
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    draw_message_line(frame.context, frame.process.status);
    // The prompt changes with the child but the field id does not, so ImGui sees the same field
    // when the server starts or ends.
    const std::string_view prompt = frame.process.child ? "varlo-ds>" : "server>";
    std::optional<std::string> typed = ui::terminal_prompt(frame.context, prompt, server_prompt_id(), prompt_line);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    return typed;
}

// The version's server is missing: what can be done about it.
void download_offer(ScreenFrame& frame, const std::string& version) {
    const ServerScreenFacts& facts = frame.facts;
    // Null means that no list has arrived, which differs from a list without this version.
    // servers_unreachable is looked at only here, so once a list is held, an unreachable server no
    // longer hides the offer.
    if (facts.releases == nullptr) {
        revealed_label(frame.context, frame.reveal,
                       facts.servers_unreachable ? "can't download it: varlo servers not reachable"
                                                 : "checking the varlo servers...",
                       weak_colour());
        return;
    }
    // Equality decides, not version order: a newer release is never offered in place of the
    // missing one.
    const auto release = std::ranges::find(*facts.releases, version, &Release::version);
    if (release == facts.releases->end()) {
        revealed_label(frame.context, frame.reveal,
                       fmt::format("version {} isn't on the varlo servers: build it and install it with "
                                   "varlo-launcher --install <build folder>",
                                   version),
                       weak_colour());
        return;
    }
    const std::string text =
        fmt::format("download version {} again, with varlo-ds ({} mb)", version, megabytes_text(release->bytes));
    // While a download runs the button is still drawn, but disabled, and the text beside it gives
    // the reason.
    if (ui::terminal_button(frame.context, frame.reveal, text, "", !facts.downloading).clicked)
        frame.clicked = DownloadVersion{*release};
    if (facts.downloading) {
        ImGui::SameLine();
        revealed_label(frame.context, frame.reveal, "downloading...", weak_colour());
    }
}

void last_run(ScreenFrame& frame) {
    revealed_label(frame.context, frame.reveal, "last run", strong_colour);
    const std::span<const std::string> lines = frame.process.log.lines();
    // The min keeps last() in range, since asking a span for more elements than it has is
    // undefined. A log of 5 lines is drawn whole; of 40 lines the final 12 are drawn.
    for (const std::string& line : lines.last(std::min(lines.size(), last_run_lines))) ui::label(frame.context, line);
}

void stopped_central(ScreenFrame& frame, const std::function<void()>& form) {
    const ServerScreenFacts& facts = frame.facts;
    // The button needs both the program and a finished listing; it is drawn disabled otherwise,
    // with the messages below it.
    const bool startable = facts.program_present && facts.listing == ListingShown::ready;
    if (ui::terminal_button(frame.context, frame.reveal, "> start server", "start varlo-ds with these settings",
                            startable)
            .clicked)
        frame.clicked = StartServer{};
    // The version is tested first because the other branch dereferences it. At most one of the two
    // messages appears, and the download offer needs a known version.
    if (!facts.version) {
        revealed_label(frame.context, frame.reveal,
                       "missing: a version of varlo. install one in the launcher (or run varlo-launcher --install "
                       "<build folder>)",
                       plain_colour());
    } else if (!facts.program_present) {
        revealed_label(frame.context, frame.reveal,
                       fmt::format("missing: varlo-ds (the dedicated server) in version {}", *facts.version),
                       plain_colour());
        download_offer(frame, *facts.version);
    }
    if (facts.listing == ListingShown::failed)
        revealed_label(frame.context, frame.reveal, fmt::format("can't read the server's settings: {}", facts.listing_error),
                       plain_colour());
    // An ended run's last words (a port in use, a map it could not load)
    // stay in sight until the next start.
    if (!frame.process.log.empty()) last_run(frame);
    if (facts.listing == ListingShown::ready) {
        ImGui::Separator();
        // A size of zero on both axes takes all the space that is left, so the form has to come
        // after the button and the messages. It scrolls on its own and leaves those in place.
        // NoSavedSettings keeps this child out of ImGui's settings file.
        ImGui::BeginChild("server settings", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoSavedSettings);
        form();
        // ImGui wants EndChild whatever BeginChild returned, which is why that result is not
        // tested.
        ImGui::EndChild();
    } else if (facts.listing == ListingShown::reading && facts.listing_read_running) {
        // Shown only while a read is under way; a listing still at reading with no read running
        // draws nothing here.
        revealed_label(frame.context, frame.reveal, "reading the server's settings...", weak_colour());
    }
}

// Needs process.child to be set, because it is dereferenced at once; server_screen makes that
// check.
void running_central(ScreenFrame& frame) {
    const ServerProcess& process = frame.process;
    // Once a stop has been requested both buttons are disabled, so neither a second stop nor a
    // restart can be clicked while the server is ending.
    const bool stopping = process.child->stop_requested_at.has_value();
    // The trailing blanks pad this label to 16 characters, the length of "> restart server".
    if (ui::terminal_button(frame.context, frame.reveal, "> stop server   ", "quit it (players are told)", !stopping)
            .clicked)
        frame.clicked = StopServer{};
    ImGui::SameLine();
    if (ui::terminal_button(frame.context, frame.reveal, "> restart server",
                            "stop it and start it again with the settings", !stopping)
            .clicked)
        frame.clicked = RestartServer{};
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    revealed_label(frame.context, frame.reveal, "players", strong_colour);
    if (process.players.empty()) {
        revealed_label(frame.context, frame.reveal, "nobody yet", weak_colour());
    } else {
        for (const std::string& player : process.players)
            revealed_label(frame.context, frame.reveal, player, plain_colour());
    }
    ImGui::Separator();
    revealed_label(frame.context, frame.reveal, "log", strong_colour);
    server_log_view(frame.context, process.log.lines());
}

}  // namespace

std::string server_title_text(const std::optional<std::string>& version) {
    if (!version) return "varlo server · no version installed";
    return fmt::format("varlo server · version {}", *version);
}

std::string server_state_text(const ServerProcess& process, std::string_view net_port) {
    // The child has to be tested first, since the stop request is stored inside it.
    if (!process.child) return "stopped";
    if (process.child->stop_requested_at) return "stopping...";
    return fmt::format("running · udp port {} · {} player(s)", net_port, process.players.size());
}

// Hashes a fixed string without a seed, so the id does not depend on the ID stack and the same
// value can be had outside the window that draws the field.
ImGuiID server_prompt_id() { return ImHashStr("server app prompt"); }

std::optional<ServerAppAction> server_screen(ui::UiContext& context, ui::RevealState& reveal, Instant now,
                                             const ServerProcess& process, const ServerScreenFacts& facts,
                                             std::string& prompt_line, const std::function<void()>& form) {
    // Advanced once, before any label reads it, so the texts of one frame share the same stage of
    // the reveal.
    ui::update_reveal(reveal, now);
    ScreenFrame frame{context, reveal, process, facts, std::nullopt};
    std::optional<std::string> typed;
    // The lambdas below write to frame and typed by reference, and they must have run before the
    // return statements read those two.
    ui::RootArea root(context);
    root.panel({"server app top", ui::PanelSide::top, 20.0f, 20.0f, false}, [&] { top_panel(frame); });
    root.panel({"server app bottom", ui::PanelSide::bottom, 20.0f, 20.0f, false},
               [&] { typed = bottom_panel(frame, prompt_line); });
    root.central([&] {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        if (process.child) {
            running_central(frame);
        } else {
            stopped_central(frame, form);
        }
    });
    // A click made in the same frame is dropped here, not queued for the next one.
    if (typed) return TypedLine{std::move(*typed)};
    return frame.clicked;
}

}  // namespace varlo
