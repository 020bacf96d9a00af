// The server app's settings, with the listing of this build's varlo-ds:
// one headless form frame at 1000 x 680 with every section open, from the
// toolkit's frame start to its converted output (target: 1 ms of CPU), and
// the listing itself read by running `varlo-ds --info`, from the process's
// start to the reply (target: 50 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <imgui.h>

#include "common/channel.hpp"
#include "tests/support/temp_folder.hpp"
#include "ui/reveal.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/server_app/server_info_reader.hpp"
#include "varlo-launcher/server_app/settings_form.hpp"

namespace {

using namespace varlo;

// The server reads the maps of its home: an empty one of its own.
const testing::TempFolder& quiet_home() {
    static const testing::TempFolder home;
    setenv("HOME", home.path().c_str(), 1);
    return home;
}

ServerInfo real_listing() {
    quiet_home();
    Channel<ServerInfoReply> reply;
    read_server_info(VARLO_DS_PROGRAM, reply);
    std::optional<ServerInfoReply> listed = reply.try_receive();
    if (!listed || !*listed) throw std::runtime_error("no listing from varlo-ds");
    return **listed;
}

void form_frame(ui::UiContext& context, ServerSettings& settings, const ServerInfo& info, bool open_sections) {
    context.begin_frame({}, 1000, 680, 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 680));
    ImGui::Begin("server app");
    ImGui::BeginChild("settings form");
    if (open_sections) {
        for (std::string_view category : {"server", "network", "rules", "movement", "other"})
            ImGui::GetStateStorage()->SetInt(ImGui::GetID(("###section " + std::string(category)).c_str()), 1);
    }
    ui::RevealState reveal;
    reveal.revealed = ~std::uint64_t{0};
    reveal.visible = ~std::uint64_t{0};
    server_settings_form(context, reveal, settings, info);
    ImGui::EndChild();
    ImGui::End();
    benchmark::DoNotOptimize(context.end_frame());
}

void BM_SettingsFormEverySectionOpen(benchmark::State& state) {
    const ServerInfo info = real_listing();
    ui::UiContext context = ui::UiContext::create();
    ServerSettings settings;
    settings.map = "square";
    settings.changed = {{"g_mode", "practice"}, {"sv_hostname", "bench server"}, {"sv_rankedkey", "key"}};
    // Fonts built and sections opened before the clock runs.
    for (int i = 0; i < 3; ++i) form_frame(context, settings, info, true);
    for (auto _ : state) form_frame(context, settings, info, false);
    state.counters["settings"] = static_cast<double>(info.cvars.size());
}
BENCHMARK(BM_SettingsFormEverySectionOpen)->Unit(benchmark::kMicrosecond);

void BM_RealServerListing(benchmark::State& state) {
    quiet_home();
    for (auto _ : state) {
        Channel<ServerInfoReply> reply;
        read_server_info(VARLO_DS_PROGRAM, reply);
        std::optional<ServerInfoReply> listed = reply.try_receive();
        if (!listed || !*listed) {
            state.SkipWithError("no listing from varlo-ds");
            break;
        }
    }
}
BENCHMARK(BM_RealServerListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
