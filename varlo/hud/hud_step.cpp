/*
 * Turns one frame's client state into the text lines, gauges and fade strengths of the HUD.
 * hud_inputs copies the needed values out of ClientApp, then hud_step combines them with the cvars
 * into a fresh HudState and puts it in place of app.hud at the end. The formatting functions work
 * on their arguments alone, while the helpers in the second unnamed namespace choose between the
 * local game and a source (a connection or a demo) and decide whether a line appears. The run
 * timer and the fps text live on between frames in app.hud_memory, so the helpers for those two
 * change the app.
 */
#include "varlo/hud/hud_step.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/text.hpp"
#include "net/udp_socket.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/player.hpp"
#include "server/sim/tick_rate.hpp"
#include "varlo/demo/demo_controls.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/input_commands.hpp"
#include "varlo/online/net_statistics.hpp"
#include "varlo/online/snapshot_intake.hpp"
#include "varlo/menu/run_timer.hpp"
#include "varlo/hud/hit_feedback_step.hpp"
#include "varlo/hud/hud_crosshair.hpp"
#include "varlo/hud/target_labels.hpp"

namespace varlo {

namespace {


// A later instant minus an earlier one; zero when it is not earlier.
bool on(float value) { return value != 0.0f; }

// Rounds to the nearest integer, halves away from zero, so 59.5 prints as 60 and the text carries
// no decimals.
long long whole(double value) { return std::llround(value); }

}  // namespace

std::string run_timer_text(const RunTimer& timer, std::uint64_t game_time_us) {
    // Game time as instants on a clock of its own, for the one formatter.
    const auto at = [](std::uint64_t us) { return Instant{} + std::chrono::microseconds(us); };
    // A stopped timer hands over no start at all, so a stale start_time_us cannot leak into the
    // text. Running from 2,000,000 us with the game at 3,500,000 us, the formatter gets two
    // instants 1.5 s apart.
    return format_run_timer(timer.running ? std::optional(at(timer.start_time_us)) : std::nullopt, at(game_time_us));
}

void update_run_timer(RunTimer& timer, bool active, const MoveState& state, std::uint64_t game_time_us) {
    if (!active) {
        // The old start point may stay, because clearing armed forces a new one to be recorded on
        // the next active frame.
        timer.armed = false;
        timer.running = false;
        return;
    }
    // A changed teleport count means the player was put somewhere else, so the old start point no
    // longer applies. Without this test the jump itself would count as a move and start the run.
    if (!timer.armed || state.teleport_count != timer.spawn_count) {
        timer.armed = true;
        timer.running = false;
        timer.start_point = state.origin;
        timer.spawn_count = state.teleport_count;
    }
    // Once running, the start time stays fixed until the timer is disarmed or the teleport count
    // changes.
    if (timer.running) return;
    const double dx = double{state.origin.x} - timer.start_point.x;
    const double dy = double{state.origin.y} - timer.start_point.y;
    // This is the distance from the start point, not the path walked: stepping 0.6 units out and
    // back does not start the run, an offset of (0.8, 0.8) does, at about 1.13. Height is left
    // out, so jumping on the spot does not start it either.
    if (std::sqrt(dx * dx + dy * dy) > 1.0) {
        timer.running = true;
        timer.start_time_us = game_time_us;
    }
}

std::string fps_text(const FrameHistory& history, bool lows) {
    std::vector<double> ms;
    ms.reserve(history.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        ms.push_back(std::chrono::duration<double, std::milli>(history.at(i)).count());
    }
    // Longest frames come first, so the first k entries are the k slowest frames, which
    // fps_of_longest relies on.
    std::ranges::sort(ms, std::ranges::greater{});
    const auto fps_of_longest = [&](std::size_t count) {
        double sum = 0;
        for (std::size_t i = 0; i < count && i < ms.size(); ++i) sum += ms[i];
        const double mean = count == 0 ? 0.0 : sum / static_cast<double>(count);
        // The floor keeps the quotient finite when the history is empty or its times are zero, so
        // that whole() has a number it can round.
        return 1000.0 / std::max(mean, 0.000001);
    };
    const std::size_t n = ms.size();
    // The rate comes from the mean frame time, not from the mean of single rates: frames of 5 ms
    // and 15 ms average 10 ms and give 100 fps, not 133.
    const double average = fps_of_longest(n);
    if (!lows) return fmt::format("{} fps", whole(average));
    const auto low_count = [&](double share) {
        // The share is rounded up and then held between 1 and the number of frames. With 250
        // frames, 1% is 2.5 and takes the 3 longest, while 0.1% is 0.25 and takes the single
        // longest.
        const auto k = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * share));
        return std::max<std::size_t>(1, std::min(k, n));
    };
    return fmt::format("{} fps  1% {}  0.1% {}", whole(average), whole(fps_of_longest(low_count(0.01))),
                       whole(fps_of_longest(low_count(0.001))));
}

