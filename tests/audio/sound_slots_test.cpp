// The sound slots: their table and cvars, volumes and mutes, replacement
// files, model defaults with the "keel" fallback, the random pick of default
// files, and the free game data's files.
#include "audio/sound_slots.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "common/cvar.hpp"
#include "common/xorshift64.hpp"
#include "tests/audio/fake_audio_devices.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::audio {
namespace {

// Puts small marker files in a temporary folder, sets slot cvars, and checks which sound a slot
// resolves to and what play_sound_slot hands to the mixer. Sounds are compared by pointer, which
// works because the expected one is loaded through the same SoundCache as the slot's. Files must
// be in place before their first lookup, since the cache remembers missing paths. Slot numbers
// count from 1 as in the table, so slot(12) is entry 11, and a number outside the table throws
// from at().
const SoundSlot& slot(std::size_t number) { return sound_slots().at(number - 1); }

// A running output whose device never takes samples, so that what
// play_sound_slot starts stays in the mixer for the test to read.
struct HeldOutput {
    // The device is marked hung before the output starts, so there is no moment in which it could
    // take samples. If the start fails, output stays empty, and a test has to check that before
    // using it.
    HeldOutput() {
        state->hung = true;
        Result<AudioOutput> started =
            start_audio_output(std::make_shared<testing::FakeAudioDevices>(state), std::make_shared<SharedMixer>());
        if (started) output.emplace(std::move(*started));
    }
    // Returns a copy made under the mixer's lock, so the test can look through it after the lock
    // is released.
    std::vector<PlayingSound> playing() {
        std::lock_guard guard(output->mixer().lock());
        return output->mixer().locked().playing;
    }
    // Nothing drains the mixer here, so sounds from earlier plays have to be removed before the
    // next count means anything.
    void clear() {
        std::lock_guard guard(output->mixer().lock());
        output->mixer().locked().playing.clear();
    }
    std::shared_ptr<testing::FakeAudioState> state = std::make_shared<testing::FakeAudioState>();
    std::optional<AudioOutput> output;
};

// A console with the slot cvars, a folder as the game's files and a cache, fresh for each test so
// that no remembered path or generator state carries over.
struct SlotRig {
    SlotRig() {
        register_sound_slot_cvars(console);
        files.sources.emplace_back(FolderSource{folder.path()});
    }
    // Writes a two-sample WAV whatever the extension says, which works because decoders are picked
    // by header. The marker gives each file its own content.
    void add(const std::string& path, int marker) {
        testing::write_file(folder / path, testing::pcm_wav(16, 1, 8000, {marker, marker}));
    }
    // Goes through the rig's own cache, so the result is the same object a slot would return. Call
    // it after add: a request for a missing path is remembered. A failed load gives null.
    SharedSound file(const std::string& path) { return load_sound(cache, path, files).value_or(nullptr); }
    // The name must be one that register_sound_slot_cvars added, because the lookup's result is
    // dereferenced directly.
    void set(std::string_view name, std::string_view value) { set_cvar(console, *find_cvar(console, name), value); }

