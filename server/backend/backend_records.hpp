#pragma once

// The backend's replies read into records: the public key, the heartbeat's
// answer (official flag, broadcasts, bans), fight and rating replies, and the
// rating a reply gives. Entry points: read_backend_key, read_answer,
// read_fight_reply, read_rating_lookup, rating_of. Pure: no request is made
// here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_texts.hpp"
#include "net/crypto.hpp"

namespace varlo {

// The reply of /auth/pubkey: 64 hex digits of either case, white space
// around allowed, whose 32 bytes decompress to a point of the Ed25519 curve.
std::optional<Key32> read_backend_key(std::string_view text);

// Whether the 32 bytes decompress to a curve point (identity, small-order
// and non-canonical encodings included; the signature check refuses those).
bool decompresses_to_curve_point(const Key32& key);

struct BroadcastJson {
    std::int64_t id = 0;
    std::string text;
    friend bool operator==(const BroadcastJson&, const BroadcastJson&) = default;
};

struct BanJson {
    std::string steam_id;  // decimal text as the backend gave it
    std::string reason;
    std::optional<std::int64_t> ends;  // Unix seconds; none for a ban without end
    friend bool operator==(const BanJson&, const BanJson&) = default;
};

// The master's reply to a heartbeat.
struct Answer {
    bool official = false;
    std::vector<BroadcastJson> broadcasts;
    std::vector<BanJson> bans;
    friend bool operator==(const Answer&, const Answer&) = default;
};

// A JSON object whose keys may each be missing and whose other keys are
// ignored. Nothing when the text is no JSON, has anything but white space
// after the object, gives a key twice in one object, misses a required key
// or has a value of the wrong type.
std::optional<Answer> read_answer(std::string_view body);

// One player's rating record as the backend sends it.
struct RatingReply {
    double rating = 0;
    bool provisional = false;
    std::optional<double> peak;    // none when missing or not a number
    std::optional<double> change;  // fight replies only
    friend bool operator==(const RatingReply&, const RatingReply&) = default;
};

// The reply of a fight report: the records under "a" and "b", each none when
// missing or unusable ("rating" not a number, "provisional" not a boolean).
struct FightReply {
    std::optional<RatingReply> a;
    std::optional<RatingReply> b;
    friend bool operator==(const FightReply&, const FightReply&) = default;
};

// Both readers give nothing for a body that is no JSON or has anything but
// white space after the value.
FightReply read_fight_reply(std::string_view body);
// The reply of a rating look-up: one record, its "change" not read.
std::optional<RatingReply> read_rating_lookup(std::string_view body);

// The rating a record gives: the value rounded (halves away from zero) and
// held to 0..65535, the title tier from the peak (2200 "cm", 2300 "m",
// 2400 "im", 2500 "gm"; none without a peak), and the provisional flag.
Rating rating_of(const RatingReply& reply);

}  // namespace varlo
