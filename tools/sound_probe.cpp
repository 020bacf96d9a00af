// A test-only program over the client's sound: starts the "audio" thread on
// the device that SDL_AUDIODRIVER picks, prints its report line (or "no
// sound: {}") and plays what the options ask for, then exits 0.
//
//   --tone HZ,AMP,SECONDS   a 48 kHz mono sine, one one-shot at pitch 1 and
//                           volume 1, played to its end
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/output.hpp"
#include "common/console.hpp"
#include "common/data_folder.hpp"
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
void wait_until_played(audio::AudioOutput& output) {
    for (;;) {
        {
            std::lock_guard guard(output.mixer().lock());
            if (output.mixer().locked().playing.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const audio::OutputFormat& format = output.format();
    const auto buffer = std::chrono::microseconds(static_cast<int64_t>(format.buffer_frames) * 1'000'000 /
                                                  (format.rate == 0 ? 1 : format.rate));
    std::this_thread::sleep_for(4 * buffer);
}

int usage(std::string_view why) {
    std::fprintf(stderr, "sound_probe: %.*s\nusage: sound_probe [--tone HZ,AMP,SECONDS]\n",
                 static_cast<int>(why.size()), why.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Tone> tone;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool has_value = index + 1 < argc;
        if (argument == "--tone" && has_value) {
            tone = parse_tone(argv[++index]);
            if (!tone) return usage("--tone wants HZ,AMP,SECONDS");
        } else {
            return usage(fmt::format("unknown option {}", argument));
        }
    }

    Console console(data_folder() / "cfg");
    auto mixer = std::make_shared<audio::SharedMixer>();
    std::optional<audio::AudioOutput> output = audio::start_sound_output(console, sdl_audio_devices(), mixer);
    if (output && tone) {
        audio::play_sound(*mixer, make_tone(*tone), 1.0f, 1.0f);
        wait_until_played(*output);
    }
    return 0;
}