std::string frame_times_line(float cpu_ms, std::optional<float> gpu_ms) {
    if (!gpu_ms) return fmt::format("cpu {:.2f} ms  gpu -", cpu_ms);
    // Equal times count as cpu-bound, since the gpu must be strictly slower to be named.
    return fmt::format("cpu {:.2f} ms  gpu {:.2f} ms  {}", cpu_ms, *gpu_ms,
                       *gpu_ms > cpu_ms ? "gpu-bound" : "cpu-bound");
}

std::string server_text(std::string_view address, std::string_view ping, std::uint32_t mispredictions,
                        float last_error) {
    // The text starts with a line break because it is appended directly to the overlay's last
    // line, which has none.
    return fmt::format("\nserver {}  ping {}\nprediction errors {} (last {:.2f} units)", address, ping, mispredictions,
                       last_error);
}

std::string overlay_text(const OverlayFigures& figures) {
    // The floor of 0.001 ms avoids a division by zero before a frame time is known and caps the
    // figure at 1,000,000 fps.
    const double fps = 1000.0 / std::max(figures.average_frame_ms, 0.001);
    // Finiteness is tested first because clamp would let a NaN through. NaN and infinity both show
    // 250, while a finite 5000 shows 1000.
    const float tickrate =
        std::isfinite(figures.tickrate_cvar) ? std::clamp(figures.tickrate_cvar, 1.0f, 1000.0f) : 250.0f;
    return fmt::format(
        "{:.0f} fps  {:.2f} ms\ntick {} hz ({} last second)\ntick work {:.4f} ms (max {:.4f})\npos "
        "{:.0f} {:.0f} {:.0f}{}",
        fps, figures.average_frame_ms, tickrate, figures.ticks_last_second, figures.tick_work_ms_avg,
        figures.tick_work_ms_max, figures.origin.x, figures.origin.y, figures.origin.z,
        figures.noclip ? "  noclip" : "");
}

std::string accuracy_percent_text(std::optional<std::uint8_t> percent) {
    return percent ? fmt::format("{}%", *percent) : std::string("-%");
}

std::string spectate_line(const SpectateFigures& figures) {
    const std::string_view suffix = figures.online ? " · join to play" : "";
    // In free flight the name and the third-person flag are ignored, so the caller need not fill
    // them.
    if (!figures.following) return fmt::format("spectating · free fly   mouse1 follow a player{}", suffix);
    return fmt::format("spectating {} ({})   mouse1 next · mouse2 previous · space view{}", figures.followed_name,
                       figures.third_person ? "third person" : "first person", suffix);
}

