/*
 * Runs hits, fight endings and kills through the game rules and checks what they leave on the
 * players and in the event list. The first part is a table: each row sets up an attacker, a victim
 * and a bystander, sends one hit through apply_damage and compares the outcome. Later tests mainly
 * start from a fight that FightFixture opens with real hits, so end_fight and kill_player work on
 * counters that apply_damage has set. Event order matters: a fight's end comes before the frag,
 * and a mutual kill at one game time rewrites the earlier result.
 */
#include "server/sim/damage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"
#include "server/sim/fights.hpp"

namespace varlo {
namespace {

// The hit test fills slots 0 to 2. Slot 3 gets no player, so the test widens the list by hand to
// make it an existing but empty slot.
constexpr std::uint64_t attacker_slot = 0;
constexpr std::uint64_t victim_slot = 1;
constexpr std::uint64_t bystander_slot = 2;
constexpr std::uint64_t empty_slot = 3;

// One side of a hit as it stands before the hit.
struct Side {
    std::int32_t health = 100;
    bool godmode = false;
    bool competitive = false;
    std::optional<std::uint64_t> steam_id = std::nullopt;
    std::uint32_t lg_shots = 0;
    std::uint32_t lg_hits = 0;
    // Independent of health: the row with a dead victim keeps health 50, so a rule that looked at
    // health alone would let the hit through.
    bool dead = false;
    bool fighting_bystander = false;
};

// The defaults describe one lightning gun hit for 8 between two players with 100 health and no
// fight: victim at 92, attacker credited with one hit and 8 damage. A row therefore names just its
// differences. Designated initializers must follow declaration order, so moving a field here can
// stop rows from compiling.
struct DamageCase {
    const char* name;
    std::vector<std::pair<std::string_view, std::string_view>> cvars = {};
    bool practice = false;
    Side attacker = {};
    Side victim = {};
    std::uint64_t attacker_at = attacker_slot;
    std::uint64_t victim_at = victim_slot;
    std::int32_t damage = 8;
    bool knife = false;

