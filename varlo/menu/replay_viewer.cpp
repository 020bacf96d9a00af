/*
 * Draws the replay window, either the list of demos or the controls of the one playing, and
 * answers clicks with command strings for the caller to run; playback itself is not touched here.
 * ReplayViewer holds what must outlast a frame: the listing, which of the two views shows, and the
 * slider's dragged value. PlayingDemo is a snapshot built from the playback, so a command's effect
 * shows once a later snapshot carries it. The window function clears the open flag on close but
 * does not test it, which leaves that check to the caller.
 */
#include "varlo/menu/replay_viewer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "common/tokenizer.hpp"
#include "common/version_tag.hpp"
#include "ui/widget_recorder.hpp"
#include "ui/windows.hpp"
#include "varlo/demo/demo_controls.hpp"
#include "varlo/demo/playback.hpp"

namespace varlo {

namespace {

constexpr std::uint64_t file_ticks_per_second = 10'000'000;
constexpr float controls_width = 820.0f;
constexpr float controls_above_bottom = 80.0f;
constexpr float slider_margin = 16.0f;
// Keeps the slider's range from collapsing to nothing when a demo's length is zero.
constexpr float shortest_slider_seconds = 0.01f;

// `mode` is compared with the demo's view mode, `label` is shown, and `word` is what the demoview
// command receives.
struct CameraMode {
    std::uint8_t mode;
    const char* label;
    const char* word;
};
constexpr std::array<CameraMode, 4> camera_modes{{{0, "recorded", "recorded"},
                                                  {1, "first person", "first"},
                                                  {2, "third person", "third"},
                                                  {3, "free", "free"}}};

// An empty optional is a command that could not be built, and it is dropped silently.
void queue(std::vector<std::string>& out, std::optional<std::string> text) {
    if (text) out.push_back(std::move(*text));
}

// A selectable label as wide as its text; true in the frame it was clicked.
bool choice(ui::UiContext& context, const std::string& label, bool selected) {
    // The toolkit hides everything from "##" on, so only the part before it is measured:
    // "bob##player 3" is as wide as "bob". Without "##", find returns npos and the whole label
    // counts. An explicit width is needed because a selectable otherwise fills the rest of the
    // line.
    const std::string visible = label.substr(0, label.find("##"));
    const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, ImGui::CalcTextSize(visible.c_str()));
    ui::record_item(context, label, ui::WidgetKind::button, clicked);
    return clicked;
}

std::uint64_t microseconds(float seconds) {
    // Written as a negated comparison so that NaN also yields 0; negative values must not reach
    // the unsigned cast. 1.5 seconds gives 1500000.
    if (!(seconds > 0.0f)) return 0;
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(seconds) * 1e6));
}

void demo_grid(ui::UiContext& context, ReplayViewer& viewer, std::vector<std::string>& out) {
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                      ImGuiTableFlags_SizingStretchProp;
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("demo list", 6, flags)) return;
    // Keeps the header row in view while the rows scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    constexpr std::array<const char*, 6> headers{"name", "from", "size", "saved", "version", ""};
    for (const char* header : headers) ImGui::TableSetupColumn(header);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (std::size_t column = 0; column < headers.size(); ++column) {
        ImGui::TableSetColumnIndex(static_cast<int>(column));
        ImGui::TableHeader(headers[column]);
        ui::record_item(context, headers[column], ui::WidgetKind::label);
    }
    // Taken once so that the ages in all rows are measured from the same moment, in the same
    // file-time ticks as `modified`.
    const std::uint64_t now = file_time_of(viewer.wall_now);
    for (std::size_t row = 0; row < viewer.demos.size(); ++row) {
        const DemoListEntry& demo = viewer.demos[row];
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ui::label(context, demo.name);
        ImGui::TableSetColumnIndex(1);
        ui::label(context, demo.server_demo ? "server" : "you");
        ImGui::TableSetColumnIndex(2);
        ui::label(context, demo_size_text(demo.size));
        ImGui::TableSetColumnIndex(3);
        ui::label(context, demo_age_text(demo.modified, now));
        ImGui::TableSetColumnIndex(4);
        ui::label(context, demo.version);
        // The hover test asks about the last item drawn, so it has to follow the version label
        // directly.
        if (demo.version != version_tag && ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%.*s", static_cast<int>(other_version_hover.size()), other_version_hover.data());
        }
        ImGui::TableSetColumnIndex(5);
        // The row index after "##" gives each button an ID of its own; the same visible "watch" on
        // every row would otherwise clash.
        if (ui::button(context, fmt::format("watch##{}", row))) {
            // The name rule opens the `demos` folder's file first.
            queue(out, command_with_word("demo", demo.name));
            viewer.show_list = false;
        }
    }
    ImGui::EndTable();
}

