// The sounds made up from the frame's changes: the hit sounds by damage,
// pitch and volume, the beam-hit sound of a counter reset, distance gain,
// the per-player tracker's jumps, pads, landings, footsteps, pain, deaths,
// new clients and fire start, and the hum loops keyed by client number.

#include "varlo/hud/feedback_sounds.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer.hpp"
#include "audio/sound_slots.hpp"
#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// --- the rules -------------------------------------------------------------

TEST(FeedbackSoundRules, HitSoundsByDamagePitchAndVolume) {
    // The first step up comes at exactly 25 damage, and 300 still gives index 3, so a huge hit
    // can't ask for a sound beyond the last one.
    EXPECT_EQ(hit_sound_index(24), 0u);
    EXPECT_EQ(hit_sound_index(25), 1u);
    EXPECT_EQ(hit_sound_index(300), 3u);
    // The pitch falls by 0.005 for each point of damage from 1.3, so 1 damage gives 1.295 and 100
    // gives 0.8. From there it stays at 0.8, as 250 shows.
    EXPECT_FLOAT_EQ(hit_sound_pitch(100), 0.8f);
    EXPECT_FLOAT_EQ(hit_sound_pitch(250), 0.8f);
    EXPECT_FLOAT_EQ(hit_sound_pitch(1), 1.295f);
    // The volume is held between 0 and 1. NaN needs its own case because it fails every
    // comparison, so a plain clamp would let it through to the mixer.
    EXPECT_EQ(hit_volume(2), 1.0f);
    EXPECT_EQ(hit_volume(-1), 0.0f);
    EXPECT_EQ(hit_volume(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(FeedbackSoundRules, DistanceGainLandingsFootstepSurfacesAndPain) {
    // The gain falls in a straight line to 0 at 1000 units and stays 0 beyond, never turning
    // negative. An offset of (300, 400, 0) is 500 units long and gives 1 - 500/1000 = 0.5.
    EXPECT_EQ(distance_gain({0, 0, 0}, {1000, 0, 0}), 0.0f);
    EXPECT_EQ(distance_gain({0, 0, 0}, {0, 1500, 0}), 0.0f);
    EXPECT_FLOAT_EQ(distance_gain({0, 0, 0}, {300, 400, 0}), 0.5f);
    // A landing takes the vertical speed, negative when falling. The limit for a sound is
    // exclusive: exactly -250 stays silent.
    EXPECT_EQ(landing_slot(-650), std::optional<std::string_view>("snd_hardland"));
    EXPECT_EQ(landing_slot(-300), std::optional<std::string_view>("snd_land"));
    EXPECT_EQ(landing_slot(-250), std::nullopt);
    // The rows fix the order of precedence. 0x2000 silences the step even with 0x1000 set, a
    // surface flag beats the model's own word (0x40 with "mech" gives flesh), and the word decides
    // only when no flag does. An unknown word falls back to snd_step.
    const struct {
        std::uint32_t flags;
        std::string_view word;
        std::optional<std::string_view> slot;
    } steps[] = {
        {0x2000 | 0x1000, "boot", std::nullopt}, {0x1000, "boot", "snd_stepmetal"}, {0x100000, "", "snd_stepwood"},
        {0x80000, "", "snd_stepsnow"},           {0x40, "mech", "snd_stepflesh"},   {0, "energy", "snd_stepenergy"},
        {0, "flesh", "snd_stepflesh"},           {0, "boot", "snd_stepboot"},       {0, "mech", "snd_stepmech"},
        {0, "normal", "snd_step"},               {0, "other", "snd_step"},
    };
    for (const auto& step : steps) EXPECT_EQ(footstep_slot(step.flags, step.word), step.slot) << step.flags;
    // The slot follows the health that is left, not the health lost, and is named after the upper
    // end of its band: 24 falls under 25, 40 under 50 and 60 under 75.
    EXPECT_EQ(pain_slot(24), "snd_pain25");
    EXPECT_EQ(pain_slot(40), "snd_pain50");
    EXPECT_EQ(pain_slot(60), "snd_pain75");
    EXPECT_EQ(pain_slot(100), "snd_pain100");
}

TEST(FeedbackSoundRules, PlayerSoundModelWithoutALoadedModelIsNormal) {
    // With no model to read from, the footstep word is still a usable one: "normal" is the word
    // that footstep_slot turns into snd_step.
    const PlayerSoundModel model = player_sound_model({}, ModelSlots{}, 3, 0);
    EXPECT_EQ(model.name, "");
    EXPECT_EQ(model.footsteps, "normal");
}

// --- the per-player tracker --------------------------------------------------

PlayerSoundInput standing(std::uint8_t client = 1) {
    // A healthy player at rest on the ground. Tests change single fields from here, so that each
    // sound has one cause.
    PlayerSoundInput in;
    in.client = client;
    in.on_ground = true;
    in.has_health = true;
    in.health = 100;
    return in;
}

// Drives the tracker with one client per frame and keeps its state between frames. A sound comes
// from the difference between two frames, so each test first sends a frame that only records.
class Tracker : public ::testing::Test {
protected:
    std::vector<std::string_view> frame(const PlayerSoundInput& in, float dt_ms = 10) {
        std::vector<SoundEvent> events;
        // The span holds just this one player, so any other client in states counts as gone for
        // this frame.
        track_player_sounds(states, std::span(&in, 1), dt_ms, world, events);
        std::vector<std::string_view> slots;
        for (const SoundEvent& e : events) slots.push_back(e.slot);
        return slots;
    }
    // Keyed by client number. Clearing it makes the next frame a first sighting again, which is
    // silent and only records.
    std::map<std::uint8_t, PlayerSoundState> states;
    SoundWorld world;
};

using Slots = std::vector<std::string_view>;

TEST_F(Tracker, ANewClientIsTrackedSilently) {
    PlayerSoundInput in = standing();
    // Firing and dead are both set already. Compared with an empty state they would look like a
    // fire start and a death, so this shows that the first frame is not compared at all.
    in.firing = true;
    in.dead = true;
    EXPECT_EQ(frame(in), Slots{});
    EXPECT_TRUE(states.contains(1));
    // The time since the last pain starts at the full 500 ms gap, so a new client's first wound
    // can sound at once.
    EXPECT_EQ(states[1].since_pain_ms, 500.0f);
}

TEST_F(Tracker, JumpOrJumpPadByThePadBrushes) {
    bool pad = true;
    // The callback reads pad by reference, so changing the variable later changes the answer
    // without installing a new callback.
    world.on_jump_pad = [&](Vec3) { return pad; };
    PlayerSoundInput in = standing();
    frame(in);
    in.on_ground = false;
    in.velocity.z = 800;
    EXPECT_EQ(frame(in), Slots{"snd_jumppad"});
    // Back on the ground before the second jump, so that it counts as a new take-off and not as a
    // push in the air.
    in.on_ground = true;
    in.velocity.z = 0;
    frame(in);
    pad = false;
    in.on_ground = false;
    in.velocity.z = 270;
    EXPECT_EQ(frame(in), Slots{"snd_jump"});
    // A second push in the air: 60 + 60 of growth reaches 100 once.
    in.velocity.z = 330;
    EXPECT_EQ(frame(in), Slots{});
    in.velocity.z = 390;
    EXPECT_EQ(frame(in), Slots{"snd_jump"});
    // This rise is 110 by itself, more than the 100 that a push needs, so only the limit of one
    // sound per climb keeps it silent.
    in.velocity.z = 500;
    EXPECT_EQ(frame(in), Slots{}) << "one sound per climb";
}

TEST_F(Tracker, LandingsByFallSpeed) {
    const struct {
        float speed;
        Slots slots;
    } falls[] = {{-650, {"snd_hardland"}}, {-300, {"snd_land"}}, {-250, {}}};
    for (const auto& fall : falls) {
        // Without this the state of the fall before would carry over into the next row.
        states.clear();
        PlayerSoundInput in = standing();
        in.on_ground = false;
        in.velocity.z = fall.speed;
        // Records the falling speed. On the landing frame the velocity is already 0, so the
        // tracker has to judge the landing by the speed it kept from here.
        frame(in);
        in.on_ground = true;
        in.velocity.z = 0;
        EXPECT_EQ(frame(in), fall.slots) << fall.speed;
    }
}

TEST_F(Tracker, FootstepsEvery320MsAboveSpeed150AndATeleportRestartsThem) {
    PlayerSoundInput in = standing();
    in.velocity.x = 320;
    frame(in);
    std::vector<int> step_frames;
    for (int i = 1; i <= 100; ++i) {
        // The position moves by exactly what the speed covers in a 10 ms frame, 3.2 units, so the
        // movement is not taken for a teleport. Steps then fall on every 32nd frame, 320 ms apart.
        in.position.x += 320 * 0.01f;
        if (frame(in) == Slots{"snd_step"}) step_frames.push_back(i);
    }
    EXPECT_EQ(step_frames, (std::vector<int>{32, 64, 96}));

    // Far more than the 3.2 units of a normal frame. 40 ms had passed since the step at frame 96,
    // so a rhythm that was kept would bring the next step by frame 28 instead of 32.
    in.position.x += 5000;
    EXPECT_EQ(frame(in), (Slots{"snd_teleout", "snd_telein"}));
    step_frames.clear();
    for (int i = 1; i <= 40; ++i) {
        in.position.x += 320 * 0.01f;
        if (!frame(in).empty()) step_frames.push_back(i);
    }
    EXPECT_EQ(step_frames, (std::vector<int>{32})) << "the rhythm starts afresh after a teleport";

    states.clear();
    in.velocity.x = 150;
    frame(in);
    for (int i = 0; i < 100; ++i) {
        in.position.x += 1.5f;
        EXPECT_EQ(frame(in), Slots{}) << "exactly 150 makes no steps";
    }
}

TEST_F(Tracker, PainAtLeast500MsApartAndDeathWithoutPain) {
    PlayerSoundInput in = standing();
    in.health = 60;
    frame(in);
    in.health = 40;
    // The drop from 60 to 40 sounds at once, and the slot is picked by the 40 that is left.
    EXPECT_EQ(frame(in, 100), Slots{"snd_pain50"});
    in.health = 30;
    EXPECT_EQ(frame(in, 100), Slots{}) << "within 500 ms of the last";

    states.clear();
    in.health = 60;
    frame(in);
    // Health drops and death comes in the same frame. The death sound replaces the pain sound and
    // is not repeated while the player stays dead.
    in.health = 0;
    in.dead = true;
    EXPECT_EQ(frame(in), Slots{"snd_death"});
    EXPECT_EQ(frame(in), Slots{});
    in.dead = false;
    in.health = 100;
    EXPECT_EQ(frame(in), Slots{"snd_respawn"});
}

TEST_F(Tracker, FireStartAndVanishedClientsAreForgotten) {
    PlayerSoundInput in = standing();
    frame(in);
    in.firing = true;
    EXPECT_EQ(frame(in), Slots{"snd_lgstart"});
    EXPECT_EQ(frame(in), Slots{});
    // Only client 2 is in this frame, so client 1 is dropped from the states, while client 2 is
    // recorded silently as new.
    EXPECT_EQ(frame(standing(2)), Slots{});
    EXPECT_FALSE(states.contains(1));
}

// --- the whole step in a client ----------------------------------------------

// A mono 16-bit WAV at 22050 Hz whose length names it.
std::string wav_of(std::uint32_t samples) {
    std::string out;
    // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine.
    const auto put = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: of the 44 header bytes 36 remain, plus 2
    // bytes for each sample.
    put(36 + samples * 2, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    // Bytes per second: 22050 samples of 2 bytes on one channel.
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) put(1000, 2);
    return out;
}

// 661500 samples. The slot at index i gets a file of base_length + i samples, and name_of
// subtracts the base to find the slot again.
constexpr std::uint32_t base_length = 22050 * 30;

// Runs feedback_sounds_step on a started client and reads the result from the mixer's lists. A
// playing sound carries no slot name, so it is recognised by the length of its file.
class FeedbackStep : public ::testing::Test {
protected:
    void SetUp() override {
        // Every slot gets its own file, told apart by its length.
        std::uint32_t index = 0;
        for (const audio::SoundSlot& slot : audio::sound_slots()) {
            const std::string path = "sound/test/" + std::string(slot.file_cvar) + ".wav";
            harness.write_data_file(path, wav_of(base_length + index++));
        }
        // The length for index 100 is taken by this file, so there may be at most 100 sound slots.
        // One more would be reported as hitfile.
        harness.write_data_file("sound/test/hitfile.wav", wav_of(base_length + 100));
        app = harness.started();
        for (const audio::SoundSlot& slot : audio::sound_slots()) {
            set(slot.file_cvar, "sound/test/" + std::string(slot.file_cvar) + ".wav");
        }
        set("cg_hitsoundfile", "sound/test/hitfile.wav");
        // The step is called directly and not through run_frame, so the frame's time and length
        // are set by hand and stay the same for the whole test.
        app->frame_start = harness.clock.now();
        app->frame_dt = 10ms;
        app->situation.in_game = true;
        app->local_view.weapon = 1;
        step();  // the first frame only records
    }
    void set(std::string_view name, std::string_view value) { set_or_create_cvar(app->console, name, value); }
    void step() {
        // The list is emptied first, so played() shows only what this one step started.
        clear();
        feedback_sounds_step(*app);
    }
    void clear() {
        // The mixer's lists may be touched only under its lock. Only the one-shot sounds are
        // dropped here; the loops are left for the step itself to end.
        std::lock_guard lock(app->mixer->lock());
        app->mixer->locked().playing.clear();
    }
    std::string name_of(const audio::SharedSound& sound) {
        if (sound->frame_count() == base_length + 100) return "hitfile";
        std::size_t index = sound->frame_count() - base_length;
        // A sound that is none of the test files gives an index out of range, and at() then throws
        // instead of naming a wrong slot. A shorter sound wraps to a huge unsigned index and ends
        // the same way.
        return std::string(audio::sound_slots().at(index).file_cvar);
    }
    struct Played {
        std::string slot;
        float volume;
        // Proportional to the pitch. The tests compare ratios of two steps, so any other factor in
        // it cancels out.
        double step;
    };
    std::vector<Played> played() {
        std::lock_guard lock(app->mixer->lock());
        std::vector<Played> out;
        for (const audio::PlayingSound& p : app->mixer->locked().playing) {
            out.push_back({name_of(p.sound), p.volume, p.step});
        }
        return out;
    }
    std::vector<std::string> played_slots() {
        std::vector<std::string> out;
        for (const Played& p : played()) out.push_back(p.slot);
        return out;
    }
    std::vector<std::pair<std::uint32_t, std::string>> loops() {
        std::lock_guard lock(app->mixer->lock());
        std::vector<std::pair<std::uint32_t, std::string>> out;
        for (const audio::LoopingSound& l : app->mixer->locked().loops) out.emplace_back(l.key, name_of(l.sound));
        return out;
    }
    void deal(std::uint32_t damage) {
        // The server sends a running total, so the hit is the difference from the step before:
        // deal(24) followed by deal(49) is a hit of 25.
        app->server_view.values.damage_dealt = damage;
        step();
    }
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

using Names = std::vector<std::string>;

TEST_F(FeedbackStep, HitSoundsByDamageWithHitsound1) {
    set("cg_hitsound", "1");
    deal(24);
    EXPECT_EQ(played_slots(), Names{"snd_hit0"});
    deal(24 + 25);
    EXPECT_EQ(played_slots(), Names{"snd_hit1"});
    deal(24 + 25 + 300);
    EXPECT_EQ(played_slots(), Names{"snd_hit3"});
    set("snd_hit3_vol", "0.5");
    set("s_hitvolume", "2");
    // 651 more damage, still the last hit sound. The hit volume of 2 counts as 1, which leaves the
    // slot's 0.5.
    deal(1000);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_FLOAT_EQ(played()[0].volume, 0.5f) << "slot volume × hit volume clamped to 1";
    set("s_hitvolume", "-1");
    deal(2000);
    EXPECT_EQ(played_slots(), Names{}) << "muted";
}

TEST_F(FeedbackStep, Hitsound2PitchesTheHitFileByDamage) {
    set("cg_hitsound", "2");
    deal(150);
    const std::vector<Played> big = played();
    // A difference of 1, so the pitch is 1.295, while the 150 before it was already at the lowest
    // pitch, 0.8.
    deal(151);
    const std::vector<Played> tiny = played();
    ASSERT_EQ(big.size(), 1u);
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_EQ(big[0].slot, "hitfile");
    EXPECT_NEAR(tiny[0].step / big[0].step, 1.295 / 0.8, 1e-5);
    set("cg_hitsound", "3");
    // 99 damage would have a pitch of 0.805 by the rule of hitsound 2. With 3 the file plays at
    // its plain pitch, hence the ratio of 1.0 to 0.8.
    deal(250);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_NEAR(played()[0].step / big[0].step, 1.0 / 0.8, 1e-5);
    set("cg_hitsound", "x");
    deal(300);
    EXPECT_EQ(played_slots(), Names{});
}

TEST_F(FeedbackStep, ADamageCounterGoingDownWithTheGunOutPlaysOnlyTheBeamHit) {
    set("cg_hitsound", "1");
    deal(500);
    app->local_view.weapon = 0;
    // The total falls from 500 to 0, so there is no damage to pick a hit sound by, and the beam
    // hit is the only sound.
    deal(0);
    EXPECT_EQ(played_slots(), Names{"snd_lghit"});
}

TEST_F(FeedbackStep, ADamageChangeMakesADamageNumberAtTheTarget) {
    set("cg_damagenumbers", "2");
    app->server_view.values.damage_target = 5;
    deal(30);
    // The second hit joins the entry of target 5, giving 42, while last_delta keeps the latest hit
    // alone.
    deal(30 + 12);
    ASSERT_EQ(app->damage_numbers.numbers.size(), 1u) << "one target's hits add up";
    EXPECT_EQ(app->damage_numbers.numbers[0].damage, 42);
    EXPECT_EQ(app->damage_numbers.numbers[0].target, 5);
    EXPECT_EQ(app->damage_numbers.last_delta, 12);
    set("cg_damagenumbers", "1");
    // The total falls from 42 to 0, which makes a second entry of -42 instead of changing the
    // first.
    deal(0);
    ASSERT_EQ(app->damage_numbers.numbers.size(), 2u);
    EXPECT_EQ(app->damage_numbers.numbers[1].damage, -42) << "a counter reset still shows";
    EXPECT_TRUE(app->damage_numbers.numbers[1].pops);
}

TEST_F(FeedbackStep, OwnHitsSetTheHitTimeAndSwingsPlay) {
    app->server_view.values.hit_counter = 1;
    // The counter jumps by 7 in one step but gives a single sound: a change counts, not its size.
    app->server_view.values.knife_swing_counter = 7;
    step();
    EXPECT_EQ(played_slots(), (Names{"snd_knifehit", "snd_knifeswing"}));
    EXPECT_EQ(app->feedback_sounds.last_hit, app->frame_start);
}

TEST_F(FeedbackStep, OthersAreHeardByDistance) {
    EntityState far;
    far.slot = 4;
    far.origin = {1000, 0, 0};
    EntityState near = far;
    near.slot = 5;
    near.origin = {0, 500, 0};
    app->viewed_players.other_players = {far, near};
    step();
    EXPECT_EQ(played_slots(), Names{}) << "new clients are recorded silently";
    far.knife_attacks = 1;
    near.knife_attacks = 1;
    // The view holds copies, so the changed entities have to be assigned again.
    app->viewed_players.other_players = {far, near};
    set("snd_knifeswing_vol", "0.8");
    step();
    ASSERT_EQ(played().size(), 1u) << "silent from 1000 units";
    EXPECT_EQ(played()[0].slot, "snd_knifeswing");
    EXPECT_FLOAT_EQ(played()[0].volume, 0.4f) << "half the slot volume at 500 units";
}

TEST_F(FeedbackStep, FiringHumsKeyedByClientNumberUntilItStops) {
    EntityState other;
    other.slot = 6;
    other.origin = {100, 0, 0};
    other.firing = true;
    app->viewed_players.other_players = {other};
    step();
    EXPECT_EQ(loops(), (std::vector<std::pair<std::uint32_t, std::string>>{{6, "snd_lghum"}}));
    other.firing = false;
    // step() does not clear the loops, so an empty list afterwards means that the feedback step
    // ended the hum.
    app->viewed_players.other_players = {other};
    step();
    EXPECT_EQ(loops(), (std::vector<std::pair<std::uint32_t, std::string>>{}));
}

TEST_F(FeedbackStep, ABurstingBodyPopsWithSparks) {
    // The body is 300 units away, so its slot volume of 1 is heard at a gain of 0.7.
    app->gone_bodies = {GoneBody{3, {0, 300, 0}}};
    set("snd_bodypop_vol", "1");
    step();
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played()[0].slot, "snd_bodypop");
    EXPECT_FLOAT_EQ(played()[0].volume, 0.7f);
    EXPECT_EQ(app->beams.sparks.particles.size(), body_gone_sparks);
}

}  // namespace
}  // namespace varlo
