#pragma once

// The settings screen inside one full-window toolkit window on the headless
// driver, over a console of its own and a Binds record, the commands each
// frame queued kept in order and, when asked, run through the console the
// way the menu frame runs them; helpers to find a widget on the same line
// as a label (a row of a grid).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/cvar.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/ui_driver.hpp"
#include "varlo/settings/screen/settings_screen.hpp"

namespace varlo::testing {

struct ScreenFixture {
    explicit ScreenFixture(std::uint32_t height = 6000) : driver(1280, height) { default_binds(binds); }

    void frame() {
        driver.frame([&](ui::UiContext& context, Instant now) {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            std::vector<std::string> texts = settings_screen(context, view, console, BindsData{&binds, pressed});
            ImGui::End();
            for (const std::string& text : texts) {
                if (run_commands) execute_text(console, text, now);
            }
            queued.insert(queued.end(), texts.begin(), texts.end());
        });
        pressed.reset();
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    // Clicks the widget and draws the two frames the click takes.
    template <typename LabelOrId>
    void click(LabelOrId which) {
        driver.click(which);
        frames(2);
    }

    // The widget labelled `text` on the line of the label `row` (the first
    // such label), or null.
    const ui::WidgetRecord* in_row(std::string_view row, std::string_view text) {
        const ui::WidgetRecord* head = nullptr;
        const auto& widgets = ui::frame_widgets(driver.context).widgets;
        for (const ui::WidgetRecord& widget : widgets) {
            if (widget.label == row && widget.kind == ui::WidgetKind::label) {
                head = &widget;
                break;
            }
        }
        if (head == nullptr) return nullptr;
        for (const ui::WidgetRecord& widget : widgets) {
            if (widget.label == text && widget.rect.Min.y < head->rect.Max.y && widget.rect.Max.y > head->rect.Min.y) {
                return &widget;
            }
        }
        return nullptr;
    }

    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const ui::WidgetRecord& widget : ui::frame_widgets(driver.context).widgets) out.push_back(widget.label);
        return out;
    }

    TempFolder home;
    Console console{home.path()};
    SettingsView view;
    Binds binds;
    std::optional<std::string> pressed;  // the key pressed in the next frame
    bool run_commands = false;
    std::vector<std::string> queued;
    ui::testing::UiDriver driver;
};

}  // namespace varlo::testing
