// A test-only program over the client's sound: starts the "audio" thread on
// the device that SDL_AUDIODRIVER picks, prints its report line (or "no
// sound: {}") and plays what the options ask for, then exits 0.
//
//   --tone HZ,AMP,SECONDS   a 48 kHz mono sine, one one-shot at pitch 1 and
//                           volume 1, played to its end
//   --game FOLDER           the classic game folder (else the usual search);
//                           the data folder is the usual one under HOME
//   --set NAME VALUE        sets a cvar (repeatable), e.g. a sound slot's
//   --slot N [--model M] [--gain G]
//                           prints "slot N: F frames, R hz, C channels,
//                           volume V" or "slot N: nothing" and plays the
//                           slot through its cvars to the end
//   --voice-loopback SECONDS
//                           microphone → voice encoder (gain voice_micgain,
//                           suppression voice_noisesuppression, transmitting)
//                           → packets numbered from 1 → a decoder → the
//                           mixer's voice 1000 at volume 1, for SECONDS;
//                           "microphone: TEXT" when capture cannot start
#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "audio/microphone.hpp"
#include "audio/mixer.hpp"
#include "audio/output.hpp"
#include "audio/sound_file.hpp"
#include "audio/sound_slots.hpp"
#include "audio/voice.hpp"
#include "common/classic_folder.hpp"
#include "common/console.hpp"
#include "common/cvar.hpp"
#include "common/data_folder.hpp"
#include "common/game_files.hpp"
#include "common/output.hpp"
#include "platform/sdl/audio_device.hpp"

using namespace varlo;

namespace {

struct Tone {
    double hz = 0;
    float amplitude = 0;
    double seconds = 0;
};

std::optional<Tone> parse_tone(std::string_view text) {
    Tone tone;
    double values[3] = {};
    for (int index = 0; index < 3; ++index) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), values[index]);
        if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        if ((comma == std::string_view::npos) != (index == 2)) return std::nullopt;
        if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    tone.hz = values[0];
    tone.amplitude = static_cast<float>(values[1]);
    tone.seconds = values[2];
    if (!(tone.seconds > 0) || tone.seconds > 600) return std::nullopt;
    return tone;
}

audio::SharedSound make_tone(const Tone& tone) {
    auto sound = std::make_shared<audio::Sound>();
    sound->rate = 48000;
    sound->channels = 1;
    const auto count = static_cast<std::size_t>(tone.seconds * 48000.0);
    sound->samples.resize(count);
    for (std::size_t index = 0; index < count; ++index) {
        const double phase = 2.0 * std::numbers::pi * tone.hz * static_cast<double>(index) / 48000.0;
        sound->samples[index] = tone.amplitude * static_cast<float>(std::sin(phase));
    }
    return sound;
}

