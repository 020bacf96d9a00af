#pragma once

// The frame's input command and where it goes, once per frame after the
// game commands: without a server (or before the connection is up) it
// drives the local game's player 0; with the local spectator camera active
// it flies that camera; during a demo the recorded command sets the held
// actions and the view instead; online it is numbered, predicted and sent
// in an input message with the two sent before it, at most cl_cmdrate
// times a second. The same step sets the master volume, turns the view to
// a local spawn and sums the raw mouse motion for in_debugmouse.
// Entry points: frame_command, command_duration_us, command_rate,
// antilag_time_us, input_command_step.

#include <chrono>
#include <cstdint>

#include "game/move_records.hpp"
#include "platform/instant.hpp"

namespace varlo {

struct ClientApp;
struct ServerView;

// The longest a command may cover, microseconds; a longer frame is cut down.
inline constexpr std::uint32_t longest_command_us = 200'000;
// Each input message repeats the commands sent before it, so a lost one
// still arrives with one of the next two.
inline constexpr std::size_t commands_per_message = 3;

// The command the held actions, the view and the weapon choice make now,
// covering `duration_us`.
UserCmd frame_command(const ClientApp& app, std::uint32_t duration_us);

// The frame step in whole microseconds, at most longest_command_us.
std::uint32_t command_duration_us(std::chrono::nanoseconds frame_step);

// Commands per second: cl_cmdrate limited to 10..1000; a value that is not a
// number counts as 250, so sending never stops.
float command_rate(float cl_cmdrate);

// The server time, in microseconds, the server should judge the shots of a
// command sent now against: with "source" the time the other players are
// drawn at (the clock less the interpolation delay); with "q3" by
// cl_antilag: below 0 or not a number the drawn time, 0 the current time,
// above 0 the current time less that many milliseconds but never before
// the drawn time. 0 while the clock has not been set.
std::uint64_t antilag_time_us(const ServerView& view, Instant now, double interpolation_delay_ms, float cl_antilag);

// The whole step for the frame.
void input_command_step(ClientApp& app);

}  // namespace varlo