void demo_list(ui::UiContext& context, ReplayViewer& viewer, bool playing, std::vector<std::string>& out) {
    ui::label(context, fmt::format("{} demos (yours in .varlo/demos, server demos in .varlo/serverdemos)",
                                   viewer.demos.size()));
    ImGui::SameLine();
    // Reloading happens before the grid is drawn, so the loop over the demos never runs while the
    // vector is being replaced.
    if (ui::button(context, "refresh")) reload_demo_listing(viewer);
    // Without a demo playing there are no controls to go back to, and the list would show whatever
    // the flag says.
    if (playing) {
        ImGui::SameLine();
        if (ui::button(context, "back to the demo")) viewer.show_list = false;
    }
    if (viewer.demos.empty()) {
        ui::label(context, no_demos_hint);
        return;
    }
    demo_grid(context, viewer, out);
}

// The slider follows the demo's clock; while it is dragged it keeps the
// dragged value, and one seek goes out when the drag ends (or when the value
// changed without a drag, from the keyboard).
void time_slider(ui::UiContext& context, ReplayViewer& viewer, const PlayingDemo& demo, std::vector<std::string>& out) {
    float value = viewer.dragged_seconds.value_or(demo.current_seconds);
    ImGui::SetNextItemWidth(ImGui::GetWindowWidth() - slider_margin);
    const bool changed =
        ImGui::SliderFloat("##demo time", &value, 0.0f, std::max(demo.length_seconds, shortest_slider_seconds), "%.2f");
    // Item queries refer to the last item drawn, so nothing may be drawn between the slider and
    // these tests.
    const bool dragging = ImGui::IsItemActive();
    ui::record_item(context, "demo time", ui::WidgetKind::other);
    // On the release frame `value` starts from the stored drag, not from the demo's clock.
    // Dragging from 12 to 30.5 stores 30.5 while the button is held, then sends one "demoseek
    // 30.50" and drops the stored value.
    if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !dragging)) {
        out.push_back(fmt::format("demoseek {:.2f}", value));
        viewer.dragged_seconds.reset();
    } else if (dragging) {
        // Stored even if the value has not moved, so a held slider does not drift along with the
        // clock.
        viewer.dragged_seconds = value;
    } else {
        viewer.dragged_seconds.reset();
    }
}

void demo_controls(ui::UiContext& context, ReplayViewer& viewer, const PlayingDemo& demo,
                   std::vector<std::string>& out) {
    if (ui::button(context, demo.paused ? "play" : "pause")) out.emplace_back("demopause");
    for (const float speed : replay_speeds) {
        ImGui::SameLine();
        // An exact float comparison: a speed set elsewhere that is not in the list highlights no
        // choice.
        if (choice(context, fmt::format("x{}", speed), speed == demo.speed)) {
            out.push_back(fmt::format("demospeed {}", speed));
        }
    }
    ImGui::SameLine();
    // While dragging, the clock text shows the drag target. The slider is drawn further down, so
    // the text trails it by one frame.
    const float shown = viewer.dragged_seconds.value_or(demo.current_seconds);
    ui::label(context, fmt::format("{} / {}", demo_clock_text(microseconds(shown)),
                                   demo_clock_text(microseconds(demo.length_seconds))));
    ImGui::SameLine();
    ui::label(context, demo.name);
    ImGui::SameLine();
    if (ui::button(context, demo.demo_hud ? "hide replay text" : "show replay text")) {
        out.push_back(fmt::format("cg_demohud {}", demo.demo_hud ? 0 : 1));
    }
    ImGui::SameLine();
    if (ui::button(context, "other demos")) {
        reload_demo_listing(viewer);
        viewer.show_list = true;
    }

    time_slider(context, viewer, demo, out);

    ui::label(context, "players");
    // Modes 1 and 2 are first and third person. In the recorded and free views no player is
    // marked, even if `followed` holds a slot.
    const bool player_view = demo.view_mode == 1 || demo.view_mode == 2;
    for (const DemoPlayer& player : demo.players) {
        ImGui::SameLine();
        const bool followed = player_view && demo.followed == player.slot;
        // The slot in the hidden part keeps two players of the same name apart as items, though
        // the command below carries only the name.
        if (choice(context, fmt::format("{}##player {}", player.name, player.slot), followed)) {
            queue(out, command_with_word("follow", player.name));
        }
    }
    ui::label(context, "camera");
    for (const CameraMode& camera : camera_modes) {
        // A server demo has no recording player whose view could be shown.
        if (camera.mode == 0 && demo.server_demo) continue;
        ImGui::SameLine();
        if (choice(context, camera.label, demo.view_mode == camera.mode)) {
            out.push_back(fmt::format("demoview {}", camera.word));
        }
    }
    ui::label(context, replay_help_line);
}

}  // namespace

