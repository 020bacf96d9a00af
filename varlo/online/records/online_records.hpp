#pragma once

// What the online session keeps for the client's run beside the ServerView:
// voice chat's microphone, encoder and talkers' decoders, the frame's
// situation, the offline bots, the chat log's entries and a join waiting
// for its ticket. Records only; the steps of varlo/online fill them.
// Entry points: VoiceChat, Situation, OfflineBot, ChatEntry, PendingJoin,
// PreparedConnect.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "audio/microphone.hpp"
#include "audio/voice.hpp"
#include "net/crypto.hpp"
#include "platform/instant.hpp"
#include "varlo/bots/bot_steer.hpp"

namespace varlo {

// The running microphone and the encoder of the player's voice.
struct VoiceCapture {
    audio::Microphone microphone;
    audio::VoiceEncoder encoder;
};

// One talker's stream: the decoder and who held the slot when it was made
// (the score row's Steam id, else its name; none while the slot has no row).
struct TalkerStream {
    std::optional<std::string> occupant;
    audio::VoiceDecoder decoder;
};

// Voice chat for the whole run: the microphone and encoder while capture
// runs, a start under way, the retry time, and each talker's decoder.
struct VoiceChat {
    std::optional<VoiceCapture> capture;
    std::optional<audio::MicrophoneStart> opening;         // a start whose outcome has not come yet
    std::optional<Instant> next_start;                     // no start before this
    std::optional<std::string> last_error;             // the last "voice chat" failure printed
    std::uint16_t sequence = 0;                        // the player's voice packets; wraps, never reset
    std::map<std::uint8_t, TalkerStream> decoders;     // by speaker client number
    std::optional<audio::VoiceDecoder> loopback_decoder;
};

// Where the player is this frame, settled once after the server's input.
struct Situation {
    bool watching_demo = false;
    bool in_game = false;
    bool not_in_game = true;
    bool off_server = true;
    bool spectator_view = false;
    bool passive = true;
    bool online_practice = false;
    bool local_game = false;
    bool offline_practice = false;
    bool operator==(const Situation&) const = default;
};

// A bot of the offline practice game: the local game's slot it plays in and
// how it steers there.
struct OfflineBot {
    std::uint64_t slot = 0;
    BotMove steering;
};

// One chat message of the log, when it arrived.
struct ChatEntry {
    std::string name;  // the display name: " (spectator)" behind a spectator's
    std::string message;
    Instant arrived{};
};

// A join waiting for its ticket from the backend.
struct PendingJoin {
    std::string address;  // as typed
    KeyPair keys;
    Instant deadline{};
};

// What the next connect joins with: the key pair a ticket was made for.
struct PreparedConnect {
    KeyPair keys;
    std::optional<std::string> ticket;
};

}  // namespace varlo
