/*
 * Turns one reliable text message of a client into a typed command and runs the handler for it.
 * The bytes are repaired to valid UTF-8, matched by prefix and then as whole trimmed words, and
 * become one alternative of a variant, whose type picks the branch in std::visit. Decoding reads
 * no host state: whether the sender spectates is looked up first and passed in. Some limits apply
 * on dispatch: god and noclip pass the cheats gate, join and spectate need a broadcast token.
 */
#include "server/host/client_command.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "server/host/broadcast_budget.hpp"
#include "server/host/chat.hpp"
#include "server/host/client_settings.hpp"
#include "server/host/client_log.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/host/joining.hpp"
#include "common/log_text.hpp"
#include "server/host/practice_commands.hpp"
#include "server/host/spectating.hpp"

namespace varlo {

using namespace client_command;

namespace {

// The rest may be empty: "say " yields an empty view, while "say" does not match at all. The view
// points into the caller's text, so the decoder copies it into a std::string before that text goes
// away.
std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text.substr(prefix.size());
}

bool is_spectator(const Host& host, std::uint64_t client) {
    return client < host.clients.size() && host.clients[client].spectator.mode != SpectatorMode::none;
}

}  // namespace

ClientCommand decode_client_command(std::span<const std::uint8_t> bytes, bool sender_is_spectator) {
    std::string raw = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // These four are matched before trimming, so that the argument keeps its own white space. In
    // return, leading white space defeats them: " say hi" falls through to the trimmed text "say
    // hi", which equals no word below, and ends as Unknown.
    if (auto rest = after_prefix(raw, "say ")) return Say{std::string(*rest)};
    if (auto rest = after_prefix(raw, "sendconfig ")) return SendConfig{std::string(*rest)};
    if (auto rest = after_prefix(raw, "sens ")) return SetSens{std::string(*rest)};
    if (auto rest = after_prefix(raw, "callvote kick ")) return CallVoteKick{std::string(*rest)};
    std::string_view trimmed = trim_white_space(raw);
    if (trimmed == "god") return God{};
    if (trimmed == "join") return Join{};
    if (trimmed == "noclip") return Noclip{};
    if (trimmed == "vote no") return Vote{false};
    if (trimmed == "respawn") return RespawnSelf{};
    if (trimmed == "freefly") return Freefly{};
    if (trimmed == "vote yes") return Vote{true};
    if (trimmed == "spectate") return Spectate{};
    // Just these two full strings get through, so the last character alone decides the value;
    // "competitive 2" ends as Unknown.
    if (trimmed == "competitive 0" || trimmed == "competitive 1") return Competitive{trimmed.ends_with('1')};
    if (sender_is_spectator) {
        // Matched on the trimmed text, so "follow " with no target has lost its space and ends as
        // Unknown, as does a follow from a client that is not spectating.
        if (auto rest = after_prefix(trimmed, "follow ")) return Follow{std::string(*rest)};
    }
    if (trimmed == "savepos") return SavePos{};
    if (trimmed == "loadpos") return LoadPos{};
    return Unknown{std::string(trimmed)};
}

bool cheats_allowed(const Host& host, const GameState& game, const Console& console) {
    return console[host.cvars.cheats].number != 0 || game.preset.practice;
}

void handle_client_command(Host& host, GameState& game, Console& console, Instant now, std::uint64_t client,
                           std::span<const std::uint8_t> bytes, std::vector<std::string>& log) {
    ClientCommand command = decode_client_command(bytes, is_spectator(host, client));
    // Returns whether the command may go on. When it may not, the client has already been sent the
    // reason, so the branch simply skips its handler.
    auto cheats_gate = [&](std::string_view name) {
        if (cheats_allowed(host, game, console)) return true;
        std::string refusal = print_message(fmt::format("{} needs sv_cheats 1 on the server", name));
        send_host_message(host, client, refusal, now, log);
        return false;
    };
    std::visit(
        [&]<typename Command>(const Command& c) {
            // The chain has no final else: a new variant alternative without a branch here still
            // compiles and does nothing when it arrives.
            if constexpr (std::is_same_v<Command, SendConfig>) {
                handle_sendconfig(host, client, c.rest, now, log);
            } else if constexpr (std::is_same_v<Command, SetSens>) {
                handle_sens(host, client, c.text);
            } else if constexpr (std::is_same_v<Command, CallVoteKick>) {
                handle_callvote_kick(host, client, c.client, now, log);
            } else if constexpr (std::is_same_v<Command, God>) {
                if (cheats_gate("god")) handle_god(host, game, client, now, log);
            } else if constexpr (std::is_same_v<Command, Noclip>) {
                if (cheats_gate("noclip")) handle_noclip(game, client);
            } else if constexpr (std::is_same_v<Command, RespawnSelf>) {
                handle_respawn(host, game, console, client, now, log);
            } else if constexpr (std::is_same_v<Command, SavePos>) {
                handle_savepos(host, game, client, now, log);
            } else if constexpr (std::is_same_v<Command, LoadPos>) {
                handle_loadpos(host, game, console, client, now, log);
            } else if constexpr (std::is_same_v<Command, Competitive>) {
                handle_competitive(host, game, console, client, c.on, now, log);
            } else if constexpr (std::is_same_v<Command, Vote>) {
                handle_vote_answer(host, client, c.yes, now, log);
            } else if constexpr (std::is_same_v<Command, Say>) {
                handle_say(host, console, now, client, c.text, log);
            } else if constexpr (std::is_same_v<Command, Join>) {
                // Each toggle is announced to everyone: bounded like the other broadcasts.
                if (take_token(host.clients[client].broadcast, now)) {
                    handle_join(host, game, client, console, now, log);
                }
            } else if constexpr (std::is_same_v<Command, Spectate>) {
                // Draws on the same budget as join and sendconfig, so switching back and forth
                // gets no second allowance. Without a token the command is dropped with no reply.
                if (take_token(host.clients[client].broadcast, now)) {
                    handle_spectate(host, game, client, now, log);
                }
            } else if constexpr (std::is_same_v<Command, Freefly>) {
                handle_freefly(host, game, client, now, log);
            } else if constexpr (std::is_same_v<Command, Follow>) {
                handle_follow(host, game, client, c.target, now, log);
            } else if constexpr (std::is_same_v<Command, Unknown>) {
                // The text is the client's own, so it passes through log_safe_text before it
                // reaches the log.
                log_client_line(host, client,
                                fmt::format("client {} sent an unknown command: {}", client, log_safe_text(c.trimmed)),
                                now, log);
            }
        },
        command);
}

}  // namespace varlo