std::vector<ScoreboardRow> sorted_score_rows(std::span<const ScoreRow> rows, std::span<const std::string> mute_list) {
    std::vector<ScoreboardRow> sorted;
    for (const ScoreRow& row : rows) {
        // Only the row's name is lower-cased here, so the entries of mute_list must already be
        // lower-case to match.
        sorted.push_back({row, std::ranges::find(mute_list, unicode_lower(row.name)) != mute_list.end()});
    }
    // The slot decides between equal scores and deaths, so tied players do not swap places when
    // the rows arrive in another order.
    std::ranges::stable_sort(sorted, [](const ScoreboardRow& a, const ScoreboardRow& b) {
        if (a.row.frags != b.row.frags) return a.row.frags > b.row.frags;
        if (a.row.deaths != b.row.deaths) return a.row.deaths < b.row.deaths;
        return a.row.slot < b.row.slot;
    });
    return sorted;
}

std::uint64_t hud_game_time_us(const ClientApp& app) {
    if (!has_source(app.server_view)) return app.game ? game_time_us(app.game->clock) : 0;
    // With a source the time is real time since its creation. A frame that started before then
    // counts as zero, because a negative span would wrap to a huge value in the unsigned result.
    const std::chrono::nanoseconds since_start = app.frame_start > app.server_view.created
                                                     ? app.frame_start - app.server_view.created
                                                     : std::chrono::nanoseconds{0};
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since_start).count());
}