void reload_demo_listing(ReplayViewer& viewer) { viewer.demos = list_demos(); }

// The folders are read on opening, not on closing. Clearing show_list makes a viewer opened during
// playback start with the controls.
void toggle_replay_viewer(ReplayViewer& viewer) {
    viewer.open = !viewer.open;
    if (viewer.open) reload_demo_listing(viewer);
    viewer.show_list = false;
}

std::vector<std::string> replay_viewer_window(ui::UiContext& context, ReplayViewer& viewer,
                                              const PlayingDemo* playing) {
    std::vector<std::string> out;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Past this branch `playing` is not null, which the dereference for the controls below relies
    // on.
    if (playing == nullptr || viewer.show_list) {
        // Inside the menu the list is drawn straight into the surrounding window; the controls get
        // a window of their own either way.
        if (viewer.inside_menu) {
            demo_list(context, viewer, playing != nullptr, out);
            return out;
        }
        ui::WindowSpec spec;
        spec.title = "replays";
        spec.close_button = true;
        spec.default_size = ImVec2(760.0f, 480.0f);
        spec.position = ImVec2(display.x * 0.5f, display.y * 0.5f);
        spec.pivot = ImVec2(0.5f, 0.5f);
        const ui::WindowResult window =
            ui::draw_window(spec, [&] { demo_list(context, viewer, playing != nullptr, out); });
        if (window.close_pressed) viewer.open = false;
        return out;
    }
    ui::WindowSpec spec;
    spec.title = "replay viewer";
    spec.close_button = true;
    spec.default_size = ImVec2(controls_width, 0.0f);
    spec.min_size = ImVec2(controls_width, 0.0f);
    // With the pivot at bottom centre, this point is the window's lower edge: on a display 1080
    // high it sits at y = 1000, however tall the contents are.
    spec.position = ImVec2(display.x * 0.5f, display.y - controls_above_bottom);
    spec.pivot = ImVec2(0.5f, 1.0f);
    const ui::WindowResult window = ui::draw_window(spec, [&] { demo_controls(context, viewer, *playing, out); });
    // Closing only hides the viewer; commands gathered in the same frame are still returned and
    // the demo is not stopped.
    if (window.close_pressed) viewer.open = false;
    return out;
}

// Times are divided as doubles and narrowed afterwards, because a float cannot hold large
// microsecond counts exactly: 90500000 becomes 90.5 seconds. Players keep the order of the score
// rows.
PlayingDemo playing_demo_from(const Playback& playback, bool server_demo, bool demo_hud, std::uint8_t view_mode,
                              std::span<const ScoreRow> score_rows, std::optional<std::uint8_t> followed) {
    PlayingDemo demo{.name = playback.name,
                     .current_seconds = static_cast<float>(static_cast<double>(playback.current_time_us) / 1e6),
                     .length_seconds = static_cast<float>(static_cast<double>(playback.length_us) / 1e6),
                     .speed = playback.speed,
                     .paused = playback.paused,
                     .server_demo = server_demo,
                     .demo_hud = demo_hud,
                     .view_mode = view_mode,
                     .players = {},
                     .followed = followed};
    for (const ScoreRow& row : score_rows) demo.players.push_back(DemoPlayer{row.slot, row.name});
    return demo;
}

// Decimal megabytes, not 1024-based: 1500000 bytes reads "1.5 mb".
std::string demo_size_text(std::uint64_t size) {
    return fmt::format("{:.1f} mb", static_cast<double>(size) / 1'000'000.0);
}

// The comparison guards the unsigned subtraction, so a file dated in the future reads "just now"
// instead of wrapping to a huge age. Units are cut, not rounded: 7500 seconds is "2 h ago".
std::string demo_age_text(std::uint64_t modified, std::uint64_t now) {
    const std::uint64_t seconds = now > modified ? (now - modified) / file_ticks_per_second : 0;
    if (seconds < 60) return "just now";
    if (seconds < 3'600) return fmt::format("{} min ago", seconds / 60);
    if (seconds < 86'400) return fmt::format("{} h ago", seconds / 3'600);
    return fmt::format("{} days ago", seconds / 86'400);
}

// Builds a command with exactly one argument, or nothing when the word holds a quote or a line
// break, which quoting could not keep together. An empty word is written as "" so the command
// still receives an argument.
std::optional<std::string> command_with_word(std::string_view command, std::string_view word) {
    if (word.find_first_of("\"\r\n") != std::string_view::npos) return std::nullopt;
    return fmt::format("{} {}", command, word.empty() ? std::string("\"\"") : quoted_word(word));
}

}  // namespace varlo
