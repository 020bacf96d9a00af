#pragma once

// Every request the server makes of the backend, each built from its parts
// (bodies, paths, headers) and sent through an agent, plus the log-safe form
// of what the backend says. Entry points: the request bodies, fetch_backend_key,
// post_heartbeat, send_leave, post_fight_report, get_rating, log_safe_reply.
// No thread and no retry lives here; the threads decide those.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "net/crypto.hpp"
#include "server/backend/heartbeat_status.hpp"
#include "game/ranked_fight.hpp"
#include "server/backend/http_agent.hpp"

namespace varlo {

// The base address of every backend request: white space off both ends,
// then every '/' off the end.
std::string trim_base_url(std::string_view sv_master);

// The heartbeat body: compact JSON with the keys broadcast, map, mode, name,
// players (each name, steam_id as decimal text or null), port, public.
std::string heartbeat_body(const HeartbeatStatus& status, std::uint16_t port, std::uint64_t highest_broadcast_id);

// {"port":N}
std::string leave_body(std::uint16_t port);

// "win", "loss", "null", "draw" for the result codes 0 to 3. A code beyond
// them is a broken invariant and ends the program.
std::string_view fight_result_word(std::uint8_t result);

// {"id":"…","mode":"…","a":"…","b":"…","result":"…","damage_a":N,"damage_b":N}
std::string fight_report_body(const RankedFight& fight);

// "/ranked/{mode}/{steam id}"
std::string rating_lookup_path(std::string_view mode, std::uint64_t steam_id);

// GET /auth/pubkey. A status of 400 or more fails with "http status: {}", an
// unreadable body with its read failure, a text that is no usable key with
// "not a key".
Result<Key32> fetch_backend_key(HttpAgent& agent, std::string_view base);

// POST /servers/heartbeat with a body from heartbeat_body.
Result<HttpReply> post_heartbeat(HttpAgent& agent, std::string_view base, std::string_view body);

// POST /servers/leave; whatever happens is not looked at.
void send_leave(HttpAgent& agent, std::string_view base, std::uint16_t port);

// POST /ranked/fight with "Authorization: Bearer {ranked key}".
Result<HttpReply> post_fight_report(HttpAgent& agent, std::string_view base, const RankedFight& fight,
                                    std::string_view ranked_key);

// GET /ranked/{mode}/{steam id}.
Result<HttpReply> get_rating(HttpAgent& agent, std::string_view base, std::string_view mode,
                             std::uint64_t steam_id);

// How much of a reply body a console line quotes.
inline constexpr std::size_t max_logged_reply_chars = 300;

// A reply body or other backend text made safe for a console line: control
// characters escaped, at most max_logged_reply_chars characters, so the
// backend cannot end the line or forge one.
std::string log_safe_reply(std::string_view text);

}  // namespace varlo
