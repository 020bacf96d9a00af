/*
 * Carries voice both ways between the microphone, the server and the mixer. Each frame voice_step
 * makes sure a capture exists, drains its samples, encodes them and hands the packets to the
 * connection, the loopback decoder or both. receive_voice goes the other way, from a payload
 * through the speaker's decoder to that speaker's mixer stream. The state between frames is in
 * app.voice: the capture, the decoders and the sequence number.
 */
#include "varlo/main/voice_step.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "audio/mixer.hpp"
#include "audio/voice_packet.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "varlo/main/client_app.hpp"

namespace varlo {

namespace {

bool on(const ClientApp& app, CvarHandle handle) { return app.console[handle].number != 0.0f; }

// voice_volume within 0..1; a value that is not a number plays silently.
float playing_volume(const ClientApp& app) {
    const float volume = app.console[app.cvars.voice_volume].number;
    // A comparison with NaN is false, so NaN takes the 0 branch; std::min alone would let it
    // through.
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
    // A camera that follows a player does not count as free flying.
    const bool free_flying = view.camera.active && !view.camera.follows_player;
    return client != nullptr && client->is_connected() && !view.spectating && !free_flying;
}

// Runs on every frame that wants no voice, so it must be harmless to repeat. The sequence number
// and the last error are kept.
void stop_voice(ClientApp& app) {
    app.voice.capture.reset();
    app.voice.decoders.clear();
    app.voice.loopback_decoder.reset();
    app.microphone_level = 0;
}

// voice_step tries the capture again each frame while it is missing, so a lasting failure would
// fill the console if equal messages were not held back.
void report_voice_error(ClientApp& app, std::string error) {
    if (app.voice.last_error != error) console_print(app.console, fmt::format("voice chat: {}", error));
    app.voice.last_error = std::move(error);
}

bool start_capture(ClientApp& app) {
    Result<audio::Microphone> microphone = audio::start_microphone(app.audio_devices);
    if (!microphone) {
        report_voice_error(app, microphone.error());
        return false;
    }
    Result<audio::VoiceEncoder> encoder = audio::VoiceEncoder::create();
    if (!encoder) {
        report_voice_error(app, encoder.error());
        return false;  // the microphone is dropped here
    }
    app.voice.capture.emplace(VoiceCapture{std::move(*microphone), std::move(*encoder)});
    // Forgetting the error after a success lets the same failure be printed again if it comes back
    // later.
    app.voice.last_error.reset();
    return true;
}

void play_back(ClientApp& app, std::uint16_t seq, std::span<const std::uint8_t> packet) {
    // The decoder is made at the first packet and kept, since Opus decoding carries state from one
    // packet to the next. If it can't be made, the packet is dropped and the next one tries again.
    if (!app.voice.loopback_decoder) {
        Result<audio::VoiceDecoder> decoder = audio::VoiceDecoder::create();
        if (!decoder) return;
        app.voice.loopback_decoder.emplace(std::move(*decoder));
    }
    const std::vector<float> samples = app.voice.loopback_decoder->decode(seq, packet);
    audio::queue_voice(*app.mixer, loopback_stream_id, samples, playing_volume(app));
}

}  // namespace

void voice_step(ClientApp& app) {
    const bool enabled = on(app, app.cvars.voice_enable);
    const bool online = active_online_play(app);
    // Loopback alone is enough to open the microphone, so a player can hear the own voice without
    // a connection.
    const bool wanted = enabled && (online || on(app, app.cvars.voice_loopback));
    if (!wanted) {
        stop_voice(app);
        app.microphone_running = false;
        return;
    }
    if (!app.voice.capture && !start_capture(app)) return;
    app.microphone_running = true;
    VoiceCapture& capture = *app.voice.capture;
    // The samples are drained whether or not the player talks, and the encoder learns of the key
    // through the talking flag.
    const std::vector<float> samples = capture.microphone.drain();
    const bool talking = enabled && app.push_to_talk;
    const std::vector<audio::OpusPacket> packets =
        capture.encoder.encode(samples, micgain_of(app),
                               on(app, app.cvars.voice_noisesuppression), talking);
    app.microphone_level = talking ? capture.encoder.peak_level() : 0.0f;
    // Playing back needs a running sound output as well as the cvar.
    const bool loopback = on(app, app.cvars.voice_loopback) && app.audio_output.has_value();
    for (const audio::OpusPacket& packet : packets) {
        // One number serves both the server and the loopback decoder. It is used up even if the
        // packet isn't sent, and 65535 is followed by 0.
        const std::uint16_t seq = ++app.voice.sequence;
        if (online) {
            if (const auto payload = audio::encode_client_voice_payload(seq, packet)) {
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
    // A speaker without a score row has no name to check and is heard.
    if (const auto row = std::ranges::find(rows, voice->slot, &ScoreRow::slot); row != rows.end()) {
        // Only the row's name is lowered here, so entries of mute_list match only in lower case.
        if (std::ranges::find(app.mute_list, unicode_lower(row->name)) != app.mute_list.end()) return;
    }
    auto decoder = app.voice.decoders.find(voice->slot);
    if (decoder == app.voice.decoders.end()) {
        // Speakers have separate decoders, because mixing their packets in one would spoil its
        // state.
        Result<audio::VoiceDecoder> made = audio::VoiceDecoder::create();
        if (!made) return;
        decoder = app.voice.decoders.emplace(voice->slot, std::move(*made)).first;
    }
    const std::vector<float> samples = decoder->second.decode(voice->seq, voice->opus);
    audio::queue_voice(*app.mixer, voice->slot, samples, playing_volume(app));
    // Reached only by packets that were queued, so a muted speaker leaves no arrival time.
    app.voice_arrivals[voice->slot] = app.frame_start;
}

}  // namespace varlo
