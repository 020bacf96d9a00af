/*
 * Handles the commands a player uses to move, equip and test the local player. Handlers the server
 * has a say in first check the connection and either pass the command's name on or refuse;
 * otherwise they change slot 0 of the local game directly. The camera angles are kept in ClientApp
 * and not in the player, so whatever places the player also has to set view_yaw and view_pitch.
 * Weapon commands change only weapon_choice, which the player's commands then ask for. Strafe
 * helper is a console variable and works the same on and off a server.
 */
#include "varlo/local_game/practice_commands.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "audio/sound_slots.hpp"
#include "common/cvar.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "platform/fatal.hpp"
#include "server/sim/spawns.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/dispatch_helpers.hpp"

namespace varlo {

namespace {

// These are the values weapon_choice holds, not the numbers typed: `weapon 6` selects 0 and
// `weapon 1` selects 1.
constexpr std::uint8_t lightning_gun = 0;
constexpr std::uint8_t knife = 1;

void print(ClientApp& app, std::string_view line) { console_print_str(app.console, line); }

// Slot 0 must be filled whenever a handler comes here; an empty one ends the program instead of
// handing out a null player.
Player& local_player(ClientApp& app) {
    Player* local = player(*app.game, 0);
    if (local == nullptr) fatal("the local game has no player in slot 0");
    return *local;
}

std::string_view first_argument(const GameCommand& command) {
    return command.args.empty() ? std::string_view() : std::string_view(command.args.front());
}

template <typename Number>
std::optional<Number> unsigned_number(std::string_view word) {
    Number value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be a number that fits. For an 8-bit type "6" gives 6, while "", "6x",
    // "-1" and "300" give nothing.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

void face_spawn(ClientApp& app, const Spawn& spawn) {
    app.view_yaw = spawn.yaw;
    app.view_pitch = 0;
}

void respawn(ClientApp& app, const GameCommand&) {
    if (following_server(app.server_view)) {
        send_server_text(app, "respawn");
        return;
    }
    const std::optional<Spawn> spawn = respawn_at_random(*app.game, 0, app.console);
    if (!spawn) fatal("the local game has no player in slot 0");
    face_spawn(app, *spawn);
    // Read after the respawn, so the line shows where the player now stands.
    const Vec3& origin = local_player(app).move.origin;
    print(app, fmt::format("spawned at {:.0f} {:.0f} {:.0f}, facing {:.0f}", origin.x, origin.y, origin.z, spawn->yaw));
}

// "1" sets, "0" clears, anything else flips.
bool switched(std::string_view argument, bool current) {
    if (argument == "1") return true;
    if (argument == "0") return false;
    return !current;
}

// Online the server flips the switch; only the bare word goes there.
bool sent_to_server(ClientApp& app, const GameCommand& command) {
    // True means the command is dealt with and the caller must stop, which includes the case where
    // an argument was refused and nothing was sent.
    if (!following_server(app.server_view)) return false;
    if (!command.args.empty()) {
        print(app, "hold and toggle for noclip and god work offline only (online they flip)");
    } else {
        send_server_text(app, command.name);
    }
    return true;
}

void god(ClientApp& app, const GameCommand& command) {
    if (sent_to_server(app, command)) return;
    // A reference into the player, so the assignment below changes the game state itself and the
    // message reads the new value.
    bool& flag = local_player(app).godmode;
    flag = switched(first_argument(command), flag);
    print(app, flag ? "godmode on" : "godmode off");
}

void noclip(ClientApp& app, const GameCommand& command) {
    if (sent_to_server(app, command)) return;
    bool& flag = local_player(app).move.noclip;
    flag = switched(first_argument(command), flag);
    print(app, flag ? "noclip on" : "noclip off");
}

void strafehelper(ClientApp& app, const GameCommand& command) {
    const CvarHandle handle = app.cvars.cg_strafehelper;
    const std::string_view argument = first_argument(command);
    std::string_view value = argument;
    // Anything but "0" or "1" flips the current setting: with the variable at 0 the new value is
    // "1", with any other number it is "0".
    if (argument != "0" && argument != "1") value = app.console[handle].number == 0.0f ? "1" : "0";
    set_cvar(app.console, handle, value);
    print(app, value == "1" ? "strafe helper on" : "strafe helper off");
}

void setviewpos(ClientApp& app, const GameCommand& command) {
    if (following_server(app.server_view)) {
        print(app, "setviewpos only works offline");
        return;
    }
    std::vector<float> numbers;
    for (const std::string& word : command.args) {
        // Words that don't parse are skipped, not counted as zero, so `setviewpos 1 x 2 3` goes to
        // 1 2 3.
        if (std::optional<float> number = parse_f32(word)) numbers.push_back(*number);
    }
    if (numbers.size() < 3) {
        print(app, "usage: setviewpos <x> <y> <z> [yaw] [pitch]");
        return;
    }
    MoveState& move = local_player(app).move;
    // Built from a fresh state, so nothing of the old movement carries over except the fields
    // copied below. The time counters start at their cap, which makes the last jump, step and jump
    // press count as long past.
    MoveState rest;
    rest.origin = Vec3{numbers[0], numbers[1], numbers[2]};
    rest.ms_since_jump = ms_counter_cap;
    rest.slide_left_ms = 0;
    rest.ms_since_step = ms_counter_cap;
    rest.ms_since_jump_press = ms_counter_cap;
    rest.noclip = move.noclip;
    rest.teleport_count = move.teleport_count;
    rest.weapon = move.weapon;
    move = rest;
    // Yaw and pitch are optional, and each one left out keeps the present view angle.
    if (numbers.size() > 3) app.view_yaw = numbers[3];
    if (numbers.size() > 4) app.view_pitch = numbers[4];
}

// False when the command went to the server or checkpoints don't apply here.
bool checkpoints_here(ClientApp& app, const GameCommand& command) {
    const NetClient* client = online_client(app.server_view);
    if (client != nullptr && client->is_connected()) {
        send_server_text(app, command.name);
        return false;
    }
    if (!app.situation.offline_practice) {
        print(app, "checkpoints work in practice (menu: play → practice, or g_mode practice + map)");
        return false;
    }
    return true;
}

void savepos(ClientApp& app, const GameCommand& command) {
    if (!checkpoints_here(app, command)) return;
    Player& local = local_player(app);
    // During a fight the command does nothing and prints nothing.
    if (local.in_fight()) return;
    // The view angles are stored beside the move state because the move state is taken from the
    // player and the angles from ClientApp; loadpos needs them to turn the camera back.
    local.checkpoint = Checkpoint{local.move, app.view_yaw, app.view_pitch};
    print(app, "checkpoint saved");
}

void loadpos(ClientApp& app, const GameCommand& command) {
    if (!checkpoints_here(app, command)) return;
    // Without a checkpoint to load, the command falls through to a random respawn, so it still
    // gets the player moving again.
    if (std::optional<CheckpointView> view = load_checkpoint(*app.game, 0)) {
        app.view_yaw = view->yaw;
        app.view_pitch = view->pitch;
        return;
    }
    if (std::optional<Spawn> spawn = respawn_at_random(*app.game, 0, app.console)) face_spawn(app, *spawn);
}

void choose_weapon(ClientApp& app, std::uint8_t weapon) {
    // Checked before the same-weapon test, so asking for the knife in a ranked fight gets the
    // message even when it is already chosen.
    if (weapon == knife && has_source(app.server_view) && app.server_view.values.ranked_fight) {
        print(app, "no knife in ranked fights");
        return;
    }
    // Choosing the weapon already held ends here, so the switch sound plays only on a real change.
    if (weapon == app.weapon_choice) return;
    for (const audio::SoundSlot& slot : audio::sound_slots()) {
        if (slot.label != "switch weapon") continue;
        // Without an audio output a null pointer is passed in its place; the weapon changes either
        // way.
        audio::play_sound_slot(app.sound_cache, app.audio_output ? &*app.audio_output : nullptr, app.game_files,
                               app.console, slot, audio::fallback_model, 1.0f);
    }
    app.weapon_choice = weapon;
}

// While a demo or another player's view is shown, the weapon commands are dropped without a
// message.
bool weapons_idle(const ClientApp& app) { return app.situation.watching_demo || app.situation.spectator_view; }

void weapon(ClientApp& app, const GameCommand& command) {
    if (weapons_idle(app)) return;
    // A missing or malformed argument leaves this empty, which equals neither 1 nor 6 and so leads
    // to the usage line.
    const std::optional<std::uint8_t> number = unsigned_number<std::uint8_t>(first_argument(command));
    if (number == 1) {
        choose_weapon(app, knife);
    } else if (number == 6) {
        choose_weapon(app, lightning_gun);
    } else {
        print(app, "usage: weapon <1 (knife) | 6 (lightning gun)>");
    }
}

void other_weapon(ClientApp& app, const GameCommand&) {
    if (weapons_idle(app)) return;
    choose_weapon(app, app.weapon_choice == knife ? lightning_gun : knife);
}

}  // namespace

void add_practice_commands(GameCommandHandlers& handlers) {
    handlers["respawn"] = respawn;
    handlers["god"] = god;
    handlers["noclip"] = noclip;
    handlers["strafehelper"] = strafehelper;
    handlers["setviewpos"] = setviewpos;
    handlers["savepos"] = savepos;
    handlers["loadpos"] = loadpos;
    handlers["weapon"] = weapon;
    // With two weapons to choose from, next and previous are the same switch, so both names share
    // one handler.
    handlers["weapnext"] = other_weapon;
    handlers["weapprev"] = other_weapon;
}

}  // namespace varlo
