// The terminal action row: both texts through the reveal in drawing order,
// the description in grey, the button recorded under its own text and
// clicked once per click.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "tests/ui/ui_driver.hpp"
#include "ui/reveal_scope.hpp"
#include "ui/terminal_rows.hpp"

namespace varlo::ui {
namespace {

using testing::UiDriver;

RevealState budgets(std::uint64_t revealed, std::uint64_t visible) {
    RevealState state;
    state.revealed = revealed;
    state.visible = visible;
    return state;
}

struct ActionRow {
    UiDriver driver;
    std::vector<std::string> shown;
    int clicks = 0;

    void frame(RevealState reveal) {
        shown.clear();
        set_submitted_text_listener([&](std::string_view s) {
            if (std::string_view(ImGui::GetCurrentWindow()->Name) == "screen") shown.emplace_back(s);
        });
        driver.frame([&](UiContext& context, Instant) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 200});
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            if (terminal_action_row(context, reveal, "> play    ", "lg duel on this map, on your own")) ++clicks;
            ImGui::End();
        });
        set_submitted_text_listener({});
    }
};

TEST(TerminalActionRow, ButtonThenGreyDescriptionThroughTheReveal) {
    ActionRow row;
    const auto all = std::numeric_limits<std::uint64_t>::max();
    row.frame(budgets(all, all));
    EXPECT_EQ(row.shown, (std::vector<std::string>{"> play    ", "lg duel on this map, on your own"}));
    const WidgetRecord* button = find_widget(row.driver.context, "> play    ");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->kind, WidgetKind::button);
    EXPECT_TRUE(button->senses_clicks);
    const WidgetRecord* description = find_widget(row.driver.context, "lg duel on this map, on your own");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->kind, WidgetKind::label);
    // Beside the button, on its line.
    EXPECT_GT(description->rect.Min.x, button->rect.Max.x);
    EXPECT_NEAR(description->rect.GetCenter().y, button->rect.GetCenter().y, 1.0f);

    // The budgets run on from the button into the description: 12 shown,
    // 3 random (the space of "lg duel" stays one), the rest not yet.
    row.frame(budgets(12, 15));
    ASSERT_EQ(row.shown.size(), 2u);
    EXPECT_EQ(row.shown[0], "> play    ");
    ASSERT_EQ(row.shown[1].size(), 5u);
    EXPECT_EQ(row.shown[1].substr(0, 2), "lg");
    EXPECT_EQ(row.shown[1][2], ' ');
    EXPECT_EQ(row.shown[1][3], scramble_character(0, 13));
    EXPECT_EQ(row.shown[1][4], scramble_character(0, 14));
    // Still found under its own text while its letters are random.
    row.frame(budgets(0, all));
    EXPECT_NE(find_widget(row.driver.context, "> play    "), nullptr);
}

TEST(TerminalActionRow, DescriptionIsGrey) {
    UiDriver driver;
    const auto all = std::numeric_limits<std::uint64_t>::max();
    const UiFrameOutput output = driver.frame([&](UiContext& context, Instant) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({600, 200});
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        RevealState reveal = budgets(all, all);
        terminal_action_row(context, reveal, "", "description");
        ImGui::End();
    });
    // The only coloured vertices are the description's glyphs, in grey.
    bool grey = false;
    for (const UiClippedPrimitive& primitive : output.primitives) {
        const auto* mesh = std::get_if<UiMesh>(&primitive.primitive);
        if (mesh == nullptr) continue;
        for (const UiVertex& vertex : mesh->vertices) {
            if (vertex.colour[3] == 255 && vertex.colour[0] == 140 && vertex.colour[1] == 140 && vertex.colour[2] == 140)
                grey = true;
        }
    }
    EXPECT_TRUE(grey);
}

TEST(TerminalActionRow, TrueOnceForAClickWithoutAFrame) {
    ActionRow row;
    const auto all = std::numeric_limits<std::uint64_t>::max();
    const RevealState shown = budgets(all, all);
    row.frame(shown);
    row.driver.click("> play    ");
    row.frame(shown);
    row.frame(shown);
    row.frame(shown);
    EXPECT_EQ(row.clicks, 1);
}

}  // namespace
}  // namespace varlo::ui