// Waits until every one-shot has played, then for the samples still queued
// at the device (one buffer, twice over for the device's own period).
void wait_until_mixed(audio::AudioOutput& output) {
    for (;;) {
        {
            std::lock_guard guard(output.mixer().lock());
            if (output.mixer().locked().playing.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Waits until the device has taken every sample played so far: once silence
// longer than the whole output buffer has been mixed after them, none of
// them can still be waiting in the buffer, however slowly the device runs.
void wait_until_played(audio::AudioOutput& output) {
    wait_until_mixed(output);
    const audio::OutputFormat& format = output.format();
    const uint32_t rate = format.rate == 0 ? 1 : format.rate;
    auto silence = std::make_shared<audio::Sound>();
    silence->samples.assign(2 * static_cast<std::size_t>(format.buffer_frames) + 1, 0.0f);
    silence->rate = rate;
    silence->channels = 1;
    audio::play_sound(output.mixer(), silence, 1.0f, 1.0f);
    wait_until_mixed(output);
}

int usage(std::string_view why) {
    std::fprintf(stderr,
                 "sound_probe: %.*s\nusage: sound_probe [--tone HZ,AMP,SECONDS] [--game FOLDER] [--set NAME VALUE]... "
                 "[--slot N [--model M] [--gain G]]\n",
                 static_cast<int>(why.size()), why.data());
    return 2;
}

std::optional<float> parse_float(std::string_view text) {
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct SlotPlay {
    std::size_t number = 0;
    std::string model;
    float gain = 1.0f;
};

// Says what the slot will play, then plays it through its cvars: the pick is
// made once on a copy of the generator's state, so the print and the play
// agree on the file.
void play_slot(audio::SoundCache& cache, audio::AudioOutput* output, GameFiles& files, Console& console,
               const SlotPlay& play) {
    const audio::SoundSlot& slot = audio::sound_slots()[play.number - 1];
    const uint64_t state = cache.rng;
    const float volume = audio::sound_slot_volume(slot, console) * play.gain;
    const audio::SharedSound sound = audio::load_sound_slot_file(cache, files, console, slot, play.model);
    cache.rng = state;
    if (!sound || !(volume > 0)) {
        print_output_line(fmt::format("slot {}: nothing", play.number));
    } else {
        print_output_line(fmt::format("slot {}: {} frames, {} hz, {} channels, volume {}", play.number,
                                      sound->frame_count(), sound->rate, sound->channels, volume));
    }
    audio::play_sound_slot(cache, output, files, console, slot, play.model, play.gain);
    if (output) wait_until_played(*output);
}

// A cvar's number, or the fallback when the cvar does not exist.
float cvar_number(const Console& console, std::string_view name, float fallback) {
    const std::optional<CvarHandle> handle = find_cvar(console, name);
    return handle ? console[*handle].number : fallback;
}

void voice_loopback(std::shared_ptr<AudioDevices> devices, audio::SharedMixer* mixer, const Console& console,
                    double seconds) {
    Result<audio::Microphone> microphone = audio::start_microphone(std::move(devices));
    if (!microphone) {
        print_output_line(fmt::format("microphone: {}", microphone.error()));
        return;
    }
    Result<audio::VoiceEncoder> encoder = audio::VoiceEncoder::create();
    Result<audio::VoiceDecoder> decoder = audio::VoiceDecoder::create();
    if (!encoder || !decoder) {
        print_output_line(fmt::format("microphone: {}", !encoder ? encoder.error() : decoder.error()));
        return;
    }
    const float micgain = cvar_number(console, "voice_micgain", 1.0f);
    const float gain = micgain > 0 ? micgain : 0.0f;
    const bool suppress = !(cvar_number(console, "voice_noisesuppression", 1.0f) == 0);
    uint16_t seq = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (const audio::OpusPacket& packet : encoder->encode(microphone->drain(), gain, suppress, true)) {
            ++seq;
            const std::vector<float> samples = decoder->decode(seq, packet);
            if (mixer != nullptr) audio::queue_voice(*mixer, 1000, samples, 1.0f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Tone> tone;
    std::optional<std::filesystem::path> game_folder;
    std::vector<std::pair<std::string, std::string>> settings;
    std::optional<SlotPlay> slot;
    std::optional<std::string> model;
    std::optional<float> gain;
    std::optional<double> loopback_seconds;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool has_value = index + 1 < argc;
        if (argument == "--tone" && has_value) {
            tone = parse_tone(argv[++index]);
            if (!tone) return usage("--tone wants HZ,AMP,SECONDS");
        } else if (argument == "--game" && has_value) {
            game_folder = argv[++index];
        } else if (argument == "--set" && index + 2 < argc) {
            settings.emplace_back(argv[index + 1], argv[index + 2]);
            index += 2;
        } else if (argument == "--slot" && has_value) {
            const std::string_view text = argv[++index];
            std::size_t number = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (error != std::errc() || end != text.data() + text.size() || number < 1 ||
                number > audio::sound_slot_count) {
                return usage("--slot wants a number from 1 to 34");
            }
            slot = SlotPlay{number, {}, 1.0f};
        } else if (argument == "--model" && has_value) {
            model = argv[++index];
        } else if (argument == "--gain" && has_value) {
            gain = parse_float(argv[++index]);
            if (!gain) return usage("--gain wants a number");
        } else if (argument == "--voice-loopback" && has_value) {
            const std::optional<float> seconds = parse_float(argv[++index]);
            if (!seconds || !(*seconds > 0) || *seconds > 600) return usage("--voice-loopback wants seconds");
            loopback_seconds = *seconds;
        } else {
            return usage(fmt::format("unknown option {}", argument));
        }
    }
    if ((model || gain) && !slot) return usage("--model and --gain go with --slot");
    if (slot) {
        slot->model = model.value_or("");
        slot->gain = gain.value_or(1.0f);
    }

    Console console(data_folder() / "cfg");
    audio::register_sound_slot_cvars(console);
    for (const auto& [name, value] : settings) set_or_create_cvar(console, name, value);

    auto mixer = std::make_shared<audio::SharedMixer>();
    const std::shared_ptr<AudioDevices> devices = sdl_audio_devices();
    std::optional<audio::AudioOutput> output = audio::start_sound_output(console, devices, mixer);
    if (output && tone) {
        audio::play_sound(*mixer, make_tone(*tone), 1.0f, 1.0f);
        wait_until_played(*output);
    }
    if (slot) {
        GameFiles files = build_game_files(data_folder(), game_folder ? game_folder : find_classic_folder());
        audio::SoundCache cache = audio::make_sound_cache(std::chrono::system_clock::now());
        play_slot(cache, output ? &*output : nullptr, files, console, *slot);
    }
    if (loopback_seconds) voice_loopback(devices, output ? mixer.get() : nullptr, console, *loopback_seconds);
    return 0;
}
