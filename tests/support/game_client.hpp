#pragma once

// A game client as tests and benchmarks play it against a running server: a
// real NetClient on loopback that keeps every event, decodes its snapshots
// into a history as a game client does, and sends input commands that it
// repeats until a snapshot confirms them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "net/net_client.hpp"
#include "net/net_event.hpp"

namespace varlo::test {

class GameClient {
public:
    // A client of the server on 127.0.0.1 at that port; it connects in the
    // polls that follow.
    static std::unique_ptr<GameClient> open(std::uint16_t port, std::string_view name);

    explicit GameClient(NetClient net) : net_(std::move(net)) {}

    // Takes what came: events are kept, snapshots decoded into the history.
    void poll();

    // Sends the command with the next number, together with the ones no
    // snapshot has confirmed yet (the newest 16), acknowledging the newest
    // snapshot held.
    void send(const UserCmd& command);

    // A reliable text to the server, such as "follow 2".
    void send_text(std::string_view text);

    // Holds back everything the client sends by this long, as a far-away
    // player's network would.
    void set_latency(std::chrono::milliseconds latency) { net_.simulator().latency = latency; }

    bool connected() const { return net_.is_connected(); }
    std::optional<std::uint64_t> slot() const { return net_.client_number(); }
    const std::string& name() const { return net_.name(); }

    std::vector<std::string> reliable_texts() const;
    bool heard(std::string_view text) const;
    bool heard_prefix(std::string_view prefix) const;
    std::optional<std::string> disconnect_reason() const;

    const SnapshotHistory& history() const { return history_; }
    const Snapshot* latest() const { return history_.empty() ? nullptr : &history_.back(); }
    // The other player with that slot in the newest snapshot.
    const EntityState* entity(std::uint64_t slot) const;

    // How the snapshots came: coded in full, against a base, or not decodable.
    std::size_t full_snapshots = 0;
    std::size_t delta_snapshots = 0;
    std::size_t undecodable_snapshots = 0;
    std::optional<bool> first_snapshot_full;

private:
    NetClient net_;
    std::vector<NetEvent> events_;
    SnapshotHistory history_;
    std::uint32_t next_command_ = 1;
    std::vector<NumberedCmd> unconfirmed_;
};

using GameClients = std::vector<std::unique_ptr<GameClient>>;

// What a client sends at a command step; none sends nothing.
using CommandFor = std::function<std::optional<UserCmd>(GameClient&)>;

// The length of one command step, as a client at 250 frames a second sends.
inline constexpr std::chrono::milliseconds command_step{4};

// When in a command step the clients send: all at its start (as one program
// driving them all would), or each at its own point of it, spread evenly in
// client order (as players on separate machines do).
enum class SendTiming { together, spread };

// Polls every client about every millisecond and, every command step, has
// each send the command `command` gives it, until `done` holds or the
// timeout passes. Whether `done` held.
bool play_until(GameClients& clients, const CommandFor& command, const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30),
                SendTiming timing = SendTiming::together);

// The same without commands.
bool poll_until(GameClients& clients, const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Opens one client per name and adds it to `clients`, each after the one
// before has connected, so that they take the free slots in order. False
// when one did not connect within the usual time. Meanwhile the clients
// already connected send the commands `meanwhile` gives them, as a game
// client sends its input every frame; without it they only poll.
bool join_clients(GameClients& clients, std::uint16_t port, const std::vector<std::string>& names,
                  const CommandFor& meanwhile = {});

// The view angles from the client's eye (standing) to a point.
UserCmd aimed_at(const Vec3& eye_origin, const Vec3& target);

}  // namespace varlo::test
