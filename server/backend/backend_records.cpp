/*
 * Parses the text of backend replies into typed records and reports unusable input as an empty
 * optional. A heartbeat answer is read all or nothing: one malformed broadcast or ban, or a
 * repeated key, rejects the whole of it. Fight and rating replies are read more leniently: a
 * repeated key keeps its last value, and each of the two fight records stands or falls alone. The
 * helpers check a value's JSON type before they get it, because a get of the wrong type throws. No
 * state is kept between calls.
 */
#include "server/backend/backend_records.hpp"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "common/text.hpp"

namespace varlo {
namespace {

using Json = nlohmann::json;

// Any valid point will do as the second operand: the addition fails exactly
// when the key does not decompress. This one is the base point.
constexpr Key32 base_point = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                              0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                              0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};

// Plain JSON, with the last of two equal keys kept.
std::optional<Json> parse_json(std::string_view text) {
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value,
    // which has to be tested for before use.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// JSON that gives no key twice in any one object.
std::optional<Json> parse_json_without_repeats(std::string_view text) {
    // One set of seen keys for each object still open, innermost last. The same name at another
    // depth is therefore no repeat: {"a":{"a":1}} passes, while {"a":1,"a":2} does not.
    std::vector<std::set<std::string>> open_objects;
    bool repeated = false;
    // The check has to run during the parse, because the finished object holds each key once and
    // no longer shows that one was given twice.
    Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            open_objects.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == Json::parse_event_t::key && !open_objects.empty()) {
            if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
        }
        // True keeps the element; false would drop it from the parsed value.
        return true;
    };
    Json value = Json::parse(text, watch, false);
    if (value.is_discarded() || repeated) return std::nullopt;
    return value;
}

// The parser stores a non-negative integer as unsigned, and is_number_integer holds for both
// kinds, so the unsigned case must be tested first. That way 9223372036854775808, one above the
// largest int64, is refused instead of wrapping to a negative number. A number written as 5.0 is a
// float and is refused as well.
std::optional<std::int64_t> as_int64(const Json& value) {
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<BroadcastJson> read_broadcast(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = value.find("id");
    auto text = value.find("text");
    if (id == value.end() || text == value.end() || !text->is_string()) return std::nullopt;
    std::optional<std::int64_t> number = as_int64(*id);
    if (!number) return std::nullopt;
    return BroadcastJson{*number, text->get<std::string>()};
}

std::optional<BanJson> read_ban(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto steam_id = value.find("steam_id");
    auto reason = value.find("reason");
    if (steam_id == value.end() || !steam_id->is_string() || reason == value.end() || !reason->is_string())
        return std::nullopt;
    BanJson ban{steam_id->get<std::string>(), reason->get<std::string>(), std::nullopt};
    auto ends = value.find("ends");
    // A missing "ends" and a null one both mean a ban without end. Anything else must fit an
    // int64; a bad value rejects the entry, so it cannot turn into a ban without end.
    if (ends != value.end() && !ends->is_null()) {
        ban.ends = as_int64(*ends);
        if (!ban.ends) return std::nullopt;
    }
    return ban;
}

// "rating" and "provisional" are required, but a "peak" or "change" of the wrong type is only left
// empty and does not cost the record. With `with_change` false, a "change" in the reply is
// ignored.
std::optional<RatingReply> read_rating_entry(const Json& value, bool with_change) {
    if (!value.is_object()) return std::nullopt;
    auto rating = value.find("rating");
    auto provisional = value.find("provisional");
    if (rating == value.end() || !rating->is_number()) return std::nullopt;
    if (provisional == value.end() || !provisional->is_boolean()) return std::nullopt;
    RatingReply reply;
    reply.rating = rating->get<double>();
    reply.provisional = provisional->get<bool>();
    auto peak = value.find("peak");
    if (peak != value.end() && peak->is_number()) reply.peak = peak->get<double>();
    auto change = value.find("change");
    if (with_change && change != value.end() && change->is_number()) reply.change = change->get<double>();
    return reply;
}

std::optional<RatingReply> read_player(const Json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    auto entry = reply.find(key);
    if (entry == reply.end()) return std::nullopt;
    return read_rating_entry(*entry, true);
}

}  // namespace