    // After the hit (the attacker's fields are read only when its slot holds
    // a player).
    std::int32_t victim_health = 92;
    // Can rise through g_vampiric, which gives the attacker that share of the damage, rounded half
    // away from zero: 0.5 of 3 is 1.5 and heals 2, taking 50 to 52, while 0.1 of 4 is 0.4 and
    // heals 0. The gain stops at 100 but does not pull 120 down.
    std::int32_t attacker_health = 100;
    std::uint32_t hits = 1;
    // An increase, added to the lg_hits the attacker started with; hits and damage_dealt are
    // totals because they start at 0.
    std::uint32_t lg_hits = 1;
    std::uint32_t damage_dealt = 8;
    std::optional<std::uint64_t> last_hit = victim_slot;
    std::optional<std::uint64_t> attacker_fight = std::nullopt;
    std::optional<std::uint64_t> victim_fight = std::nullopt;
    // Outlives the fight: the row whose first hit is lethal still expects 8 here, though the
    // attacker is no longer in a fight.
    std::uint32_t fight_damage = 0;
    bool fight_ranked = false;
    // The counters from which the fight's own statistics are later measured. A lightning hit's
    // shot is already counted when the hit is applied, so the base is set one lower to include it:
    // 5 shots give base 4. A knife hit fires no such shot and leaves 5.
    ShotCounts attacker_base = {};
    ShotCounts victim_base = {};
    bool victim_dead = false;
    std::vector<GameEvent> events = {};
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of the struct's bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

Side with_health(std::int32_t health) { return Side{.health = health}; }

Side signed_in(std::uint64_t id) { return Side{.competitive = true, .steam_id = id}; }

// Builds a row in which the default hit of 8 opens a fight, leaving the ranked mark as the
// expected value that varies. A fight is ranked when both sides are competitive and signed in with
// different ids, sv_ranked is not 0 and practice mode is off.
DamageCase ranked_case(const char* name, Side attacker, Side victim, bool ranked,
                       std::string_view sv_ranked = "1", bool practice = false) {
    // The attacker starts at lg_shots 0, so the base one below it wraps to UINT32_MAX. Unsigned
    // subtraction undoes the wrap later: 0 - UINT32_MAX is 1, the opening shot.
    return DamageCase{.name = name,
                      .cvars = {{"g_fightlock", "1"}, {"sv_ranked", sv_ranked}},
                      .practice = practice,
                      .attacker = attacker,
                      .victim = victim,
                      .attacker_fight = victim_slot,
                      .victim_fight = attacker_slot,
                      .fight_damage = 8,
                      .fight_ranked = ranked,
                      .attacker_base = {UINT32_MAX, 0}};
}

// Godmode stops damage and healing but not the hit counters; a dead victim or an empty victim slot
// stops those as well. With g_fightlock on, a side that already fights someone else keeps that
// fight, and the hit still does its damage without opening a new one. A hit from an empty slot can
// kill, and its frag event still names that slot.
const DamageCase damage_cases[] = {
    {.name = "plain_hit_without_fight_lock"},
    {.name = "vampiric_heal_stops_at_max_health",
     .cvars = {{"g_vampiric", "1"}},
     .attacker = with_health(99),
     .damage = 3,
     .victim_health = 97,
     .attacker_health = 100,
     .damage_dealt = 3},
    {.name = "vampiric_heal_never_lowers_health_above_max",
     .cvars = {{"g_vampiric", "1"}},
     .attacker = with_health(120),
     .damage = 3,
     .victim_health = 97,
     .attacker_health = 120,
     .damage_dealt = 3},
    {.name = "vampiric_half_rounds_away_from_zero",
     .cvars = {{"g_vampiric", "0.5"}},
     .attacker = with_health(50),
     .damage = 3,
     .victim_health = 97,
     .attacker_health = 52,
     .damage_dealt = 3},
    {.name = "vampiric_share_below_half_heals_nothing",
     .cvars = {{"g_vampiric", "0.1"}},
     .attacker = with_health(50),
     .damage = 4,
     .victim_health = 96,
     .attacker_health = 50,
     .damage_dealt = 4},
    {.name = "godmode_victim_loses_nothing_but_the_hit_counts",
     .cvars = {{"g_vampiric", "1"}},
     .attacker = with_health(50),
     .victim = Side{.godmode = true},
     .victim_health = 100,
     .attacker_health = 50,
     .damage_dealt = 0},
    {.name = "knife_hit_is_no_lightning_gun_hit",
     .damage = 40,
     .knife = true,
     .victim_health = 60,
     .lg_hits = 0,
     .damage_dealt = 40},
    {.name = "lethal_hit_kills",
     .victim = with_health(3),
     .damage = 3,
     .victim_health = 0,
     .damage_dealt = 3,
     .victim_dead = true,
     .events = {Frag{.killer = attacker_slot, .victim = victim_slot, .knife = false, .telefrag = false}}},
    {.name = "knife_kill_is_marked",
     .victim = with_health(10),
     .damage = 40,
     .knife = true,
     .victim_health = -30,
     .lg_hits = 0,
     .damage_dealt = 40,
     .victim_dead = true,
     .events = {Frag{.killer = attacker_slot, .victim = victim_slot, .knife = true, .telefrag = false}}},
    {.name = "first_lightning_hit_opens_a_fight_counting_its_shot",
     .cvars = {{"g_fightlock", "1"}},
     .attacker = Side{.lg_shots = 5, .lg_hits = 2},
     .victim = Side{.lg_shots = 7, .lg_hits = 3},
     .attacker_fight = victim_slot,
     .victim_fight = attacker_slot,
     .fight_damage = 8,
     .attacker_base = {4, 2},
     .victim_base = {7, 3}},
    {.name = "first_knife_hit_opens_a_fight",
     .cvars = {{"g_fightlock", "1"}},
     .attacker = Side{.lg_shots = 5, .lg_hits = 2},
     .damage = 40,
     .knife = true,
     .victim_health = 60,
     .lg_hits = 0,
     .damage_dealt = 40,
     .attacker_fight = victim_slot,
     .victim_fight = attacker_slot,
     .fight_damage = 40,
     .attacker_base = {5, 2}},
    {.name = "attacker_fighting_someone_else_opens_no_fight",
     .cvars = {{"g_fightlock", "1"}},
     .attacker = Side{.fighting_bystander = true},
     .attacker_fight = bystander_slot},
    {.name = "victim_fighting_someone_else_opens_no_fight",
     .cvars = {{"g_fightlock", "1"}},
     .victim = Side{.fighting_bystander = true},
     .victim_fight = bystander_slot},
    {.name = "lethal_first_hit_opens_and_ends_the_fight",
     .cvars = {{"g_fightlock", "1"}},
     .victim = with_health(8),
     .victim_health = 0,
     .fight_damage = 8,
     .attacker_base = {UINT32_MAX, 0},
     .victim_dead = true,
     .events = {FightResult{.a = victim_slot,
                            .b = attacker_slot,
                            .damage_a = 0,
                            .damage_b = 8,
                            .ranked = false,
                            .result = 1},
                Frag{.killer = attacker_slot, .victim = victim_slot, .knife = false, .telefrag = false}}},
    ranked_case("two_competitive_signed_in_players_fight_ranked", signed_in(11), signed_in(22), true),
    ranked_case("sv_ranked_0_is_unranked", signed_in(11), signed_in(22), false, "0"),
    ranked_case("sv_ranked_nan_counts_as_on", signed_in(11), signed_in(22), true, "nan"),
    ranked_case("practice_mode_is_unranked", signed_in(11), signed_in(22), false, "1", true),
    ranked_case("same_steam_id_is_unranked", signed_in(11), signed_in(11), false),
    ranked_case("not_competitive_is_unranked", Side{.steam_id = 11}, signed_in(22), false),
    ranked_case("not_signed_in_is_unranked", signed_in(11), Side{.competitive = true}, false),
    {.name = "dead_victim_takes_nothing",
     .cvars = {{"g_fightlock", "1"}},
     .victim = Side{.health = 50, .dead = true},
     .victim_health = 50,
     .hits = 0,
     .lg_hits = 0,
     .damage_dealt = 0,
     .last_hit = std::nullopt,
     .victim_dead = true},
    {.name = "empty_victim_slot_does_nothing",
     .victim_at = empty_slot,
     .victim_health = 100,
     .hits = 0,
     .lg_hits = 0,
     .damage_dealt = 0,
     .last_hit = std::nullopt},
    {.name = "hit_from_an_empty_slot_opens_no_fight_and_credits_nobody",
     .cvars = {{"g_fightlock", "1"}},
     .victim = with_health(8),
     .attacker_at = empty_slot,
     .victim_health = 0,
     .victim_dead = true,
     .events = {Frag{.killer = empty_slot, .victim = victim_slot, .knife = false, .telefrag = false}}},
};

class Damage : public testing::TestWithParam<DamageCase> {};

// Can write to the bystander as well, so the bystander's slot must be filled before a side that
// fights it is placed.
void place(GameFixture& game, std::uint64_t slot, const Side& side) {
    Player& p = game.put_player(slot, side.health);
    p.godmode = side.godmode;
    p.competitive = side.competitive;
    p.steam_id = side.steam_id;
    p.lg_shots = side.lg_shots;
    p.lg_hits = side.lg_hits;
    // The test expects move.locked to agree with being dead, so a player placed as dead needs both
    // the death time and the lock.
    if (side.dead) {
        p.death_time = GameTime{.seconds = 1, .nanoseconds = 0};
        p.move.locked = true;
    }
    if (side.fighting_bystander) {
        p.fight = bystander_slot;
        game.at(bystander_slot).fight = slot;
    }
}

TEST_P(Damage, Hit) {
    const DamageCase& c = GetParam();
    GameFixture game;
    game.state.clock = {.seconds = 10, .nanoseconds = 500};
    if (c.practice) game.state.preset = practice_mode;
    for (const auto& [name, value] : c.cvars) game.set(name, value);
    game.put_player(bystander_slot);
    place(game, attacker_slot, c.attacker);
    place(game, victim_slot, c.victim);
    // Filling slots up to 2 leaves a list of three, and slot 3 would lie past its end. The resize
    // makes it a real but empty entry, before references into the list are taken.
    if (c.attacker_at == empty_slot || c.victim_at == empty_slot) game.state.players.resize(empty_slot + 1);

    apply_damage(game.state, c.attacker_at, c.victim_at, c.damage, c.knife, game.console);

    // Both real players are read even when the hit named the empty slot; those rows then show that
    // the hit did not land on someone else.
    const Player& victim = game.at(victim_slot);
    const Player& attacker = game.at(attacker_slot);
    EXPECT_EQ(victim.health, c.victim_health);
    EXPECT_EQ(victim.fight, c.victim_fight);
    EXPECT_EQ(victim.in_fight() ? victim.fight_base : ShotCounts{}, c.victim_base);
    EXPECT_EQ(!victim.alive(), c.victim_dead);
    EXPECT_EQ(victim.move.locked, c.victim_dead);
    // A victim who was dead before the hit must not die twice, so deaths, frags and the death time
    // are expected to change just for a hit that kills a living one.
    EXPECT_EQ(victim.deaths, c.victim_dead && !c.victim.dead ? 1u : 0u);
    EXPECT_EQ(victim.hits, 0u);
    EXPECT_EQ(victim.fight_damage, 0u);
    if (c.victim_dead && !c.victim.dead) {
        EXPECT_EQ(victim.death_time, game.state.clock);
    }
    if (c.attacker_at == attacker_slot) {
        EXPECT_EQ(attacker.health, c.attacker_health);
        EXPECT_EQ(attacker.hits, c.hits);
        EXPECT_EQ(attacker.lg_hits, c.attacker.lg_hits + c.lg_hits);
        EXPECT_EQ(attacker.damage_dealt, c.damage_dealt);
        EXPECT_EQ(attacker.last_hit, c.last_hit);
        EXPECT_EQ(attacker.fight, c.attacker_fight);
        EXPECT_EQ(attacker.fight_damage, c.fight_damage);
        EXPECT_EQ(attacker.fight_ranked, c.fight_ranked);
        // The bases matter while this fight runs. After a lethal hit, or when the attacker fights
        // the bystander, there is no opening to check.
        if (c.attacker_fight == victim_slot) {
            EXPECT_EQ(attacker.fight_base, c.attacker_base);
            EXPECT_EQ(victim.fight_ranked, c.fight_ranked);
        }
        EXPECT_EQ(attacker.frags, c.victim_dead && !c.victim.dead ? 1u : 0u);
    } else {
        EXPECT_EQ(attacker.hits, 0u);
        EXPECT_FALSE(attacker.in_fight());
    }
    EXPECT_EQ(game.at(bystander_slot).hits, 0u);
    EXPECT_EQ(game.state.events, c.events);
}

// Row names become part of the test id, where GoogleTest accepts letters, digits and underscores
// and needs each one to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, Damage, testing::ValuesIn(damage_cases),
                         [](const testing::TestParamInfo<DamageCase>& item) { return std::string(item.param.name); });

// Two players in a running fight on a game at some clock.
struct FightFixture : GameFixture {
    static constexpr std::uint64_t a = 0;
    static constexpr std::uint64_t b = 1;

