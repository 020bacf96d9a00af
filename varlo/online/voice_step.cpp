/*
 * Carries voice both ways between microphone, server and mixer. voice_step decides whether the
 * microphone is wanted, lets start_capture open it over several frames, then encodes what was
 * captured and passes the packets to the server, the loopback or both. receive_voice goes the
 * other way, finding the slot's decoder through talker_stream and queueing the samples. Both
 * directions keep their state in app.voice, where decoders are made on first use and dropped by
 * restart_voice_streams.
 */
#include "varlo/online/voice_step.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "audio/mixer.hpp"
#include "audio/voice_packet.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

bool on(const ClientApp& app, CvarHandle handle) { return app.console[handle].number != 0.0f; }

// voice_volume within 0..1; a value that is not a number plays silently.
float playing_volume(const ClientApp& app) {
    const float volume = app.console[app.cvars.voice_volume].number;
    return volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
}

// voice_micgain, at least 0; a value that is not a number mutes.
float micgain_of(const ClientApp& app) {
    const float gain = app.console[app.cvars.voice_micgain].number;
    return gain > 0.0f ? gain : 0.0f;
}

// Connected online, playing rather than spectating or flying the free camera.
bool active_online_play(const ClientApp& app) {
    const ServerView& view = app.server_view;
    const NetClient* client = online_client(view);
    // A camera that follows a player does not count as free flying; spectating is tested
    // separately.
    const bool free_flying = view.camera.active && !view.camera.follows_player;
    return client != nullptr && client->is_connected() && !view.spectating && !free_flying;
}

// Runs in each frame that does not want voice, so it must stay harmless when repeated. Clearing
// next_start lets the next wish for the microphone begin at once instead of waiting out the retry
// time. last_error is kept, so the same failure is not printed again after a stop.
void stop_voice(ClientApp& app) {
    app.voice.capture.reset();
    app.voice.opening.reset();
    app.voice.next_start.reset();
    restart_voice_streams(app.voice);
    app.microphone_level = 0;
}

// Who holds the slot as the latest scores tell it; none without a row.
std::optional<std::string> slot_occupant(const ClientApp& app, std::uint8_t slot) {
    const auto& rows = app.server_view.score_rows;
    const auto row = std::ranges::find(rows, slot, &ScoreRow::slot);
    if (row == rows.end()) return std::nullopt;
    // The prefixes keep the two kinds of identity apart: Steam id 76 gives "steam 76", a player
    // named 76 without an id gives "name 76".
    if (row->steam_id) return fmt::format("steam {}", *row->steam_id);
    return "name " + row->name;
}

// The slot's stream, made afresh when it has none or another player holds
// the slot now; null when no decoder can be made.
TalkerStream* talker_stream(ClientApp& app, std::uint8_t slot) {
    std::optional<std::string> occupant = slot_occupant(app, slot);
    auto found = app.voice.decoders.find(slot);
    // Two missing occupants compare equal, so a slot without a score row keeps its decoder between
    // packets. Once a row appears the occupant differs and the decoder is replaced. The returned
    // pointer leads into decoders and must not be kept past restart_voice_streams.
    if (found != app.voice.decoders.end() && found->second.occupant == occupant) return &found->second;
    Result<audio::VoiceDecoder> made = audio::VoiceDecoder::create();
    // An existing entry stays in the map when creation fails, but it is not used for the new
    // occupant; the next packet tries again.
    if (!made) return nullptr;
    TalkerStream stream{std::move(occupant), std::move(*made)};
    if (found != app.voice.decoders.end()) {
        found->second = std::move(stream);
        return &found->second;
    }
    return &app.voice.decoders.emplace(slot, std::move(stream)).first->second;
}

void report_voice_error(ClientApp& app, std::string error) {
    // An error equal to the last one is stored silently, so a device that stays missing prints one
    // line and not one per retry. A successful start clears the memory.
    if (app.voice.last_error != error) console_print(app.console, fmt::format("voice chat: {}", error));
    app.voice.last_error = std::move(error);
}

