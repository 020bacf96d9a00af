#include "server/host/votes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/decimal.hpp"
#include "common/text.hpp"
#include "server/host/broadcast_budget.hpp"
#include "common/log_text.hpp"
#include "server/host/client_log.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/host/peer_address.hpp"

namespace varlo {
namespace {

void send_to_all(Host& host, std::string_view message, Instant now, std::vector<std::string>& log) {
    for (std::size_t slot = 0; slot < host.clients.size(); ++slot) {
        if (host.net.is_occupied(slot)) send_host_message(host, slot, message, now, log);
    }
}

bool has_name(const Host& host, std::uint64_t client) {
    return client < host.clients.size() && host.clients[client].name.has_value();
}

std::string tabs_as_spaces(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '\t', ' ');
    return result;
}

}  // namespace

std::optional<std::string> start_vote_kick(VoteState& vote, std::uint64_t caller, std::uint64_t target,
                                           std::string_view name, Instant now) {
    if (caller == target) return "you can't vote to kick yourself";
    if (vote.running) return "a vote is already running";
    if (auto last = vote.vote_kick_cooldown.find(caller); last != vote.vote_kick_cooldown.end()) {
        Clock::duration passed = now > last->second ? now - last->second : Clock::duration::zero();
        if (passed < vote_kick_cooldown) {
            auto whole = std::chrono::duration_cast<std::chrono::seconds>(vote_kick_cooldown - passed).count();
            return fmt::format("you can start another vote kick in {} s", whole + 1);
        }
    }
    vote.vote_kick_cooldown[caller] = now;
    vote.running = RunningVote{.text = std::string(name), .ends = now + vote_length, .target = target, .yes = {caller}, .no = {}};
    return std::nullopt;
}

std::vector<std::uint64_t> vote_electorate(const Host& host, std::uint64_t target) {
    std::vector<std::uint64_t> electorate;
    for (std::uint64_t slot = 0; slot < host.clients.size(); ++slot) {
        if (slot != target && host.clients[slot].name) electorate.push_back(slot);
    }
    return electorate;
}

VoteCounts count_votes(const Host& host, const RunningVote& running) {
    VoteCounts counts;
    for (std::uint64_t slot : vote_electorate(host, running.target)) {
        ++counts.electorate;
        if (running.yes.contains(slot)) ++counts.yes;
        if (running.no.contains(slot)) ++counts.no;
    }
    counts.needed = counts.electorate / 2 + 1;
    return counts;
}

void send_vote_status(Host& host, Instant now, std::vector<std::string>& log) {
    if (!host.vote.running) return;
    const RunningVote& running = *host.vote.running;
    VoteCounts counts = count_votes(host, running);
    std::uint32_t seconds_left = 0;
    if (running.ends > now) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(running.ends - now).count();
        seconds_left = static_cast<std::uint32_t>((left + 999'999'999) / 1'000'000'000);
    }
    std::string message = vote_message(running.target, seconds_left, counts.yes, counts.no, counts.needed,
                                       tabs_as_spaces(running.text));
    send_to_all(host, message, now, log);
}

void handle_callvote_kick(Host& host, std::uint64_t client, std::string_view text, Instant now,
                          std::vector<std::string>& log) {
    if (!has_name(host, client)) return;
    std::optional<std::uint64_t> target = parse_unsigned<std::uint64_t>(trim_white_space(text));
    if (!target || !has_name(host, *target)) {
        send_host_message(host, client, print_message("no such player"), now, log);
        return;
    }
    std::string caller_name = *host.clients[client].name;
    std::string target_name = *host.clients[*target].name;
    for (std::size_t slot = 0; slot < host.clients.size(); ++slot) {
        if (!receiver_backlogged(host, slot)) continue;
        send_host_message(host, client, backlogged_print(host.clients[slot].name.value_or("")), now, log);
        return;
    }
    if (std::optional<std::string> refusal = start_vote_kick(host.vote, client, *target, target_name, now)) {
        send_host_message(host, client, print_message(*refusal), now, log);
        return;
    }
    send_to_all(host, print_message(fmt::format("{} started a vote to kick {}: f1 yes, f2 no", caller_name, target_name)),
                now, log);
    send_vote_status(host, now, log);
    log_client_line(host, client,
                    fmt::format("{} started a vote to kick {} (client {})", log_safe_text(caller_name),
                                log_safe_text(target_name), *target),
                    now, log);
}

void handle_vote_answer(Host& host, std::uint64_t client, bool yes, Instant now, std::vector<std::string>& log) {
    if (!host.vote.running) {
        send_host_message(host, client, print_message("no vote is running"), now, log);
        return;
    }
    RunningVote& running = *host.vote.running;
    if (client == running.target) {
        send_host_message(host, client, print_message("you can't vote on your own kick"), now, log);
        return;
    }
    if (!take_token(host.clients[client].broadcast, now)) return;
    (yes ? running.no : running.yes).erase(client);
    (yes ? running.yes : running.no).insert(client);
    send_vote_status(host, now, log);
}

std::optional<std::string> check_vote(Host& host, GameState& game, Instant now, const RemoveClient& remove_client,
                                      std::vector<std::string>& log) {
    if (!host.vote.running) return std::nullopt;
    const RunningVote running = *host.vote.running;
    enum class Outcome { passed, failed, left };
    Outcome outcome;
    if (!has_name(host, running.target)) {
        outcome = Outcome::left;
    } else {
        VoteCounts counts = count_votes(host, running);
        std::uint64_t half = counts.electorate / 2;
        if (counts.yes > half) {
            outcome = Outcome::passed;
        } else if (now >= running.ends || counts.electorate - counts.no <= half) {
            outcome = Outcome::failed;
        } else {
            return std::nullopt;
        }
    }
    host.vote.running.reset();
    std::string text = outcome == Outcome::passed   ? fmt::format("vote passed: {} kicked for 30 minutes", running.text)
                       : outcome == Outcome::failed ? fmt::format("vote to kick {} failed", running.text)
                                                    : fmt::format("vote over: {} left", running.text);
    send_to_all(host, voteend_message(outcome == Outcome::passed), now, log);
    send_to_all(host, print_message(text), now, log);
    if (outcome == Outcome::passed) {
        std::erase_if(host.vote.kick_blocks, [&](const KickBlock& block) { return block.until <= now; });
        Instant until = now + kick_block_length;
        if (running.target < host.clients.size() && host.clients[running.target].sign_in) {
            host.vote.kick_blocks.push_back({.key = *host.clients[running.target].sign_in, .until = until});
        }
        if (host.net.is_occupied(running.target)) {
            host.vote.kick_blocks.push_back(
                {.key = address_block_key(host.net.connections[running.target]->peer), .until = until});
        }
        remove_client(host, game, running.target, vote_kick_reason, now);
        host.last_periodic.reset();
    }
    return text;
}

}  // namespace varlo