    // Declared first because the console's path is built from it. Members are destroyed in reverse
    // order, so the folder also outlasts the console, files and cache.
    testing::TempFolder folder;
    Console console{folder.path() / "cfg"};
    GameFiles files;
    SoundCache cache;
};

TEST(SoundSlots, TableOrderAndCvars) {
    ASSERT_EQ(sound_slots().size(), 34u);
    EXPECT_EQ(slot(1).label, "hit under 25");
    EXPECT_EQ(slot(10).default_files.size(), 3u);
    EXPECT_EQ(slot(10).default_files[2], "sound/weapons/lightning/lg_hit3.ogg");
    EXPECT_EQ(slot(19).default_files[3], "sound/player/footsteps/snow4.ogg");
    // The star marks where the model's name goes.
    EXPECT_EQ(slot(30).default_files[1], "sound/player/*/death2.wav");
    EXPECT_EQ(slot(33).label, "point at");
    EXPECT_TRUE(slot(33).default_files.empty());
    EXPECT_EQ(slot(34).group, "chat");
    EXPECT_EQ(slot(34).mute_cvar, "snd_chat_mute");

    Console console(std::filesystem::temp_directory_path());
    register_sound_slot_cvars(console);
    ASSERT_EQ(console.cvars.size(), 102u);
    for (std::size_t index = 0; index < 34; ++index) {
        const SoundSlot& s = sound_slots()[index];
        // Each slot registers three cvars in a row, file, volume and mute, so slot entry n starts
        // at 3 * n and 34 slots make 102 cvars.
        const Cvar& file = console.cvars[3 * index];
        const Cvar& volume = console.cvars[3 * index + 1];
        const Cvar& mute = console.cvars[3 * index + 2];
        EXPECT_EQ(file.name, s.file_cvar);
        EXPECT_EQ(volume.name, std::string(s.file_cvar) + "_vol");
        EXPECT_EQ(mute.name, std::string(s.file_cvar) + "_mute");
        EXPECT_EQ(file.value, "");
        EXPECT_EQ(volume.value, "1");
        EXPECT_EQ(mute.value, "0");
        EXPECT_EQ(file.help, "a sound file to play instead (e.g. sound/mine.wav; empty = the game's own)");
        EXPECT_EQ(volume.help, "this sound's own volume, 0 to 1 (on top of s_volume)");
        EXPECT_EQ(mute.help, "1 = this sound is muted (its volume is kept for when it's back)");
    }
    // Entry 11 is slot 12, the one the footsteps test below plays.
    EXPECT_EQ(console.cvars[3 * 11].name, "snd_step");
}

TEST(SoundSlots, VolumeFollowsMuteAndClamp) {
    struct Case {
        const char* mute;
        const char* volume;
        float expected;
    };
    // A mute of 0 lets the sound through, while 1, 2 and nan all silence it. The volume is held to
    // 0 to 1, so 3 gives 1 and -1 gives 0, and a nan volume gives 0 instead of reaching the mixer.
    const Case cases[] = {{"0", "1", 1.0f},   {"1", "0.5", 0.0f}, {"0", "3", 1.0f},   {"0", "-1", 0.0f},
                          {"nan", "1", 0.0f}, {"0", "0.25", 0.25f}, {"0", "nan", 0.0f}, {"2", "1", 0.0f}};
    SlotRig rig;
    for (const Case& c : cases) {
        rig.set("snd_chat_mute", c.mute);
        rig.set("snd_chat_vol", c.volume);
        EXPECT_EQ(sound_slot_volume(slot(34), rig.console), c.expected) << c.mute << " " << c.volume;
    }
    // No slot cvars are registered on this console; a slot then plays at full volume.
    Console bare(std::filesystem::temp_directory_path());
    EXPECT_EQ(sound_slot_volume(slot(34), bare), 1.0f);
}

TEST(SoundSlots, PlayHonoursMuteVolumeGainAndOutput) {
    SlotRig rig;
    rig.add("sound/player/talk.ogg", 100);
    HeldOutput held;
    ASSERT_TRUE(held.output);
    const SharedSound talk = rig.file("sound/player/talk.ogg");

    rig.set("snd_chat_vol", "0.5");
    rig.set("snd_chat_mute", "1");
    // The volume is 0.5 here, so the silence can only come from the mute.
    play_sound_slot(rig.cache, &*held.output, rig.files, rig.console, slot(34), "", 1.0f);
    EXPECT_TRUE(held.playing().empty());

    rig.set("snd_chat_mute", "0");
    play_sound_slot(rig.cache, &*held.output, rig.files, rig.console, slot(34), "", 0.8f);
    ASSERT_EQ(held.playing().size(), 1u);
    EXPECT_EQ(held.playing()[0].sound, talk);
    // The slot's volume times the caller's gain: 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(held.playing()[0].volume, 0.4f);
    // The step is the file's rate over the output's, so an 8000 Hz sound advances a sixth of a
    // sample per output frame.
    EXPECT_EQ(held.playing()[0].step, 8000.0 / 48000.0);  // pitch 1
    held.clear();

    rig.set("snd_chat_vol", "3");
    play_sound_slot(rig.cache, &*held.output, rig.files, rig.console, slot(34), "", 0.7f);
    ASSERT_EQ(held.playing().size(), 1u);
    // The volume of 3 is clamped to 1 before the gain is applied. Clamping the product instead
    // would give min(3 * 0.7, 1) = 1.
    EXPECT_FLOAT_EQ(held.playing()[0].volume, 0.7f);
    held.clear();

    // Two plays share the one check below: a volume clamped to zero and a gain that isn't a number
    // must each start nothing.
    rig.set("snd_chat_vol", "-1");
    play_sound_slot(rig.cache, &*held.output, rig.files, rig.console, slot(34), "", 1.0f);
    rig.set("snd_chat_vol", "1");
    play_sound_slot(rig.cache, &*held.output, rig.files, rig.console, slot(34), "", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(held.playing().empty());

    // No sound output: nothing is even loaded.
    const uint64_t rng = rig.cache.rng;
    play_sound_slot(rig.cache, nullptr, rig.files, rig.console, slot(34), "", 1.0f);
    EXPECT_EQ(rig.cache.rng, rng);
}

TEST(SoundSlots, ReplacementFileThenModelThenKeel) {
    SlotRig rig;
    rig.add("sound/mine.wav", 1);
    rig.add("sound/player/m/jump1.wav", 2);
    rig.add("sound/player/keel/jump1.wav", 3);
    const SoundSlot& jump = slot(20);

    // The spaces around the path are trimmed before the lookup.
    rig.set("snd_jump", "  sound/mine.wav ");
    EXPECT_EQ(load_sound_slot_file(rig.cache, rig.files, rig.console, jump, "m"), rig.file("sound/mine.wav"));
    // A replacement that can't be loaded doesn't silence the slot; the model's own default plays.
    rig.set("snd_jump", "sound/missing.wav");
    EXPECT_EQ(load_sound_slot_file(rig.cache, rig.files, rig.console, jump, "m"), rig.file("sound/player/m/jump1.wav"));
    rig.set("snd_jump", "");
    // With no replacement set and no jump sound for this model, the "keel" file is used. An empty
    // model name below ends the same way.
    EXPECT_EQ(load_sound_slot_file(rig.cache, rig.files, rig.console, jump, "other"),
              rig.file("sound/player/keel/jump1.wav"));
    EXPECT_EQ(load_sound_slot_file(rig.cache, rig.files, rig.console, jump, ""), rig.file("sound/player/keel/jump1.wav"));
    // A model name from outside cannot reach past the game folders.
    EXPECT_EQ(load_sound_slot_file(rig.cache, rig.files, rig.console, jump, "../../m"),
              rig.file("sound/player/keel/jump1.wav"));
}

TEST(SoundSlots, PointAtIsSilentUntilItNamesAFile) {
    SlotRig rig;
    rig.add("sound/hover.wav", 1);
    const uint64_t rng = rig.cache.rng;
    // This slot has no default files, so there is nothing to pick from: the result is null and the
    // generator stays where it was.
    EXPECT_EQ(load_sound_slot_file(rig.cache, rig.files, rig.console, slot(33), ""), nullptr);
    EXPECT_EQ(rig.cache.rng, rng);
    rig.set("snd_menuhover", "sound/hover.wav");
    EXPECT_EQ(load_sound_slot_file(rig.cache, rig.files, rig.console, slot(33), ""), rig.file("sound/hover.wav"));
    EXPECT_EQ(rig.cache.rng, rng);  // a replacement that loads draws nothing
}

TEST(SoundSlots, FootstepsFollowTheXorshiftSequence) {
    SlotRig rig;
    std::vector<SharedSound> steps;
    for (int index = 1; index <= 4; ++index) {
        const std::string path = "sound/player/footsteps/step" + std::to_string(index) + ".ogg";
        rig.add(path, index);
        steps.push_back(rig.file(path));
    }
    // A fixed, nonzero state makes the picks repeatable. The copy below is stepped alongside the
    // cache's own generator to predict each one.
    rig.cache.rng = 0x9e3779b97f4a7c15ull;
    uint64_t expected_state = rig.cache.rng;
    std::vector<int> seen(4, 0);
    for (int play = 0; play < 40; ++play) {
        // The pick is the draw modulo the number of default files, so a remainder of 0 means
        // step1.ogg and 3 means step4.ogg.
        const uint64_t pick = xorshift64_step(expected_state) % 4;
        const SharedSound sound = load_sound_slot_file(rig.cache, rig.files, rig.console, slot(12), "");
        ASSERT_EQ(sound, steps[pick]) << "play " << play;
        ++seen[pick];
    }
    // Equal states after 40 plays show that each play draws exactly once.
    EXPECT_EQ(rig.cache.rng, expected_state);
    for (int count : seen) EXPECT_GT(count, 0);
}

TEST(SoundSlots, FreeGameDataFilesForTheMenuAndSarge) {
    const auto pak0 = testing::game_pk3("pak0.pk3");
    const auto pak6 = testing::game_pk3("pak6-patch088.pk3");
    if (!pak0 || !pak6) GTEST_SKIP() << testing::missing_game_data("pak0.pk3");
    testing::TempFolder folder;
    GameFiles files = build_game_files(folder / "data", testing::make_classic_folder(folder / "classic", {*pak0, *pak6}));
    Console console(folder / "cfg");
    register_sound_slot_cvars(console);
    SoundCache cache;
    const SharedSound click = load_sound_slot_file(cache, files, console, slot(32), "");
    ASSERT_NE(click, nullptr);
    // Same cache, so the pointers match only if the slot resolved to this very file.
    EXPECT_EQ(click, load_sound(cache, "sound/misc/menu2.wav", files).value());
    for (std::size_t number : {20u, 22u, 26u, 27u, 28u, 29u, 30u}) {
        const SharedSound sound = load_sound_slot_file(cache, files, console, slot(number), "sarge");
        EXPECT_NE(sound, nullptr) << "slot " << number;
    }
    EXPECT_EQ(load_sound_slot_file(cache, files, console, slot(20), "sarge"),
              load_sound(cache, "sound/player/sarge/jump1.wav", files).value());
    // The data keeps these as .wav: the .ogg defaults find nothing.
    EXPECT_EQ(load_sound_slot_file(cache, files, console, slot(34), ""), nullptr);
    EXPECT_EQ(load_sound_slot_file(cache, files, console, slot(20), ""), nullptr);  // no "keel" model
}

}  // namespace
}  // namespace varlo::audio
