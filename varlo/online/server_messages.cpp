/*
 * Takes one frame's events from the server and applies them to the client. server_input_step
 * fetches them from the live connection or from a demo, take_server_input sorts them by kind, and
 * each reliable text goes to take_server_text. There muting, recording and chat come first, then
 * the other readers are tried in turn until one accepts the text. A reader that returns false has
 * changed nothing, so the next one can still try. Demo texts take the same path, and steps meant
 * for a live server, such as recording or running a mode's config, ask source_online first.
 */
#include "varlo/online/server_messages.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "audio/sound_slots.hpp"
#include "common/config_files.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "game/game_texts.hpp"
#include "game/move_params.hpp"
#include "game/prediction.hpp"
#include "net/udp_socket.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/configs/incoming_configs.hpp"
#include "varlo/configs/share_code.hpp"
#include "varlo/demo/demo_feed.hpp"
#include "varlo/feedback/frag_feed.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/frame_situation.hpp"
#include "varlo/online/server_settings.hpp"
#include "varlo/online/voice_step.hpp"
#include "varlo/online/snapshot_intake.hpp"

namespace varlo {

namespace {

constexpr std::string_view spectating_hint =
    "spectating: mouse1 / mouse2 follow the next / previous player, space switches the view, join to play";

// The text's words, split at Unicode white space.
std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    // npos means that no word is open; otherwise this is the byte where the open word began.
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar decoded = decode_utf8_at(text, i);
        if (is_white_space(decoded.code_point)) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        // Steps by whole characters, so the inner bytes of a longer character are not tested on
        // their own.
        i += decoded.length;
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

// Keeps empty fields, and gives at least one field even for an empty text: "a\t\tb" gives "a", ""
// and "b". The fields are views into `text` and must not outlive it.
std::vector<std::string_view> tab_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = text.find('\t');
        fields.push_back(text.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        text.remove_prefix(tab + 1);
    }
}

// Decimal digits with an optional leading '+', 0 to 255.
std::optional<std::uint8_t> client_number(std::string_view field) {
    // from_chars takes no '+', so one is cut off here: "+7" reads as 7, while "++7", "3x" and
    // "256" are refused.
    if (field.starts_with('+')) field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// A number that is not finite counts as one that does not read: it would
// reach the view angles, every command and the camera.
std::optional<float> finite_f32(std::string_view word) {
    const std::optional<float> value = parse_f32_exact(word);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Removes the prefix as often as it stands in front: "print print hi" without "print " leaves
// "hi". The prefix must not be empty, or the loop would not end.
std::string_view strip_repeated(std::string_view text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

// The frame's start serves as the time, so everything taken in one frame carries the same moment.
Instant now_of(const ClientApp& app) { return app.frame_start; }

// False while a demo's events are taken, because server_input_step turns to the demo only when
// there is no online client.
bool source_online(const ClientApp& app) { return online_client(app.server_view) != nullptr; }

// The sender and the message are views into the server text, so whatever is kept longer, such as a
// chat log entry, needs its own copy. An empty sender is allowed.
struct ChatText {
    std::string_view sender;
    std::string_view message;
    bool spectator = false;
};

// A chat text is the word, the sender up to the first TAB and the message;
// without the TAB it is no chat.
std::optional<ChatText> read_chat(std::string_view text) {
    ChatText chat;
    std::string_view rest;
    if (text.starts_with("specchat ")) {
        rest = text.substr(9);
        chat.spectator = true;
    } else if (text.starts_with("chat ")) {
        rest = text.substr(5);
    } else {
        return std::nullopt;
    }
    // Only the first TAB divides, so later ones stay in the message. A "chat hi" without one is
    // refused here and ends up printed as an unknown message.
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    chat.sender = rest.substr(0, tab);
    chat.message = rest.substr(tab + 1);
    return chat;
}

bool muted(const ClientApp& app, std::string_view sender) {
    // Only the sender is lowered here, so names in the mute list must already be in lower case to
    // match.
    const std::string lowered = unicode_lower(sender);
    return std::ranges::find(app.mute_list, lowered) != app.mute_list.end();
}

void show_chat(ClientApp& app, const ChatText& chat) {
    std::string display(chat.sender);
    if (chat.spectator) display += " (spectator)";
    const std::string line =
        display.empty() ? fmt::format("server: {}", chat.message) : fmt::format("{}: {}", display, chat.message);
    app.chat_log.push_back(ChatEntry{display, std::string(chat.message), now_of(app)});
    while (app.chat_log.size() > chat_log_limit) app.chat_log.pop_front();
    console_print(app.console, line);
    for (const audio::SoundSlot& slot : audio::sound_slots()) {
        // The slot is found by its label; if the label changed in the sound table and not here,
        // chat would fall silent.
        if (slot.label != "chat message") continue;
        audio::play_sound_slot(app.sound_cache, app.audio_output ? &*app.audio_output : nullptr, app.game_files,
                               app.console, slot, audio::fallback_model, 1.0f);
    }
}

// "scores" replaces the rows, "scores+" (the rows that did not fit the
// first message) appends to them; a row that does not read changes nothing.
// A slot has one row: a later row of a slot already shown replaces it in
// place, so a server that only ever continues cannot grow the table past
// one row per slot.
bool take_scores(ClientApp& app, std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::string_view rest = text;;) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // At least one line is added, even for an empty text, so front() below always has a line
        // to read.
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    const bool continuation = lines.front() == "scores+";
    if (lines.front() != "scores" && !continuation) return false;
    // The rows are gathered aside and reach the table only after every line has been read, so a
    // bad last row cannot leave the table half changed.
    std::vector<ScoreRow> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ScoreLines one(lines[i]);
        std::optional<ScoreRow> row = parse_score_row(one);
        if (!row) return false;
        rows.push_back(std::move(*row));
    }
    std::vector<ScoreRow>& kept = app.server_view.score_rows;
    // A bare "scores" without rows therefore empties the table.
    if (!continuation) kept.clear();
    for (ScoreRow& row : rows) {
        // With slots 1 and 2 kept, a "scores+" carrying slots 2 and 5 overwrites the row of 2 and
        // appends 5, which makes three rows. Rows added in this same loop are searched too, so a
        // slot repeated within one message also ends with one row.
        const auto same_slot = std::ranges::find(kept, row.slot, &ScoreRow::slot);
        if (same_slot == kept.end()) {
            kept.push_back(std::move(row));
        } else {
            *same_slot = std::move(row);
        }
    }
    return true;
}

bool take_body_gone(ClientApp& app, std::string_view text) {
    if (!text.starts_with("bodygone\t")) return false;
    const std::vector<std::string_view> fields = tab_fields(text.substr(9));
    // Fields past the fourth are ignored. All four values must read before the body is added, so a
    // partly read position is never stored.
    if (fields.size() < 4) return false;
    const std::optional<std::uint8_t> slot = client_number(fields[0]);
    const std::optional<float> x = finite_f32(fields[1]);
    const std::optional<float> y = finite_f32(fields[2]);
    const std::optional<float> z = finite_f32(fields[3]);
    if (!slot || !x || !y || !z) return false;
    app.gone_bodies.push_back(GoneBody{*slot, Vec3{*x, *y, *z}});
    return true;
}

bool take_frag(ClientApp& app, std::string_view text) {
    if (!text.starts_with("frag\t")) return false;
    const std::vector<std::string_view> fields = tab_fields(text.substr(5));
    if (fields.size() < 3) return false;
    // The first field is the kind of frag, then come the two names: "frag\ttelefrag\tAnn\tBob"
    // prints "Ann telefragged Bob". The feed gets the kind as the server wrote it.
    const std::string_view verb = fields[0] == "telefrag" ? "telefragged" : "fragged";
    console_print(app.console, fmt::format("{} {} {}", fields[1], verb, fields[2]));
    push_frag(app.frag_feed, fields[1], fields[2], fields[0], now_of(app));
    return true;
}

constexpr double max_rating_change = 65535;

// A rating change is a double; one that is not finite does not read.
std::optional<double> finite_f64(std::string_view word) {
    // from_chars takes no '+', so "+12.5" needs this to read as 12.5. It does accept "inf", which
    // is why the finite test follows.
    if (word.starts_with('+')) word.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || word.empty() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void take_rating(ClientApp& app, std::string_view word) {
    const std::optional<double> parsed = finite_f64(word);
    if (!parsed) return;
    // A rating lies in 0 to 65535, so no change is larger than that range;
    // a server's wilder number is shown as the largest change there can be.
    const double rating = std::clamp(*parsed, -max_rating_change, max_rating_change);
    console_print(app.console, fmt::format("rating {}", format_signed(rating)));
    // Without a fight result to attach it to, the change appears only in the console.
    if (app.server_view.fight_result) app.server_view.fight_result->rating = rating;
}

void take_config_piece(ClientApp& app, const std::vector<std::string_view>& words) {
    const std::string_view chunk = words.size() > 2 ? words[2] : std::string_view();
    std::string sender;
    // Every word from the fourth on belongs to the sender's name, joined by single spaces, so a
    // name with several spaces in a row comes out with one.
    for (std::size_t i = 3; i < words.size(); ++i) {
        if (!sender.empty()) sender += ' ';
        sender += words[i];
    }
    const std::optional<std::string> code =
        collect_sent_config_part(app.server_view.incoming_configs, sender, words[1], chunk);
    // No code yet means the collector is still waiting for other pieces; nothing is printed until
    // it hands over a whole one.
    if (!code) return;
    Result<std::string> config = decode_share_code(*code);
    if (!config) {
        console_print(app.console, fmt::format("{} sent a config that can't be read", sender));
        return;
    }
    console_print(app.console, fmt::format("{} sent you a config: look it over, then apply or cancel", sender));
    // The config is only kept as pending here. A newer one replaces a pending one that has not
    // been answered.
    app.pending_config =
        prepare_config_load(fmt::format("{} sent you a config", sender), *config, {}, ConfigSource::outside);
}

// Only a mode the game knows has a config, and only its own file in the cfg
// folder runs: a server must not name any file on disk as console text.
void take_mode(ClientApp& app, std::string_view name) {
    ServerView& view = app.server_view;
    const std::optional<ModePreset> mode = mode_by_name(name);
    const bool practice = mode && mode->practice;
    const bool online = source_online(app);
    // Compares with the old flag before the next line overwrites it, so the notice appears on the
    // change to practice and not on each repeated message.
    if (practice && !view.practice_server && online) console_print_str(app.console, practice_mode_notice);
    view.practice_server = practice;
    if (!online || !mode) return;
    // A repeated message for the same mode stops here; running the config again would undo
    // settings the player has changed since.
    if (view.mode_name && *view.mode_name == name) return;
    if (exec_config(app.console, mode->name)) {
        console_print(app.console, fmt::format("ran {}.cfg (the mode's config)", mode->name));
    }
    // Stored whether or not a config ran, so a mode without one is not tried again with each
    // message.
    view.mode_name = std::string(name);
}

void take_spectator(ClientApp& app, std::string_view word) {
    ServerView& view = app.server_view;
    const bool spectating = word == "1";
    view.spectating = spectating;
    view.camera.follows_player = false;
    // Forgets what was sent, so that send_settings tells the server the competitive wish again
    // after the player joins. That happens in the next frame, as the settings go out before the
    // input is read.
    if (!spectating) view.competitive_sent = competitive_never_sent;
    view.fight_result.reset();
    view.first_snapshot_seen = false;
    // Drops held input, so a key pressed before the switch does not carry over into the new role.
    app.held = {};
    app.wheel_jump = false;
    view.followed_record.reset();
    if (spectating && source_online(app)) console_print_str(app.console, spectating_hint);
}

void take_follow(ClientApp& app, std::string_view word) {
    ServerView& view = app.server_view;
    // An active camera ignores the server's choice of player; "serverdemo" switches the camera to
    // active.
    if (view.camera.active) return;
    const std::optional<std::uint8_t> number = client_number(word);
    // A word that is no client number means following nobody. The old number then stays in
    // `followed`, so it counts only while follows_player is set.
    view.camera.follows_player = number.has_value();
    if (number) view.camera.followed = *number;
    view.fight_result.reset();
    view.first_snapshot_seen = false;
    if (!number) app.third_person = false;
    view.followed_record.reset();
}

void take_spectators(ClientApp& app, std::string_view text) {
    std::vector<std::string> names;
    const std::size_t tab = text.find('\t');
    // Without a TAB the list is empty, and it still replaces the old names.
    if (tab != std::string_view::npos) {
        for (std::string_view field : tab_fields(text.substr(tab + 1))) names.emplace_back(field);
    }
    app.server_view.spectator_names = std::move(names);
}

// The table of words; false when the text is unknown.
bool take_words(ClientApp& app, std::string_view text) {
    const std::vector<std::string_view> words = white_space_words(text);
    if (words.empty()) return false;
    const std::string_view w1 = words[0];
    ServerView& view = app.server_view;
    if (w1 == "vote") {
        // The whole text is passed on, because splitting into words would lose empty fields and
        // break up a vote text with spaces.
        handle_vote_message(view.vote, text, now_of(app));
        return true;
    }
    if (w1 == "voteend") {
        handle_vote_end(view.vote);
        return true;
    }
    if (w1 == "serverdemo") {
        view.server_demo = true;
        view.camera.active = true;
        return true;
    }
    if (w1 == "spectators") {
        take_spectators(app, text);
        return true;
    }
    // The words above may stand alone, as "voteend" does; those below need an argument, and
    // without one the text is reported as unknown.
    if (words.size() < 2) return false;
    const std::string_view w2 = words[1];
    if (w1 == "rating") {
        take_rating(app, w2);
    } else if (w1 == "config") {
        take_config_piece(app, words);
    } else if (w1 == "map") {
        // Only queued here as a command; the map is not changed while the frame's events are still
        // being handled.
        app.commands.push_back(GameCommand{"servermap", {std::string(w2)}});
    } else if (w1 == "mode") {
        take_mode(app, w2);
    } else if (w1 == "view") {
        // Each angle is read on its own: "view 90" turns the yaw and leaves the pitch, and a
        // number that does not read leaves its angle alone.
        if (const std::optional<float> yaw = finite_f32(w2)) app.view_yaw = *yaw;
        if (words.size() > 2) {
            if (const std::optional<float> pitch = finite_f32(words[2])) app.view_pitch = *pitch;
        }
    } else if (w1 == "spawn") {
        if (const std::optional<float> yaw = finite_f32(w2)) app.view_yaw = *yaw;
        app.view_pitch = 0;
    } else if (w1 == "pmove") {
        // The separator must be one byte: the parameters start at the sixth.
        const bool one_byte_separator = decode_utf8_at(text, 5).length == 1;
        view.server_move_params = one_byte_separator ? parse_move_params(text.substr(6)) : std::nullopt;
    } else if (w1 == "print") {
        // Uses the text rather than the words, so the spacing inside the message survives.
        console_print_str(app.console, strip_repeated(text, "print "));
    } else if (w1 == "netmode") {
        // An unknown name falls back to q3 and does not keep the mode set before.
        view.netmode = parse_netmode(w2).value_or(NetMode::q3);
    } else if (w1 == "spectator") {
        take_spectator(app, w2);
    } else if (w1 == "follow") {
        take_follow(app, w2);
    } else if (w1 == "broadcast") {
        const std::string message(strip_repeated(text, "broadcast "));
        console_print(app.console, fmt::format("varlo admins: {}", message));
        view.broadcast = Broadcast{message, now_of(app)};
    } else if (w1 == "rankedhere") {
        view.ranked_here = w2 == "1";
    } else {
        return false;
    }
    return true;
}

std::string address_text(const ClientApp& app) {
    const NetClient* client = online_client(app.server_view);
    return client != nullptr ? socket_address_text(client->server()) : std::string("-");
}

}  // namespace

// A chat text is recorded like every other server text, so demos and
// replays play the chat back; it is never a state text (the recorder keeps
// only the state words). A muted sender's chat leaves no trace, not even in
// a recording.
void take_server_text(ClientApp& app, const std::string& text) {
    const std::optional<ChatText> chat = read_chat(text);
    if (chat && muted(app, chat->sender)) return;
    if (source_online(app)) {
        // Only live texts reach the recorder, so watching a demo does not record it again. A
        // returned text is a notice for the player.
        if (std::optional<std::string> stopped = demo_server_text(app.recorder, text, now_of(app))) {
            console_print(app.console, *stopped);
        }
    }
    if (chat) {
        show_chat(app, *chat);
        return;
    }
    // The first reader to accept ends the chain. A known word with bad fields, such as a "frag"
    // with too few, is refused by all of them and shown as unknown below.
    if (take_scores(app, text) || take_body_gone(app, text) || take_frag(app, text) || take_words(app, text)) return;
    console_print(app.console, fmt::format("unknown message from the server: {}", text));
}

void take_server_input(ClientApp& app, std::vector<NetEvent>& events) {
    // Moves the events out first, so the caller's list is already empty while the handlers run.
    std::vector<NetEvent> taken = std::exchange(events, {});
    for (const NetEvent& event : taken) {
        if (const auto* connected = std::get_if<NetEvent::Connected>(&event.value)) {
            demo_connected(app.recorder, connected->client_number, app.console[app.cvars.cl_replays].number,
                           app.console[app.cvars.cl_autorecord].number);
            console_print(app.console,
                          fmt::format("connected to {} as client {}", address_text(app), connected->client_number));
        } else if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
            // The bytes come from the network and need not be valid UTF-8, while the readers work
            // on decoded characters.
            const std::string text = utf8_lossy(
                std::string_view(reinterpret_cast<const char*>(reliable->data.data()), reliable->data.size()));
            take_server_text(app, text);
        } else if (const auto* unreliable = std::get_if<NetEvent::Unreliable>(&event.value)) {
            take_snapshot(app, unreliable->data);
        } else if (const auto* voice = std::get_if<NetEvent::Voice>(&event.value)) {
            receive_voice(app, voice->data);
        } else if (const auto* disconnected = std::get_if<NetEvent::Disconnected>(&event.value)) {
            console_print(app.console, fmt::format("disconnected: {}", disconnected->reason));
            // Prediction and voice streams build on the connection that just ended, so both start
            // over.
            reset_prediction(app.server_view.prediction);
            restart_voice_streams(app.voice);
        }
    }
}

void server_input_step(ClientApp& app) {
    send_settings(app);
    // The live connection comes first; a demo is read only when there is none.
    if (NetClient* client = online_client(app.server_view)) {
        std::vector<NetEvent> events = client->poll(app.frame_start);
        take_server_input(app, events);
    } else if (watching_demo_source(app.server_view)) {
        std::vector<NetEvent> events = demo_feed(app.server_view, app.frame_start);
        take_server_input(app, events);
    }
    // Runs after the input, so the situation is settled on what this frame's messages changed.
    settle_situation(app);
    voice_step(app);
}

}  // namespace varlo
