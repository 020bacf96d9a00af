/*
 * Builds the addresses and JSON bodies of the backend requests and sends them through the agent
 * the caller passes in. Paths are appended to the base as they are and start with a slash, so the
 * base should already have been through trim_base_url. Heartbeat, fight and rating replies go back
 * with their status unjudged, while fetch_backend_key reduces its reply to a key or a failure
 * text, and send_leave drops its result.
 */
#include "server/backend/backend_requests.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "server/backend/backend_records.hpp"
#include "common/log_text.hpp"
#include "platform/fatal.hpp"

namespace varlo {

// White space has to go first, since a trailing space would hide the slashes before it: " host// "
// becomes "host". Text of nothing but slashes ends up empty.
std::string trim_base_url(std::string_view sv_master) {
    std::string_view base = trim_white_space(sv_master);
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

std::string heartbeat_body(const HeartbeatStatus& status, std::uint16_t port, std::uint64_t highest_broadcast_id) {
    // The writer's objects keep their keys sorted, which is the order the
    // backend is sent: broadcast, map, mode, name, players, port, public.
    nlohmann::json players = nlohmann::json::array();
    for (const ListedPlayer& player : status.players) {
        nlohmann::json entry = nlohmann::json::object();
        entry["name"] = player.name;
        // As text, a 64-bit id keeps all its digits even in a reader that holds numbers as
        // doubles, which are exact only up to 2^53. A default-made json value is null, which
        // stands for a player without an id.
        entry["steam_id"] = player.steam_id ? nlohmann::json(fmt::format("{}", *player.steam_id)) : nlohmann::json();
        players.push_back(std::move(entry));
    }
    nlohmann::json body = nlohmann::json::object();
    body["broadcast"] = highest_broadcast_id;
    body["map"] = status.map;
    body["mode"] = status.mode;
    body["name"] = status.name;
    body["players"] = std::move(players);
    body["port"] = port;
    body["public"] = status.is_public;
    // A name that is not UTF-8 (a config can hold any bytes) is written with
    // U+FFFD in place of the bad bytes instead of failing the heartbeat.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Doubled braces are fmt's escape for literal ones, so port 27015 gives {"port":27015}.
std::string leave_body(std::uint16_t port) { return fmt::format(R"({{"port":{}}})", port); }

// The "null" for code 2 is an ordinary word: fight_report_body puts it in quotes, so the backend
// gets a string and not a JSON null.
std::string_view fight_result_word(std::uint8_t result) {
    switch (result) {
    case 0:
        return "win";
    case 1:
        return "loss";
    case 2:
        return "null";
    case 3:
        return "draw";
    default:
        fatal(fmt::format("fight result code {}", result));
    }
}

// Values go between the quotes as they stand, so a text field must hold nothing that JSON needs
// escaped.
std::string fight_report_body(const RankedFight& fight) {
    return fmt::format(R"({{"id":"{}","mode":"{}","a":"{}","b":"{}","result":"{}","damage_a":{},"damage_b":{}}})",
                       fight.id, fight.mode, fight.a, fight.b, fight_result_word(fight.result), fight.damage_a,
                       fight.damage_b);
}

std::string rating_lookup_path(std::string_view mode, std::uint64_t steam_id) {
    return fmt::format("/ranked/{}/{}", mode, steam_id);
}

// The checks run from the outside in: no reply, then the status, then the body, then its content.
// A 404 page is therefore reported as "http status: 404" and not as "not a key". The failure text
// is what key_failure_line later quotes on the console.
Result<Key32> fetch_backend_key(HttpAgent& agent, std::string_view base) {
    Result<HttpReply> reply = agent.get(fmt::format("{}/auth/pubkey", base));
    if (!reply) return failure(reply.error());
    if (reply->status >= 400) return failure(fmt::format("http status: {}", reply->status));
    if (!reply->body) return failure(reply->body.error());
    std::optional<Key32> key = read_backend_key(*reply->body);
    if (!key) return failure("not a key");
    return *key;
}

Result<HttpReply> post_heartbeat(HttpAgent& agent, std::string_view base, std::string_view body) {
    return agent.post_json(fmt::format("{}/servers/heartbeat", base), body);
}

void send_leave(HttpAgent& agent, std::string_view base, std::uint16_t port) {
    (void)agent.post_json(fmt::format("{}/servers/leave", base), leave_body(port));
}

Result<HttpReply> post_fight_report(HttpAgent& agent, std::string_view base, const RankedFight& fight,
                                    std::string_view ranked_key) {
    return agent.post_json(fmt::format("{}/ranked/fight", base), fight_report_body(fight), ranked_key);
}

Result<HttpReply> get_rating(HttpAgent& agent, std::string_view base, std::string_view mode,
                             std::uint64_t steam_id) {
    return agent.get(fmt::format("{}{}", base, rating_lookup_path(mode, steam_id)));
}

std::string log_safe_reply(std::string_view text) { return log_safe_text(text, max_logged_reply_chars); }

}  // namespace varlo
