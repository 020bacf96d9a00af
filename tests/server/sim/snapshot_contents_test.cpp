/*
 * Checks what a snapshot says about players: the entity state built from a player, the accuracy
 * and slot values, and the header describing the viewer. The entity tests set fields on a bare
 * Player and compare the converted result. The header tests go through header_of, which reads the
 * game state afresh at each call, so a test can change the state and ask again. Accuracies and
 * slots are both optional bytes here, and an empty one means that there is nothing to show.
 */
#include "server/sim/snapshot_contents.hpp"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"

namespace varlo {
namespace {

using Percent = std::optional<std::uint8_t>;

TEST(EntityStateOfAPlayer, CarriesMovementViewAndCounters) {
    Player player;
    player.move.origin = {1, 2, 3};
    player.move.velocity = {-4, 5, -6};
    player.move.crouched = true;
    player.move.on_ground = true;
    player.last_cmd.yaw = 91.5f;
    player.last_cmd.pitch = -12.25f;
    // Only the sign of the movement keys is carried: 127 becomes 1 and -3 becomes -1.
    player.last_cmd.forward = 127;
    player.last_cmd.side = -3;
    player.lag_us = 31000;
    player.knife_attacks = 255;
    player.last_knife_stab = true;
    // The entity says only that the player is in a fight, not against which slot.
    player.fight = 4;

    const EntityState entity = entity_state(7, player);
    // The whole struct is compared, so any field not named here has to hold its default.
    EXPECT_EQ(entity, (EntityState{.slot = 7,
                                   .origin = {1, 2, 3},
                                   .velocity = {-4, 5, -6},
                                   .yaw = 91.5f,
                                   .pitch = -12.25f,
                                   .crouched = true,
                                   .on_ground = true,
                                   .firing = false,
                                   .in_fight = true,
                                   .dead = false,
                                   .move_forward = 1,
                                   .move_side = -1,
                                   .knife = false,
                                   .weapon_state = 0,
                                   .last_knife_stab = true,
                                   .knife_attacks = 255,
                                   .lag_us = 31000}));

    player.last_cmd.forward = 0;
    player.last_cmd.side = 1;
    // The dead flag follows from a death time being set; the health is not touched here.
    player.death_time = GameTime{.seconds = 3};
    const EntityState dead = entity_state(7, player);
    EXPECT_EQ(dead.move_forward, 0);
    EXPECT_EQ(dead.move_side, 1);
    EXPECT_TRUE(dead.dead);
}

struct WeaponCase {
    const char* what;
    std::uint8_t weapon;
    bool dropping;
    float weapon_timer;
    bool attack;
    bool dead;
    // The result is 1 while the weapon is put away, 2 while it is raised and 0 otherwise. Putting
    // away wins over a running timer, as the row with dropping and a timer of 80 shows.
    std::uint8_t weapon_state;
    // Needs the lightning gun out, attack held, a living player, no weapon being put away and a
    // timer at or below zero.
    bool firing;
};

TEST(EntityStateOfAPlayer, WeaponPhaseAndBeam) {
    const WeaponCase cases[] = {
        {"lightning gun ready, attack held", 0, false, 0, true, false, 0, true},
        {"timer below zero still fires", 0, false, -3, true, false, 0, true},
        {"attack not held", 0, false, 0, false, false, 0, false},
        {"raising the gun", 0, false, 120, true, false, 2, false},
        {"putting it away", 0, true, 0, true, false, 1, false},
        {"putting away with the timer running", 0, true, 80, true, false, 1, false},
        {"dead", 0, false, 0, true, true, 0, false},
        {"knife out", 1, false, 0, true, false, 0, false},
        {"knife raising", 1, false, 10, false, false, 2, false},
    };
    for (const WeaponCase& c : cases) {
        Player player;
        player.move.weapon = c.weapon;
        player.move.dropping = c.dropping;
        player.move.weapon_timer = c.weapon_timer;
        player.last_cmd.attack = c.attack;
        // A death at time zero still counts: what matters is that the optional holds a value, not
        // which one.
        if (c.dead) player.death_time = GameTime{};
        const EntityState entity = entity_state(0, player);
        EXPECT_EQ(entity.weapon_state, c.weapon_state) << c.what;
        EXPECT_EQ(entity.firing, c.firing) << c.what;
        EXPECT_EQ(entity.knife, c.weapon == 1) << c.what;
    }
}

TEST(ShotAccuracy, IsHitsPerShotRoundedDownAndNoneWithoutShots) {
    // No shots gives no accuracy at all, which a viewer can tell apart from 0 %.
    EXPECT_EQ(shot_accuracy({.shots = 0, .hits = 0}), Percent{});
    EXPECT_EQ(shot_accuracy({.shots = 3, .hits = 2}), Percent{66});
    // More hits than shots would come to 128 %, so the result is capped at 100.
    EXPECT_EQ(shot_accuracy({.shots = 7, .hits = 9}), Percent{100});
    // Hits times 100 is about 4 * 10^11 here and would overflow 32 bits.
    EXPECT_EQ(shot_accuracy({.shots = 4'000'000'000u, .hits = 3'999'999'999u}), Percent{99});
}

TEST(SnapshotSlot, TwoHundredFiftyFiveAndAboveCannotBeCoded) {
    EXPECT_EQ(snapshot_slot(std::nullopt), Percent{});
    EXPECT_EQ(snapshot_slot(0), Percent{0});
    EXPECT_EQ(snapshot_slot(254), Percent{254});
    EXPECT_EQ(snapshot_slot(255), Percent{});
    // Cutting 1000 down to a byte would name slot 232, a wrong player, so it has to become empty
    // instead.
    EXPECT_EQ(snapshot_slot(1000), Percent{});
}

class ViewerHeader : public ::testing::Test {
protected:
    // Returns a copy filled from a default Snapshot, so later changes to the game do not reach a
    // header already taken.
    Snapshot header_of(std::uint64_t slot) {
        Snapshot snapshot;
        fill_viewer_header(snapshot, game.state, game.at(slot));
        return snapshot;
    }
    GameFixture game;
};

TEST_F(ViewerHeader, AFreshPlayer) {
    game.put_player(0);
    const Snapshot snapshot = header_of(0);
    EXPECT_EQ(snapshot.health, 100);
    EXPECT_EQ(snapshot.hits, 0);
    EXPECT_EQ(snapshot.opponent, Percent{});
    EXPECT_EQ(snapshot.damage_dealt, 0u);
    EXPECT_EQ(snapshot.last_hit, Percent{});
    EXPECT_EQ(snapshot.knife_attacks, 0);
    EXPECT_EQ(snapshot.lg_accuracy, Percent{});
    EXPECT_EQ(snapshot.fight_accuracy, Percent{});
    EXPECT_EQ(snapshot.opponent_accuracy, Percent{});
    EXPECT_EQ(snapshot.fights_ended, 0);
    // A player who has not finished a fight shows 2, not 0.
    EXPECT_EQ(snapshot.fight_result, 2);
    EXPECT_FALSE(snapshot.fight_ranked);
}

TEST_F(ViewerHeader, HealthIsClampedAndTheHitCountWraps) {
    // Health stops at the ends of its 16-bit field, and a negative value is kept, unlike in a
    // snapshot_item, where it becomes 0. Hits keep their low 16 bits, read as signed: 0x12345
    // gives 0x2345, 0xFFFF gives -1 and 0x18000 gives -32768.
    const struct {
        std::int32_t health;
        std::uint32_t hits;
        std::int16_t shown_health;
        std::int16_t shown_hits;
    } cases[] = {
        {-20, 5, -20, 5},
        {40000, 0x12345, 32767, 0x2345},
        {-40000, 0xFFFF, -32768, -1},
        {0, 0x18000, 0, -32768},
    };
    for (const auto& c : cases) {
        game.put_player(0, c.health).hits = c.hits;
        const Snapshot snapshot = header_of(0);
        EXPECT_EQ(snapshot.health, c.shown_health) << c.health;
        EXPECT_EQ(snapshot.hits, c.shown_hits) << c.hits;
    }
}

TEST_F(ViewerHeader, InAFightTheCountsSinceItBegan) {
    game.put_player(2);
    game.put_player(5);
    // Both references are taken after both players are in, since adding one may move the others.
    Player& a = game.at(2);
    Player& b = game.at(5);
    a.fight = 5;
    a.fight_ranked = true;
    a.lg_shots = 30;
    a.lg_hits = 12;
    a.fight_base = {.shots = 10, .hits = 2};  // 10 of 20: 50 %
    // These would give 100 % and 25 %, so a header that used the last fight during a running one
    // would be caught.
    a.last_fight_stats = {.shots = 4, .hits = 4};
    a.last_fight_opponent_stats = {.shots = 4, .hits = 1};
    a.damage_dealt = 1234567;
    a.last_hit = 5;
    a.knife_attacks = 9;
    a.fights_ended = 3;
    a.last_fight_result = 1;
    // One hit in three gives the 33 % of lg_accuracy, which comes from this history and not from
    // the totals, where 12 of 30 would be 40 %.
    for (bool hit : {true, false, false}) push_hit_history(a, hit);
    b.fight = 2;
    b.lg_shots = 7;
    b.lg_hits = 3;
    b.fight_base = {.shots = 4, .hits = 2};  // 1 of 3: 33 %

    Snapshot snapshot = header_of(2);
    EXPECT_EQ(snapshot.opponent, Percent{5});
    EXPECT_EQ(snapshot.damage_dealt, 1234567u);
    EXPECT_EQ(snapshot.last_hit, Percent{5});
    EXPECT_EQ(snapshot.knife_attacks, 9);
    EXPECT_EQ(snapshot.lg_accuracy, Percent{33});
    EXPECT_EQ(snapshot.fight_accuracy, Percent{50});
    EXPECT_EQ(snapshot.opponent_accuracy, Percent{33});
    EXPECT_EQ(snapshot.fights_ended, 3);
    EXPECT_EQ(snapshot.fight_result, 1);
    EXPECT_TRUE(snapshot.fight_ranked);

    // An opponent that is no longer in a fight shows its last fight; one
    // whose slot emptied shows nothing.
    game.at(5).fight.reset();
    game.at(5).last_fight_stats = {.shots = 8, .hits = 6};
    EXPECT_EQ(header_of(2).opponent_accuracy, Percent{75});
    game.state.players[5].reset();
    // The figures stored with the viewer's last fight, 1 of 4, do not stand in for the opponent
    // who left.
    EXPECT_EQ(header_of(2).opponent_accuracy, Percent{});

    // The counters wrap: a fight that began just before they did.
    game.at(2).fight_base = {.shots = 0xFFFF'FFFEu, .hits = 0xFFFF'FFFFu};
    game.at(2).lg_shots = 2;
    game.at(2).lg_hits = 1;  // 2 of 4
    // Unsigned subtraction gives the right counts across the wrap: 2 - 0xFFFFFFFE is 4 shots and 1
    // - 0xFFFFFFFF is 2 hits.
    EXPECT_EQ(header_of(2).fight_accuracy, Percent{50});
}

TEST_F(ViewerHeader, OutOfAFightTheLastFightsCounts) {
    // The former opponent's own last fight would read 100 %. It must not appear, because out of a
    // fight the opponent's figure comes from the viewer's stored copy.
    game.put_player(1).last_fight_stats = {.shots = 10, .hits = 10};
    Player& a = game.put_player(0);
    a.fight_ranked = true;  // left over from the last fight: not shown
    a.lg_shots = 50;
    a.lg_hits = 50;
    // The counts since this base, 49 of 49, would give 100 %; the last fight's 3 of 10 is shown
    // instead.
    a.fight_base = {.shots = 1, .hits = 1};
    a.last_fight_stats = {.shots = 10, .hits = 3};
    a.last_fight_opponent_stats = {.shots = 0, .hits = 0};
    a.last_opponent = 1;

    Snapshot snapshot = header_of(0);
    EXPECT_EQ(snapshot.opponent, Percent{});
    EXPECT_EQ(snapshot.fight_accuracy, Percent{30});
    EXPECT_EQ(snapshot.opponent_accuracy, Percent{});
    EXPECT_FALSE(snapshot.fight_ranked);

    game.at(0).last_fight_opponent_stats = {.shots = 9, .hits = 2};
    // 2 of 9 is 22.2 %, rounded down.
    EXPECT_EQ(header_of(0).opponent_accuracy, Percent{22});
}

}  // namespace
}  // namespace varlo