namespace {

float cvar(const ClientApp& app, CvarHandle handle) { return app.console[handle].number; }

// The local game's player in slot 0, when there is one.
const Player* local_player(const ClientApp& app) {
    return app.game ? player(*app.game, 0) : nullptr;
}

// The pointer refers into score_rows and holds only until those rows change. Null means that no
// row has this client number, and callers then show "?".
const std::string* name_of(const ClientApp& app, std::uint8_t client) {
    const auto& rows = app.server_view.score_rows;
    const auto row = std::ranges::find(rows, client, &ScoreRow::slot);
    return row == rows.end() ? nullptr : &row->name;
}

// The network text: "\nnot connected" or the server text with what
// net_graph adds; nothing without a connection.
std::string network_text(const ClientApp& app, const HudInputs& inputs) {
    // Having no client and having one that is not connected are different results: the first adds
    // nothing to the overlay, the second says so.
    const NetClient* client = online_client(app.server_view);
    if (client == nullptr) return {};
    if (!client->is_connected()) return "\nnot connected";
    // The connection is checked apart from is_connected, and the line is still written without
    // one, with "-" as the address and no round-trip time for the ping.
    const Connection* connection = client->connection();
    const std::string ping = ping_text(connection != nullptr ? connection->srtt : std::nullopt);
    const std::string address = connection != nullptr ? socket_address_text(connection->peer) : std::string("-");
    std::string text =
        server_text(address, ping, app.server_view.prediction.mispredictions, app.server_view.prediction.last_error);
    if (on(cvar(app, app.cvars.net_graph))) {
        text += app.server_view.net_text;
        text += fmt::format("\nhits denied {}", inputs.hits_denied);
    }
    return text;
}

bool practice_timer_active(const ClientApp& app) {
    if (!has_source(app.server_view)) return app.situation.offline_practice;
    // Online, the timer stays cleared until the first snapshot has been seen, so it is not armed
    // at a position from before it.
    return app.situation.online_practice && app.server_view.first_snapshot_seen;
}

std::optional<std::string> run_timer_line(ClientApp& app, const HudInputs& inputs, std::uint64_t game_time_us) {
    RunTimer& timer = app.hud_memory.run_timer;
    const bool active = practice_timer_active(app);
    // The update runs before the early return so that leaving practice clears the timer. It also
    // runs before the text is made, so the frame that starts a run shows zero elapsed time.
    update_run_timer(timer, active, inputs.viewed, game_time_us);
    if (!active) return std::nullopt;
    std::string text = run_timer_text(timer, game_time_us);
    const float timescale = cvar_number_or_nan(app.console, app.cvars.timescale);
    if (!has_source(app.server_view) && std::isfinite(timescale)) {
        // Only slow motion is mentioned: 0.5 adds "0.5x speed", values below 0.1 show as 0.1x, and
        // 1 or more adds nothing.
        const float factor = std::max(timescale, 0.1f);
        if (factor < 1.0f) text = fmt::format("{}   {}x speed", text, factor);
    }
    return text;
}

std::optional<std::string> accuracy_line(const ClientApp& app, const HudInputs& inputs, bool hud_hidden) {
    if (hud_hidden) return std::nullopt;
    if (has_source(app.server_view)) {
        if (!app.situation.in_game || !on(cvar(app, app.cvars.cg_drawaccuracy)) || inputs.followed_stats_missing) {
            return std::nullopt;
        }
        // While a followed player's stats are present his accuracy is used even if it is absent,
        // giving "-%" instead of falling back to the own figure.
        const std::optional<std::uint8_t> accuracy =
            inputs.followed_stats ? inputs.followed_accuracy : app.server_view.values.accuracy;
        std::string line = fmt::format("acc {}", accuracy_percent_text(accuracy));
        if (app.situation.online_practice) {
            line = fmt::format("{}   dmg {}", line, app.server_view.values.damage_dealt);
        }
        return line;
    }
    const Player* player = local_player(app);
    if (!app.situation.offline_practice || app.offline_bots.empty() || player == nullptr) return std::nullopt;
    std::optional<std::uint8_t> accuracy;
    // An empty history leaves the accuracy absent, which also avoids dividing by zero. The integer
    // division drops the fraction, so 2 hits of 3 show 66%.
    if (!player->hit_history.empty()) {
        const auto hits = static_cast<std::size_t>(std::ranges::count(player->hit_history, true));
        accuracy = static_cast<std::uint8_t>(100 * hits / player->hit_history.size());
    }
    // Damage counts from the baseline: 340 dealt with a baseline of 100 shows 240.
    const std::uint32_t damage = player->damage_dealt - inputs.practice_damage_baseline;
    return fmt::format("acc {}   dmg {}", accuracy_percent_text(accuracy), damage);
}

void fight_lines(const ClientApp& app, HudState& hud, Instant now) {
    if (!on(cvar(app, app.cvars.cg_drawfight)) || !app.situation.in_game) return;
    const ServerView& view = app.server_view;
    const auto opponent_name = [&](std::optional<std::uint8_t> client) {
        const std::string* name = client ? name_of(app, *client) : nullptr;
        return name != nullptr ? *name : std::string("?");
    };
    // A current opponent takes precedence at full strength; the last result is considered only
    // when there is none.
    if (view.values.opponent) {
        hud.fight_text = fmt::format("you {}   {} {}", accuracy_percent_text(view.values.fight_accuracy),
                                     opponent_name(view.values.opponent),
                                     accuracy_percent_text(view.values.opponent_fight_accuracy));
        hud.fight_alpha = 1.0f;
        return;
    }
    if (!view.fight_result) return;
    const float shown_seconds = cvar(app, app.cvars.cg_fightresulttime);
    const double left = double{shown_seconds} - seconds_between(view.fight_result->made, now);
    // Written as a negated comparison so that a NaN time also hides the result instead of reaching
    // the alpha.
    if (!(left > 0.0)) return;
    const ShownFightResult& result = *view.fight_result;
    hud.fight_text = fmt::format("you {}   {} {}", accuracy_percent_text(result.fight_accuracy),
                                 opponent_name(result.opponent), accuracy_percent_text(result.opponent_fight_accuracy));
    // Full strength until half a second is left, then a linear fade: 0.25 s left gives 0.5.
    hud.fight_alpha = static_cast<float>(std::min(1.0, 2.0 * left));
}

std::vector<std::string> corner_lines(ClientApp& app, Instant now) {
    std::vector<std::string> lines;
    if (on(cvar(app, app.cvars.cg_drawframetimes)))
        lines.push_back(frame_times_line(app.cpu_ms, app.renderer->gpu_ms()));
    if (on(cvar(app, app.cvars.cg_drawfps))) {
        FpsStats& stats = app.hud_memory.fps_stats;
        // The text is remade the first time, after half a second, or when the clock reads earlier
        // than the last refresh; without that last case it would stand still until the clock
        // caught up. A change of cg_drawfpslows therefore shows only at the next refresh.
        if (!stats.refreshed || seconds_between(*stats.refreshed, now) >= 0.5 || now < *stats.refreshed) {
            stats.text = fps_text(app.frame_history, on(cvar(app, app.cvars.cg_drawfpslows)));
            stats.refreshed = now;
        }
        lines.push_back(stats.text);
    }
    if (on(cvar(app, app.cvars.cg_drawping)) && app.situation.in_game) {
        const NetClient* client = online_client(app.server_view);
        const Connection* connection = client != nullptr ? client->connection() : nullptr;
        lines.push_back(ping_text(connection != nullptr ? connection->srtt : std::nullopt));
        if (const float loss = app.server_view.loss_percent; loss > 0.0f) {
            lines.push_back(fmt::format("{:.1f}% loss", loss));
        }
    }
    return lines;
}

std::optional<std::string> spectator_text(const ClientApp& app) {
    const ServerView& view = app.server_view;
    if (!view.spectating) return std::nullopt;
    // cg_demohud hides this line for demos only; live spectating ignores it.
    if (watching_demo_source(view) && !on(cvar(app, app.cvars.cg_demohud))) return std::nullopt;
    SpectateFigures figures;
    figures.following = view.camera.follows_player;
    if (figures.following) {
        const std::string* name = name_of(app, view.camera.followed);
        figures.followed_name = name != nullptr ? *name : "?";
    }
    figures.third_person = app.third_person;
    figures.online = online_client(view) != nullptr;
    return spectate_line(figures);
}

std::vector<ScoreboardRow> scoreboard_rows(const ClientApp& app) {
    if (has_source(app.server_view)) return sorted_score_rows(app.server_view.score_rows, app.mute_list);
    const Player* player = local_player(app);
    if (player == nullptr || !app.game) return {};
    // The local player becomes one row of the same type as a server's, so both cases share the
    // sort and the result type. The one-element span is fine because the sort copies the row
    // before this function returns.
    ScoreRow row;
    row.slot = 0;
    row.name = app.console[app.cvars.name].value;
    row.frags = player->frags;
    row.deaths = player->deaths;
    row.lg_shots = player->lg_shots;
    row.lg_hits = player->lg_hits;
    const std::optional<GameTime> joined = game_time_between(player->join_time, app.game->clock);
    // Whole seconds, fraction dropped: 61.9 s gives 61. Without a valid difference between join
    // time and clock it is 0.
    row.seconds = joined ? static_cast<std::uint32_t>(game_time_us(*joined) / 1000000) : 0;
    return sorted_score_rows(std::span<const ScoreRow>(&row, 1), {});
}

}  // namespace

