// Target information: the lookat angles, the label modes, names with
// titles, the crosshair target and its label's fade, and the head labels.

#include "varlo/hud/target_labels.hpp"

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Hand-made entities, snapshot items and score rows go into the label and targeting functions,
// which match them by slot number, not by position in their lists. An entity gives the place, an
// item the numbers shown, and a score row the name and title. Most tests call one function
// directly; the last queues console commands and runs whole client frames. The fade test measures
// its times from the fixed instant declared here, so it needs no real clock.
const Instant t0 = Instant{} + 1000s;

EntityState record(std::uint8_t slot, Vec3 origin, bool dead = false) {
    EntityState e;
    e.slot = slot;
    e.origin = origin;
    e.dead = dead;
    return e;
}

TEST(Lookat, TurnsToTheNearestLivePlayerTheEarlierOnATie) {
    const Vec3 eye{0, 0, 26};
    // Both players are 100 units away; the first gives yaw 90 and the second would give 0, so the
    // yaw shows which was chosen. Pitch 0 from an eye at 26 to an origin at 18 means the aim point
    // lies 8 above the origin.
    const std::vector<EntityState> tie{record(1, {0, 100, 18}), record(2, {100, 0, 18})};
    const std::optional<ViewAngles> a = look_at_nearest(eye, tie);
    ASSERT_TRUE(a.has_value());
    EXPECT_NEAR(a->yaw, 90, 1e-4f);
    EXPECT_NEAR(a->pitch, 0, 1e-4f);
    // A dead player is skipped even when he is the nearest and nobody else is there.
    EXPECT_FALSE(look_at_nearest(eye, std::vector<EntityState>{record(1, {10, 0, 0}, true)}).has_value());
    const std::optional<ViewAngles> up = look_at_nearest(eye, std::vector<EntityState>{record(1, {0, 0, 300})});
    ASSERT_TRUE(up.has_value());
    // Looking up is negative pitch. The yaw is not checked, since straight up has no meaningful
    // one.
    EXPECT_NEAR(up->pitch, -90, 1e-4f);
}

TEST(Labels, ModesRoundHalfAwayFromZero) {
    struct Case {
        float number;
        bool crosshair, head;
    };
    // 1 selects the crosshair label, 2 the head labels and 3 both; 2.5 rounds to 3 and 0.4 to 0.
    // Huge values and NaN must be turned away before a conversion to an integer, which would be
    // undefined for them.
    for (const Case c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}, Case{2.5f, true, true},
                         Case{0.4f, false, false}, Case{4, false, false}, Case{-1, false, false},
                         Case{1e20f, false, false}, Case{std::nanf(""), false, false}}) {
        const LabelMode mode = label_mode(c.number);
        EXPECT_EQ(mode.crosshair, c.crosshair) << c.number;
        EXPECT_EQ(mode.head, c.head) << c.number;
    }
}

ScoreRow row(std::uint8_t slot, std::string name, std::optional<std::uint8_t> tier) {
    ScoreRow r;
    r.slot = slot;
    r.name = std::move(name);
    // Without a tier the rating stays unset, which is a different case from a rating with tier 0.
    if (tier) r.rating = Rating{2100, *tier, false};
    return r;
}

TEST(Labels, NamesCarryTheirTitleAndItsColour) {
    // Slots start at 1 while the vector starts at 0, so a lookup by index would return the wrong
    // player.
    const std::vector<ScoreRow> rows{row(1, "ann", 1), row(2, "bob", 4), row(3, "cy", 0), row(4, "di", std::nullopt),
                                     row(5, "ed", 3), row(6, "fi", 2)};
    const auto check = [&](std::uint8_t client, std::string_view text,
                           std::optional<std::array<std::uint8_t, 3>> colour) {
        const std::optional<TitledName> name = name_with_title(rows, client);
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(name->text, text);
        EXPECT_EQ(name->colour, colour);
    };
    check(1, "cm ann", std::array<std::uint8_t, 3>{79, 209, 165});
    check(6, "m fi", std::array<std::uint8_t, 3>{90, 169, 255});
    check(5, "im ed", std::array<std::uint8_t, 3>{180, 140, 255});
    check(2, "gm bob", std::array<std::uint8_t, 3>{242, 193, 78});
    // Tier 0 and a missing rating look alike: the bare name, with no colour.
    check(3, "cy", std::nullopt);
    check(4, "di", std::nullopt);
    EXPECT_FALSE(name_with_title(rows, 9).has_value());
}

TEST(Labels, PartsAndTheirTexts) {
    const std::vector<ScoreRow> rows{row(1, "ann", std::nullopt)};
    const SnapshotItem hurt{1, -20, std::nullopt};
    // The flags choose name, health and percentage in that order. Health of -20 is shown as 0, and
    // a missing percentage becomes a dash.
    EXPECT_EQ(label_text({true, true, true}, rows, hurt)->text, "ann\n0 hp  -%");
    EXPECT_EQ(label_text({false, true, false}, rows, hurt)->text, "0 hp");
    EXPECT_EQ(label_text({false, false, true}, rows, SnapshotItem{1, 50, 42})->text, "42%");
    // With no part chosen there is no label at all, rather than one with empty text.
    EXPECT_FALSE(label_text({false, false, false}, rows, hurt).has_value());
    EXPECT_FALSE(label_text({true, false, false}, {}, hurt).has_value()) << "no score row: no name line";
}