bool decompresses_to_curve_point(const Key32& key) {
    // sodium_init gives 0 the first time and 1 when the library is already set up, so only a
    // negative result is a failure and calling it on every check is fine.
    if (sodium_init() < 0) return false;
    unsigned char sum[crypto_core_ed25519_BYTES];
    return crypto_core_ed25519_add(sum, key.data(), base_point.data()) == 0;
}

std::optional<Key32> read_backend_key(std::string_view text) {
    std::optional<std::vector<uint8_t>> bytes = decode_hex(trim_white_space(text));
    // The size must be checked before the copy, which writes as many bytes as were decoded: 66 hex
    // digits would give 33 bytes for a 32-byte key.
    if (!bytes || bytes->size() != Key32{}.size()) return std::nullopt;
    Key32 key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    if (!decompresses_to_curve_point(key)) return std::nullopt;
    return key;
}

std::optional<Answer> read_answer(std::string_view body) {
    std::optional<Json> value = parse_json_without_repeats(body);
    if (!value || !value->is_object()) return std::nullopt;
    Answer answer;
    // A missing key leaves the field at its default, while a key that is present with the wrong
    // type, null included, rejects the answer. The two lists below follow the same rule, so {}
    // reads as not official with no broadcasts and no bans.
    if (auto official = value->find("official"); official != value->end()) {
        if (!official->is_boolean()) return std::nullopt;
        answer.official = official->get<bool>();
    }
    if (auto broadcasts = value->find("broadcasts"); broadcasts != value->end()) {
        if (!broadcasts->is_array()) return std::nullopt;
        for (const Json& entry : *broadcasts) {
            std::optional<BroadcastJson> broadcast = read_broadcast(entry);
            if (!broadcast) return std::nullopt;
            answer.broadcasts.push_back(std::move(*broadcast));
        }
    }
    if (auto bans = value->find("bans"); bans != value->end()) {
        if (!bans->is_array()) return std::nullopt;
        for (const Json& entry : *bans) {
            std::optional<BanJson> ban = read_ban(entry);
            if (!ban) return std::nullopt;
            answer.bans.push_back(std::move(*ban));
        }
    }
    return answer;
}

// A body that does not parse gives the same result as one without usable records, both sides
// empty, so a caller cannot tell the two apart.
FightReply read_fight_reply(std::string_view body) {
    std::optional<Json> value = parse_json(body);
    if (!value) return {};
    return FightReply{read_player(*value, "a"), read_player(*value, "b")};
}

std::optional<RatingReply> read_rating_lookup(std::string_view body) {
    std::optional<Json> value = parse_json(body);
    if (!value) return std::nullopt;
    return read_rating_entry(*value, false);
}

Rating rating_of(const RatingReply& reply) {
    Rating rating;
    // A rating that is not a number would pass the clamp unchanged.
    double rounded = std::isnan(reply.rating) ? 0.0 : std::clamp(std::round(reply.rating), 0.0, 65535.0);
    // The value must already be within 0..65535 here, as converting a double outside the target's
    // range is undefined. So 1499.5 gives 1500, -20 gives 0 and 70000 gives 65535.
    rating.number = static_cast<std::uint16_t>(rounded);
    rating.provisional = reply.provisional;
    if (reply.peak) {
        double peak = *reply.peak;
        // Tested from the highest bound down, so the first match is the right tier. The peak is
        // compared unrounded, unlike the rating: 2399.9 gives tier 2, not 3.
        rating.tier = peak >= 2500 ? 4 : peak >= 2400 ? 3 : peak >= 2300 ? 2 : peak >= 2200 ? 1 : 0;
    }
    return rating;
}

}  // namespace varlo
