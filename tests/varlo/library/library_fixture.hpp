#pragma once

// The library screen in one full-window toolkit window on the headless
// driver, over a console with the client's own cvars, a temporary data
// folder as the only game-file source (pk3s added on demand), the lines
// each frame queued kept in order and, when asked, run through the console
// the way the menu frame runs them, the game commands they gave kept too;
// the texture keys handed over and freed; small PNG writing.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include <set>
#include <string>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/cvar.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/ui_driver.hpp"
#include "varlo/library/library_screen.hpp"
#include "varlo/main/app/client_cvars.hpp"

namespace varlo::testing {

inline std::string png_of(int width, int height, std::uint8_t red = 200) {
    std::string out;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3), red);
    stbi_write_png_to_func([](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }, &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

inline void register_client_cvars(Console& console) {
    ClientCvars cvars;
    for (ClientCvarBlock block : {ClientCvarBlock::after_weapprev, ClientCvarBlock::after_savefight,
                                  ClientCvarBlock::after_specview, ClientCvarBlock::after_held_actions}) {
        register_client_cvar_block(console, cvars, block);
    }
}

struct LibraryFixture {
    explicit LibraryFixture(std::uint32_t width = 1280, std::uint32_t height = 2400) : driver(width, height) {
        register_client_cvars(console);
        register_command(console, "play", "play a sound file");
        std::filesystem::create_directories(data);
        game_files.sources.emplace_back(FolderSource{data});
    }

    void add_pk3(const std::vector<Pk3Entry>& entries) {
        const std::filesystem::path path = temp / fmt::format("pak{}.pk3", game_files.sources.size());
        write_pk3(path, entries);
        std::optional<ArchiveSource> archive = open_archive_source(path);
        ASSERT_TRUE(archive);
        game_files.sources.emplace_back(std::move(*archive));
    }

    void frame() {
        ui::UiFrameOutput output = driver.frame([&](ui::UiContext& context, Instant now) {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            last = library_tab(context, state, console, game_files, data);
            ImGui::End();
            for (const std::string& text : last) {
                if (!run_commands) continue;
                for (GameCommand& command : execute_text(console, text, now)) game_commands.push_back(command);
            }
        });
        queued.insert(queued.end(), last.begin(), last.end());
        for (const auto& [key, changes] : output.textures.set) {
            if (key.owner == 1) set_keys.push_back(key.number);
        }
        for (const UiTextureKey& key : output.textures.free) {
            if (key.owner == 1) freed_keys.push_back(key.number);
        }
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    // Clicks the widget, draws the two frames the click takes and the one
    // that shows what the click changed after its frame.
    template <typename LabelOrId>
    void click(LabelOrId which) {
        driver.click(which);
        frames(3);
    }

    // Lets the toolkit's double-click time pass, so the next click is a
    // single one.
    void pause() { frames(30); }

    // Two clicks in a row: the second press is a double click.
    void double_click(std::string_view which) {
        click(which);
        click(which);
    }

    // Draws a frame first, so the entry list is there to be clicked.
    void select(std::string_view title) {
        frame();
        click(fmt::format("> {}", title));
    }

    const ui::WidgetRecord* widget(std::string_view label) { return ui::find_widget(driver.context, label); }
    bool shows(std::string_view label) { return driver.shows(label); }

    std::string cvar(std::string_view name) { return console[*find_cvar(console, name)].value; }

    TempFolder temp;
    ui::testing::UiDriver driver;
    Console console{temp / "cfg"};
    std::filesystem::path data = temp / "data";
    GameFiles game_files;
    LibraryState state;
    bool run_commands = true;
    std::vector<std::string> last;
    std::vector<std::string> queued;
    std::vector<GameCommand> game_commands;
    std::vector<std::uint64_t> set_keys;
    std::vector<std::uint64_t> freed_keys;
};

}  // namespace varlo::testing
