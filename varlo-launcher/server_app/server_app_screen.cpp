#include "varlo-launcher/server_app/server_app_screen.hpp"

#include <fmt/format.h>

#include "ui/panels.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo-launcher/server_app/settings_form.hpp"
#include "varlo-launcher/window/message_line_view.hpp"

namespace varlo {

namespace {

constexpr ImU32 white = IM_COL32(255, 255, 255, 255);

void revealed_text(ui::UiContext& context, ui::RevealState& reveal, std::string_view text, ImU32 colour) {
    const std::string shown = ui::scramble_text(reveal, text);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
    ui::record_item(context, text, ui::WidgetKind::label);
}

ImU32 weak_colour() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

void top_panel(ui::UiContext& context, ServerApp& app) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    revealed_text(context, app.reveal, server_app_title(app), white);
    ImGui::SameLine();
    ui::label(context, server_state_text(app));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

std::optional<std::string> bottom_panel(ui::UiContext& context, ServerApp& app) {
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    draw_message_line(context, app.status);
    const std::string_view prompt = app.child->view().running ? "varlo-ds>" : "server>";
    std::optional<std::string> submitted = ui::terminal_prompt(context, prompt, server_prompt_id(), app.prompt_input);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    return submitted;
}

void central_panel(ui::UiContext& context, ServerApp& app) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (app.child->view().running) return;
    if (const auto* failed = std::get_if<InfoFailed>(&app.info)) {
        revealed_text(context, app.reveal, fmt::format("can't read the server's settings: {}", failed->message),
                      ImGui::GetColorU32(ImGuiCol_Text));
        return;
    }
    if (auto* ready = std::get_if<InfoReady>(&app.info)) {
        ImGui::Separator();
        ImGui::BeginChild("settings form", ImVec2(0.0f, 0.0f), false);
        server_settings_form(context, app.reveal, app.settings, ready->info);
        ImGui::EndChild();
        return;
    }
    if (app.info_receiver) revealed_text(context, app.reveal, "reading the server's settings...", weak_colour());
}

}  // namespace

std::string server_app_title(const ServerApp& app) {
    if (!app.version) return "varlo server · no version installed";
    return fmt::format("varlo server · version {}", *app.version);
}

std::string server_state_text(const ServerApp& app) {
    const ServerChildView child = app.child->view();
    if (!child.running) return "stopped";
    if (child.stopping) return "stopping...";
    std::string port;
    if (const auto* ready = std::get_if<InfoReady>(&app.info))
        port = server_setting_value(app.settings, ready->info, "net_port");
    return fmt::format("running · udp port {} · {} player(s)", port, child.players.size());
}

ImGuiID server_prompt_id() { return ImHashStr("server app prompt"); }

std::optional<ServerAppAction> server_app_screen(ui::UiContext& context, ServerApp& app, Instant now) {
    ui::update_reveal(app.reveal, now);
    std::optional<std::string> typed;
    ui::RootArea root(context);
    root.panel({"server app top", ui::PanelSide::top, 20.0f, 20.0f, false}, [&] { top_panel(context, app); });
    root.panel({"server app bottom", ui::PanelSide::bottom, 20.0f, 20.0f, false},
               [&] { typed = bottom_panel(context, app); });
    root.central([&] { central_panel(context, app); });
    if (typed) return TypedLine{std::move(*typed)};
    return std::nullopt;
}

}  // namespace varlo