TEST(CrosshairTarget, NeedsAnItemAndTheRangeButNoClearSight) {
    const Vec3 camera{0, 0, 26};
    const Vec3 forward{1, 0, 0};
    const std::vector<EntityState> drawn{record(1, {100, 0, 0}), record(2, {200, 0, 0})};
    const std::vector<SnapshotItem> both{{1, 100, 10}, {2, 100, 20}};
    // The result is an index into drawn, not a slot: 0 here stands for the player in slot 1.
    EXPECT_EQ(crosshair_target(camera, forward, 1000, drawn, both), 0u);
    const std::vector<SnapshotItem> second_only{{2, 100, 20}};
    // The nearer player without an item is passed over and does not block the one behind him on
    // the same ray.
    EXPECT_EQ(crosshair_target(camera, forward, 1000, drawn, second_only), 1u) << "no item: not a target";
    EXPECT_FALSE(crosshair_target(camera, forward, 80, drawn, both).has_value()) << "beyond the range";
    EXPECT_FALSE(crosshair_target(camera, forward, 1000, drawn, {}).has_value());
}

TEST(CrosshairTarget, TheLabelStaysFullFor0Point8SecondsAndIsGoneAt1) {
    TargetLabels labels;
    labels.crosshair = TargetLabel{"ann", {}, std::nullopt, 1};
    labels.refreshed = t0;
    EXPECT_EQ(kept_crosshair_label(labels, t0 + 800ms)->alpha, 1.0f);
    // The fade is linear over the last 200 ms: (1000 - 900) / 200 = 0.5.
    EXPECT_NEAR(kept_crosshair_label(labels, t0 + 900ms)->alpha, 0.5f, 1e-5f);
    EXPECT_FALSE(kept_crosshair_label(labels, t0 + 1s).has_value());
    // The expired call also removes the stored label, so the function changes its argument and the
    // times above have to be asked in rising order.
    EXPECT_FALSE(labels.crosshair.has_value());
}

// Looking down +x from the origin: (x, y, z) -> clip (-y, z, ., x).
const Matrix4 looking_along_x{0, 0, 0, 1, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};

TEST(HeadLabels, AboveLivePlayersWithItemsInFrontOfTheCamera) {
    // Slot 4 stands exactly where slot 1 does but has no item, so its missing label can't be due
    // to its position.
    const std::vector<EntityState> drawn{record(1, {100, 0, 0}), record(2, {-100, 0, 0}), record(3, {50, 0, 0}, true),
                                         record(4, {100, 0, 0})};
    const std::vector<SnapshotItem> items{{1, 100, 10}, {2, 100, 20}, {3, 100, 20}};
    const std::vector<ScoreRow> rows{row(1, "ann", 4)};
    const std::vector<TargetLabel> labels =
        head_labels({true, false, false}, drawn, items, rows, looking_along_x, 200, 100, 2);
    ASSERT_EQ(labels.size(), 1u) << "behind, dead, no item: none";
    EXPECT_EQ(labels[0].text, "gm ann");
    EXPECT_EQ(labels[0].colour, (std::array<std::uint8_t, 3>{242, 193, 78}));
    // Clip x is 0, the middle of the 200 pixel width; pixel 100 divided by the scale of 2 gives
    // 50.
    EXPECT_FLOAT_EQ(labels[0].position[0], 50);
    // The label's anchor is 62 above the origin and 100 ahead, so y is 62 / 100 in normalized
    // coordinates. That gives (0.5 - 0.31) * 100 / 2 = 9.5, with y counted downwards.
    EXPECT_FLOAT_EQ(labels[0].position[1], (0.5f - 0.5f * 62 / 100) * 100 / 2);
}

TEST(LookatFrames, OfflineAloneThePlayerIsToldNoOneIsThereElseTheViewTurns) {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    app->commands.push_back(GameCommand{"lookat", {}});
    const GameCommandHandlers none;
    ASSERT_TRUE(run_frame(*app, none).has_value());
    ASSERT_TRUE(run_frame(*app, none).has_value());
    const std::vector<std::string> lines = testing::console_lines(*app);
    // Two frames ran after the command, so a count of 1 also shows that the message isn't repeated
    // while nobody is there.
    EXPECT_EQ(std::ranges::count(lines, "no one to look at"), 1);

    // With a player beside him the next frame's HUD step turns the view.
    if (app->game->players.size() < 2) app->game->players.resize(2);
    // The offset of 18 up puts the aim point level with the eye, as in the first Lookat test, and
    // 100 along +y gives yaw 90.
    app->game->players[1].emplace().move.origin = app->local_view.origin + Vec3{0, 100, 18};
    ASSERT_TRUE(run_frame(*app, none).has_value());
    app->commands.push_back(GameCommand{"lookat", {}});
    ASSERT_TRUE(run_frame(*app, none).has_value());
    ASSERT_TRUE(run_frame(*app, none).has_value());
    EXPECT_NEAR(app->view_yaw, 90, 0.01f);
    EXPECT_NEAR(app->view_pitch, 0, 0.01f);
    // The count is still the one from the first command: the second found a player and printed
    // nothing.
    EXPECT_EQ(std::ranges::count(testing::console_lines(*app), "no one to look at"), 1);
}

}  // namespace
}  // namespace varlo