HudInputs hud_inputs(const ClientApp& app) {
    HudInputs inputs;
    inputs.viewed = app.local_view;
    inputs.has_followed_record = app.server_view.followed_record.has_value();
    const ViewedPlayers& viewed = app.viewed_players;
    // Kept apart from the accuracy because that may be absent even when stats exist; the flag
    // tells that case from following nobody.
    inputs.followed_stats = viewed.followed_stats.has_value();
    if (viewed.followed_stats) inputs.followed_accuracy = viewed.followed_stats->accuracy;
    inputs.followed_stats_missing = viewed.followed_stats_missing;
    inputs.shown_health = viewed.shown_health;
    inputs.ticks_last_second = app.local_ticks.stats.ticks_last_second;
    inputs.tick_work_ms_avg = app.local_ticks.stats.work_avg_ms;
    inputs.tick_work_ms_max = app.local_ticks.stats.work_max_ms;
    inputs.practice_damage_baseline = app.practice_damage_baseline;
    inputs.hits_denied = app.beams.denied;
    return inputs;
}

void hud_step(ClientApp& app, const HudInputs& inputs) {
    const Instant now = app.frame_start;
    const std::uint64_t game_time_us = hud_game_time_us(app);
    const Situation& situation = app.situation;
    // Starts from defaults, so whatever is not set below is absent this frame rather than left
    // over from the last one.
    HudState hud;

    if (on(cvar(app, app.cvars.cl_overlay))) {
        OverlayFigures figures;
        figures.average_frame_ms = average_frame_ms(app.frame_history).mean;
        figures.tickrate_cvar = tick_rate(cvar_number_or_nan(app.console, app.game_cvars.tickrate));
        figures.ticks_last_second = inputs.ticks_last_second;
        figures.tick_work_ms_avg = inputs.tick_work_ms_avg;
        figures.tick_work_ms_max = inputs.tick_work_ms_max;
        figures.origin = inputs.viewed.origin;
        figures.noclip = inputs.viewed.noclip;
        hud.overlay_text = overlay_text(figures) + network_text(app, inputs);
    }
    hud.run_timer_text = run_timer_line(app, inputs, game_time_us);
    // A spectator view without a followed record has no player whose accuracy or speed could be
    // shown.
    const bool hud_hidden = situation.spectator_view && !inputs.has_followed_record;
    hud.accuracy_text = accuracy_line(app, inputs, hud_hidden);
    fight_lines(app, hud, now);
    hud.stat_lines = corner_lines(app, now);
    if (on(cvar(app, app.cvars.cg_speedometer)) && !hud_hidden) {
        const Vec3& velocity = inputs.viewed.velocity;
        // Horizontal speed only: a velocity of (300, 400, 250) gives 500.
        hud.speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    }
    hud.health = inputs.shown_health;
    hud.weapon_label = inputs.viewed.weapon == 0 ? "lg ∞" : "knife";
    hud.weapon_ready = !inputs.viewed.dropping && inputs.viewed.weapon_timer <= 0.0f;
    hud.crosshair = crosshair_step(app);
    hit_feedback_step(app, hud);
    target_info_step(app, hud);

    if (situation.in_game) {
        if (const std::optional<Broadcast>& broadcast = app.server_view.broadcast) {
            const double age = seconds_between(broadcast->arrived, now);
            if (age < 10.0) {
                hud.broadcast_text = broadcast->message;
                // The message stays at full strength for nine seconds and fades over the tenth: at
                // an age of 9.25 s the alpha is 0.75.
                hud.broadcast_alpha = static_cast<float>(std::min(1.0, 10.0 - age));
            }
        }
        hud.vote_text = vote_notice(app.server_view.vote, now);
        if (on(cvar(app, app.cvars.cl_competitive)) && !app.server_view.spectating) {
            hud.ranked_marker = app.server_view.ranked_here;
        }
        hud.spectate_text = spectator_text(app);
    }
    // Stands outside the in_game block, so the demo line depends only on the source being a demo
    // and on cg_demohud.
    if (const Playback* playback = std::get_if<Playback>(&app.server_view.source);
        playback != nullptr && on(cvar(app, app.cvars.cg_demohud))) {
        hud.demo_line = demo_line(*playback);
    }
    if (on(cvar(app, app.cvars.cg_fragfeed))) hud.frag_feed = frag_feed_lines(app.frag_feed, now);
    // Filled on each frame whether or not the scoreboard is open; the overlay view decides if the
    // rows are shown.
    hud.score_rows = scoreboard_rows(app);
    // The input display shows the last values recorded while it is hidden.
    hud.input_display = app.hud.input_display;
    // Must come last, since the line above still reads the previous frame's record.
    app.hud = std::move(hud);
}

}  // namespace varlo