    // Plays the fight out in counters. The opening hit sets the bases to 9 shots and 4 hits for a,
    // 20 and 5 for b, then makes a's hits 5. The increments and b's answering hit bring a to 16
    // and 7 and b to 29 and 10. The differences are the fight stats the tests expect: 7 shots and
    // 3 hits for a, 9 and 5 for b.
    FightFixture() {
        state.clock = {.seconds = 42, .nanoseconds = 250'000'000};
        set("g_fightlock", "1");
        put_player(a);
        put_player(b);
        Player& pa = at(a);
        Player& pb = at(b);
        pa.steam_id = 111;
        pa.lg_shots = 10;
        pa.lg_hits = 4;
        pb.lg_shots = 20;
        pb.lg_hits = 5;
        apply_damage(state, a, b, 3, false, console);  // a's 10th shot opens the fight
        pa.lg_shots += 6;
        pa.lg_hits += 2;
        pb.lg_shots += 9;
        pb.lg_hits += 4;
        apply_damage(state, b, a, 5, false, console);
        // Set by hand on a alone, as these two players do not meet the conditions for a ranked
        // fight. Ending the fight through a then reports it as ranked.
        pa.fight_ranked = true;
    }
};

struct EndFightCase {
    const char* name;
    // The outcome as seen by the side passed to end_fight. For 1 the two sides differ: that side
    // records 1 and the opponent 0. The codes 0, 2 and 3 are recorded alike on both.
    std::uint8_t code;
    std::uint8_t a_result;
    std::uint8_t b_result;
};

void PrintTo(const EndFightCase& c, std::ostream* out) { *out << c.name; }

class EndFight : public testing::TestWithParam<EndFightCase> {};

TEST_P(EndFight, RecordsTheResultAndTheFightStatsOfBothSides) {
    const EndFightCase& c = GetParam();
    FightFixture game;
    end_fight(game.state, FightFixture::a, c.code);

    // Side a of the event is the side that was passed in, and damage_a is what that side dealt: 3
    // from the opening hit, against 5 from the answer.
    EXPECT_EQ(game.state.events, (std::vector<GameEvent>{FightResult{.a_steam_id = 111,
                                                                     .b_steam_id = std::nullopt,
                                                                     .a = FightFixture::a,
                                                                     .b = FightFixture::b,
                                                                     .damage_a = 3,
                                                                     .damage_b = 5,
                                                                     .ranked = true,
                                                                     .result = c.code}}));
    const Player& a = game.at(FightFixture::a);
    const Player& b = game.at(FightFixture::b);
    EXPECT_FALSE(a.in_fight());
    EXPECT_FALSE(b.in_fight());
    EXPECT_EQ(a.last_fight_result, c.a_result);
    EXPECT_EQ(b.last_fight_result, c.b_result);
    EXPECT_EQ(a.last_fight_stats, (ShotCounts{7, 3}));
    EXPECT_EQ(b.last_fight_stats, (ShotCounts{9, 5}));
    EXPECT_EQ(a.last_fight_opponent_stats, b.last_fight_stats);
    EXPECT_EQ(b.last_fight_opponent_stats, a.last_fight_stats);
    EXPECT_EQ(a.fights_ended, 1);
    EXPECT_EQ(b.fights_ended, 1);
    EXPECT_EQ(a.fight_end_time, game.state.clock);
    EXPECT_EQ(b.fight_end_time, game.state.clock);
    EXPECT_EQ(a.last_opponent, FightFixture::b);
    EXPECT_EQ(b.last_opponent, FightFixture::a);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndFight,
                         testing::Values(EndFightCase{"lost_means_the_opponent_won", 1, 1, 0},
                                         EndFightCase{"ended_by_the_server_for_both", 2, 2, 2},
                                         EndFightCase{"won_is_won_for_both", 0, 0, 0},
                                         EndFightCase{"draw_for_both", 3, 3, 3}),
                         [](const testing::TestParamInfo<EndFightCase>& item) {
                             return std::string(item.param.name);
                         });

// Covers three ways to have nothing to end: a player without a fight, a slot just past the list
// and the largest possible slot number.
TEST(EndFight, WithoutAFightOrPlayerDoesNothing) {
    FightFixture game;
    game.put_player(2);
    end_fight(game.state, 2, 1);
    end_fight(game.state, 3, 1);
    end_fight(game.state, UINT64_MAX, 1);
    EXPECT_TRUE(game.state.events.empty());
    EXPECT_EQ(game.at(2).fights_ended, 0);
    EXPECT_EQ(game.at(2).last_fight_result, 2);
}

TEST(EndFight, OpponentWhoseSlotEmptiedCountsAsNothing) {
    FightFixture game;
    // Empties the slot without ending the fight, so b still points at a. end_fight must then
    // manage with b's own record: the missing side counts as no id, 0 damage and zero shots, while
    // its slot number is kept.
    game.state.players[FightFixture::a].reset();
    end_fight(game.state, FightFixture::b, 2);
    EXPECT_EQ(game.state.events,
              (std::vector<GameEvent>{FightResult{.a_steam_id = std::nullopt,
                                                  .b_steam_id = std::nullopt,
                                                  .a = FightFixture::b,
                                                  .b = FightFixture::a,
                                                  .damage_a = 5,
                                                  .damage_b = 0,
                                                  .ranked = false,
                                                  .result = 2}}));
    EXPECT_EQ(game.at(FightFixture::b).last_fight_opponent_stats, ShotCounts{});
    EXPECT_EQ(game.at(FightFixture::b).last_opponent, FightFixture::a);
}

TEST(EndFight, CountersWrap) {
    FightFixture game;
    Player& a = game.at(FightFixture::a);
    // One more ended fight takes 255 to 0, so a reader of this counter can detect a change but
    // cannot rely on growth.
    a.fights_ended = 255;
    a.fight_base = {UINT32_MAX, 0};  // opened by a shot fired at lg_shots 0
    a.lg_shots = 0;
    end_fight(game.state, FightFixture::a, 1);
    EXPECT_EQ(a.fights_ended, 0);
    EXPECT_EQ(a.last_fight_stats.shots, 1u);
}

TEST(KillPlayer, InAFightLeavesTheFightResultBeforeTheFrag) {
    FightFixture game;
    game.put_player(2);
    game.at(FightFixture::a).body_gone = true;
    kill_player(game.state, FightFixture::a, 2, false, true);
    ASSERT_EQ(game.state.events.size(), 2u);
    const auto* result = std::get_if<FightResult>(&game.state.events[0]);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->a, FightFixture::a);
    EXPECT_EQ(result->result, 1);
    EXPECT_EQ(game.state.events[1],
              GameEvent(Frag{.killer = 2, .victim = FightFixture::a, .knife = false, .telefrag = true}));
    const Player& victim = game.at(FightFixture::a);
    EXPECT_TRUE(victim.move.locked);
    EXPECT_FALSE(victim.body_gone);
    EXPECT_EQ(victim.death_time, game.state.clock);
    EXPECT_EQ(victim.deaths, 1u);
    EXPECT_EQ(game.at(2).frags, 1u);
    // Winning the fight and earning the frag are separate: b wins because a died, while the frag
    // goes to slot 2, who made the kill.
    EXPECT_EQ(game.at(FightFixture::b).frags, 0u);
    EXPECT_EQ(game.at(FightFixture::b).last_fight_result, 0);
}

TEST(KillPlayer, SelfKillOrEmptyKillerCountsNoFrag) {
    GameFixture game;
    game.put_player(0);
    kill_player(game.state, 0, 0, false, false);
    EXPECT_EQ(game.at(0).deaths, 1u);
    EXPECT_EQ(game.at(0).frags, 0u);
    game.put_player(1);
    // Slot 7 does not exist. The death still counts, and the event keeps 7 as the killer, since no
    // player is needed to report it.
    kill_player(game.state, 1, 7, true, false);
    EXPECT_EQ(game.at(1).deaths, 1u);
    EXPECT_EQ(game.state.events,
              (std::vector<GameEvent>{Frag{.killer = 0, .victim = 0, .knife = false, .telefrag = false},
                                      Frag{.killer = 7, .victim = 1, .knife = true, .telefrag = false}}));
}

TEST(KillPlayer, EmptyVictimSlotLeavesNoEvent) {
    GameFixture game;
    game.put_player(0);
    kill_player(game.state, 4, 0, false, true);
    EXPECT_TRUE(game.state.events.empty());
    EXPECT_EQ(game.at(0).frags, 0u);
}

// a wins against b (b dies), then b's placement telefrags a at the same game
// time: the two killed each other.
TEST(KillPlayer, KilledByTheOpponentJustBeatenAtTheSameTimeIsADraw) {
    FightFixture game;
    game.put_player(2);
    // An older fight result between the two and a newer one of other players
    // must stay as they are.
    game.state.events.insert(game.state.events.begin(),
                             FightResult{.a = FightFixture::b, .b = FightFixture::a, .result = 2});
    // Ends the fight from the loser's side, so the new result has b as its side a and the code 1.
    // The clock is not moved before the second kill, which is what makes the two kills mutual.
    kill_player(game.state, FightFixture::b, FightFixture::a, false, false);
    // Puts a newer fight result after the pair's own, so taking the last one in the list would
    // change the wrong event. The slots here are plain data; slot 5 needs no player.
    game.state.events.emplace_back(FightResult{.a = 2, .b = 5, .result = 2});
    ASSERT_EQ(game.at(FightFixture::a).last_fight_result, 0);

    kill_player(game.state, FightFixture::a, FightFixture::b, false, true);

    EXPECT_EQ(game.at(FightFixture::a).last_fight_result, 3);
    EXPECT_EQ(game.at(FightFixture::b).last_fight_result, 3);
    // In order: old result, the pair's result, first frag, other players' result, second frag. The
    // second kill turns the 1 at index 1 into a 3 and adds no fight result, as the fight was
    // already over.
    ASSERT_EQ(game.state.events.size(), 5u);
    EXPECT_EQ(std::get<FightResult>(game.state.events[0]).result, 2);
    EXPECT_EQ(std::get<FightResult>(game.state.events[1]).a, FightFixture::b);
    EXPECT_EQ(std::get<FightResult>(game.state.events[1]).result, 3);
    EXPECT_EQ(game.state.events[2],
              GameEvent(Frag{.killer = FightFixture::a, .victim = FightFixture::b, .knife = false, .telefrag = false}));
    EXPECT_EQ(std::get<FightResult>(game.state.events[3]).result, 2);
    EXPECT_EQ(game.state.events[4],
              GameEvent(Frag{.killer = FightFixture::b, .victim = FightFixture::a, .knife = false, .telefrag = true}));
}

TEST(KillPlayer, LaterKillByTheBeatenOpponentIsNoDraw) {
    FightFixture game;
    kill_player(game.state, FightFixture::b, FightFixture::a, false, false);
    // One tick at the default rate of 250 per second is enough to make the kills separate. The
    // first result then stands: a has won and b has lost.
    game.state.clock.nanoseconds += 4'000'000;
    kill_player(game.state, FightFixture::a, FightFixture::b, false, true);
    EXPECT_EQ(game.at(FightFixture::a).last_fight_result, 0);
    EXPECT_EQ(game.at(FightFixture::b).last_fight_result, 1);
    EXPECT_EQ(std::get<FightResult>(game.state.events[0]).result, 1);
}

}  // namespace
}  // namespace varlo
