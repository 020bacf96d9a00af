#pragma once

// The practice bots' part of the frame's input step. Online (or with a
// demo), every bot of the server view gets a copy of the player's command
// (which its mirror move sets replay) and who its owner is, then runs its
// frame. Offline, every bot of the local game faces the local player,
// keeps its distance, strafes, jumps and slides, and its command runs in
// the local game before the local player's own.
// Entry points: owner_number, online_bots_step, steer_offline_bots.

#include <cstdint>
#include <optional>

#include "game/move_records.hpp"

namespace varlo {

struct ClientApp;

// The player's own client number: the server's word on "connected" while
// connected online, the recording player's while a demo plays that named
// it; none otherwise.
std::optional<std::uint8_t> owner_number(const ClientApp& app);

// With a source: each PracticeBot in list order, with `frame_command` as
// its owner's command (duration 0).
void online_bots_step(ClientApp& app, const UserCmd& frame_command);

// Each offline bot in list order whose slot holds a player, steered at the
// local player for `duration_us`; nothing without a player in slot 0.
void steer_offline_bots(ClientApp& app, std::uint32_t duration_us);

}  // namespace varlo