// Takes the microphone once its start has an outcome; a new start begins at
// most every microphone_retry. The frame never waits for the device.
bool start_capture(ClientApp& app) {
    VoiceChat& voice = app.voice;
    if (!voice.opening) {
        if (voice.next_start && app.frame_start < *voice.next_start) return false;
        // Set before the attempt, so failed attempts count too: a start at 10.0 s that fails at
        // 10.5 s is followed by the next at 12.0 s at the earliest.
        voice.next_start = app.frame_start + microphone_retry;
        Result<audio::MicrophoneStart> started = audio::begin_microphone(app.audio_devices);
        if (!started) {
            report_voice_error(app, started.error());
            return false;
        }
        voice.opening.emplace(std::move(*started));
    }
    std::optional<Result<audio::Microphone>> outcome = voice.opening->poll();
    // No outcome yet means the device is still opening; the pending start stays in voice.opening
    // and is polled again next frame.
    if (!outcome) return false;
    // The outcome is held separately, so the finished start can go first. Left in place, it would
    // block a new attempt after a failure.
    voice.opening.reset();
    if (!*outcome) {
        report_voice_error(app, outcome->error());
        return false;
    }
    Result<audio::VoiceEncoder> encoder = audio::VoiceEncoder::create();
    if (!encoder) {
        report_voice_error(app, encoder.error());
        return false;  // the microphone is dropped here
    }
    voice.capture.emplace(VoiceCapture{std::move(**outcome), std::move(*encoder)});
    voice.last_error.reset();
    return true;
}

void play_back(ClientApp& app, std::uint16_t seq, std::span<const std::uint8_t> packet) {
    // Made at the first packet and then kept, so successive packets pass through the same decoder.
    if (!app.voice.loopback_decoder) {
        Result<audio::VoiceDecoder> decoder = audio::VoiceDecoder::create();
        if (!decoder) return;
        app.voice.loopback_decoder.emplace(std::move(*decoder));
    }
    const std::vector<float> samples = app.voice.loopback_decoder->decode(seq, packet);
    audio::queue_voice(*app.mixer, loopback_stream_id, samples, playing_volume(app));
}

}  // namespace

void restart_voice_streams(VoiceChat& voice) {
    // Nothing is made here; talker_stream and play_back create new decoders when the next packet
    // needs them.
    voice.decoders.clear();
    voice.loopback_decoder.reset();
}

void voice_step(ClientApp& app) {
    const bool enabled = on(app, app.cvars.voice_enable);
    const bool online = active_online_play(app);
    // voice_loopback alone keeps the microphone running offline, but voice_enable is required in
    // both cases.
    const bool wanted = enabled && (online || on(app, app.cvars.voice_loopback));
    if (!wanted) {
        stop_voice(app);
        app.microphone_running = false;
        return;
    }
    if (!app.voice.capture && !start_capture(app)) return;
    app.microphone_running = true;
    VoiceCapture& capture = *app.voice.capture;
    // Drained even while the talk key is up, so old audio does not pile up and come out at the
    // next key press. The encoder is called then too, with talking false.
    const std::vector<float> samples = capture.microphone.drain();
    const bool talking = enabled && app.push_to_talk;
    const std::vector<audio::OpusPacket> packets =
        capture.encoder.encode(samples, micgain_of(app),
                               on(app, app.cvars.voice_noisesuppression), talking);
    app.microphone_level = talking ? capture.encoder.peak_level() : 0.0f;
    const bool loopback = on(app, app.cvars.voice_loopback) && app.audio_output.has_value();
    for (const audio::OpusPacket& packet : packets) {
        // One number per packet, shared by server and loopback. It advances offline as well and is
        // not reset by stop_voice.
        const std::uint16_t seq = ++app.voice.sequence;
        if (online) {
            if (const auto payload = audio::encode_client_voice_payload(seq, packet)) {
                // The client is not null here: online was worked out through active_online_play
                // earlier in this call.
                online_client(app.server_view)->send_voice(*payload, app.frame_start);
            }
        }
        if (loopback) play_back(app, seq, packet);
    }
}

void receive_voice(ClientApp& app, std::span<const std::uint8_t> payload) {
    if (!on(app, app.cvars.voice_enable)) return;
    const std::optional<audio::ReceivedVoice> voice = audio::decode_server_voice_payload(payload);
    if (!voice || !app.audio_output) return;
    const auto& rows = app.server_view.score_rows;
    if (const auto row = std::ranges::find(rows, voice->slot, &ScoreRow::slot); row != rows.end()) {
        // The name is lowered before the search, so mute_list entries match only in lower case. A
        // slot without a score row cannot be matched to a name and is heard. Returning here also
        // leaves a muted talker's decoder and arrival time untouched.
        if (std::ranges::find(app.mute_list, unicode_lower(row->name)) != app.mute_list.end()) return;
    }
    TalkerStream* stream = talker_stream(app, voice->slot);
    if (stream == nullptr) return;
    const std::vector<float> samples = stream->decoder.decode(voice->seq, voice->opus);
    // The slot number doubles as the mixer stream; talker_stream takes it as 8 bits, which stays
    // below loopback_stream_id.
    audio::queue_voice(*app.mixer, voice->slot, samples, playing_volume(app));
    app.voice_arrivals[voice->slot] = app.frame_start;
}

}  // namespace varlo
