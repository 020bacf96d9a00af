/*
 * Drives real network clients through a test: poll() takes in events and snapshots, send() answers
 * with numbered commands, and play_until() alternates the two for a whole group on a fixed
 * schedule. The snapshot history links both directions, since its newest entry supplies the
 * acknowledgement sent out, while a snapshot's own ack trims the commands still to be repeated.
 * Events stay in arrival order for the client's lifetime, so the text and disconnect queries
 * search the whole session, not just the last poll.
 */
#include "tests/support/game_client.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include <fmt/format.h>

#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "platform/fatal.hpp"

namespace varlo::test {

namespace {

// At one command per 4 ms step, 16 commands cover 64 ms of lost packets before a command drops out
// unconfirmed.
constexpr std::size_t most_commands_sent = 16;
constexpr float standing_eye_height = 26;

}  // namespace

std::unique_ptr<GameClient> GameClient::open(std::uint16_t port, std::string_view name) {
    // Each client gets a fresh keypair, so several in one test have separate identities.
    Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port), name, std::string(version_tag),
                                               generate_keypair(), std::nullopt);
    if (!opened) {
        // Loopback with a port of the system's choosing: nothing a test
        // could go on from.
        fatal(fmt::format("client {}: {}", name, opened.error()));
    }
    return std::make_unique<GameClient>(std::move(*opened));
}

void GameClient::poll() {
    for (NetEvent& event : net_.poll(Clock::now())) {
        if (const auto* data = std::get_if<NetEvent::Unreliable>(&event.value)) {
            // Byte 5 is nonzero when the snapshot was coded against a base; a message too short to
            // have it counts as not against one.
            const bool against_base = data->data.size() > 5 && data->data[5] != 0;
            if (std::optional<Snapshot> snapshot = read_snapshot(history_, data->data)) {
                if (!first_snapshot_full) first_snapshot_full = !against_base;
                ++(against_base ? delta_snapshots : full_snapshots);
                // The ack covers every command up to its number: with 5, 6 and 7 waiting, an ack
                // of 6 leaves only 7.
                std::erase_if(unconfirmed_,
                              [&](const NumberedCmd& sent) { return sent.number <= snapshot->ack; });
            } else {
                ++undecodable_snapshots;
            }
        }
        // Moved last, because the snapshot bytes read above belong to this event.
        events_.push_back(std::move(event));
    }
}

void GameClient::send(const UserCmd& command) {
    unconfirmed_.push_back(NumberedCmd{.number = next_command_++, .cmd = command});
    // The new command is already in the list, so trimming from the front drops the oldest: a 17th
    // entry pushes out the first.
    if (unconfirmed_.size() > most_commands_sent) {
        unconfirmed_.erase(unconfirmed_.begin(),
                           unconfirmed_.begin() + static_cast<std::ptrdiff_t>(unconfirmed_.size() - most_commands_sent));
    }
    // Without a decoded snapshot there is nothing to acknowledge, so the ack stays empty.
    const InputMessage message{.antilag_time = 0,
                               .ack = history_.empty() ? std::nullopt : std::optional(history_.back().seq),
                               .commands = unconfirmed_};
    net_.send_unreliable(write_input_message(message), Clock::now());
}

void GameClient::send_text(std::string_view text) {
    net_.send_reliable({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, Clock::now());
}

std::vector<std::string> GameClient::reliable_texts() const {
    std::vector<std::string> texts;
    for (const NetEvent& event : events_) {
        if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
            texts.emplace_back(reliable->data.begin(), reliable->data.end());
        }
    }
    return texts;
}

bool GameClient::heard(std::string_view text) const {
    return std::ranges::any_of(reliable_texts(), [&](const std::string& t) { return t == text; });
}

bool GameClient::heard_prefix(std::string_view prefix) const {
    return std::ranges::any_of(reliable_texts(), [&](const std::string& t) { return t.starts_with(prefix); });
}

std::optional<std::string> GameClient::disconnect_reason() const {
    for (const NetEvent& event : events_) {
        if (const auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) return gone->reason;
    }
    return std::nullopt;
}

// The pointer leads into the history, which poll() changes, so fetch it again after each poll.
const EntityState* GameClient::entity(std::uint64_t slot) const {
    const Snapshot* newest = latest();
    if (newest == nullptr) return nullptr;
    for (const EntityState& entity : newest->entities) {
        if (entity.slot == slot) return &entity;
    }
    return nullptr;
}

bool play_until(GameClients& clients, const CommandFor& command, const std::function<bool()>& done,
                std::chrono::milliseconds timeout, SendTiming timing) {
    const Instant start = Clock::now();
    const Instant end = start + timeout;
    // Each client's next send; the clients are added to as they join.
    std::vector<Instant> next_send;
    // Multiplies before dividing to keep whole milliseconds: when spread, four clients start at 0,
    // 1, 2 and 3 ms.
    const auto first_send = [&](std::size_t at) {
        if (timing == SendTiming::together || clients.empty()) return start;
        return start + command_step * static_cast<std::int64_t>(at) / static_cast<std::int64_t>(clients.size());
    };
    while (Clock::now() < end) {
        // Polling comes before the check, so `done` sees what has just arrived.
        for (auto& client : clients) client->poll();
        if (done()) return true;
        Instant wake = Clock::now() + std::chrono::milliseconds(1);
        if (command) {
            while (next_send.size() < clients.size()) next_send.push_back(first_send(next_send.size()));
            const Instant now = Clock::now();
            for (std::size_t at = 0; at < clients.size(); ++at) {
                if (now < next_send[at]) continue;
                // Advances from the planned time, not from now, so a late pass does not lower the
                // rate. A client due at 0 ms but reached at 10 ms sends for 0, 4 and 8 ms in
                // successive passes, then waits for 12. The step is used up even when `command`
                // gives nothing.
                next_send[at] += command_step;
                if (std::optional<UserCmd> cmd = command(*clients[at])) clients[at]->send(*cmd);
            }
            // Wakes for the earliest send if that is sooner than the next poll; a time already
            // past means no sleep.
            for (const Instant each : next_send) wake = std::min(wake, each);
        }
        std::this_thread::sleep_until(wake);
    }
    // One last check, for a condition that came true during the final sleep.
    return done();
}

bool poll_until(GameClients& clients, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return play_until(clients, CommandFor{}, done, timeout);
}

bool join_clients(GameClients& clients, std::uint16_t port, const std::vector<std::string>& names,
                  const CommandFor& meanwhile) {
    for (const std::string& name : names) {
        // Added before it connects, because play_until polls only the clients in the list.
        // `meanwhile` is therefore asked about this one too, before it has connected, and a client
        // that fails to connect stays in the list.
        clients.push_back(GameClient::open(port, name));
        if (!play_until(clients, meanwhile, [&] { return clients.back()->connected(); })) return false;
    }
    return true;
}

// Despite its name, `eye_origin` is the player's origin; the eye height is added here. Pitch is
// positive downwards: from the origin 0,0,0 to 100,0,-74, dz is -100 over a distance of 100,
// giving yaw 0 and pitch 45.
UserCmd aimed_at(const Vec3& eye_origin, const Vec3& target) {
    const float dx = target.x - eye_origin.x;
    const float dy = target.y - eye_origin.y;
    const float dz = target.z - (eye_origin.z + standing_eye_height);
    const float degrees = 180.0f / std::numbers::pi_v<float>;
    return UserCmd{.duration_us = 4000,
                   .yaw = std::atan2(dy, dx) * degrees,
                   .pitch = -std::atan2(dz, std::hypot(dx, dy)) * degrees};
}

}  // namespace varlo::test
