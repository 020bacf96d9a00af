/*
 * Config text goes out or comes in through these handlers. current_config builds the text from the
 * console and the binds, and the saving, sending and sharing commands pass it to a file, the
 * server or the clipboard. The loading commands end by setting app.pending_config, so a newer load
 * replaces one still waiting there. A load that fails prints its error and returns before that
 * assignment, which leaves the waiting config as it was.
 */
#include "varlo/commands/bind_config_commands.hpp"

#include <span>

#include <fmt/format.h>

#include "common/classic_folder.hpp"
#include "common/config_files.hpp"
#include "common/output.hpp"
#include "varlo/configs/classic_import.hpp"
#include "varlo/configs/config_names.hpp"
#include "varlo/configs/config_text.hpp"
#include "varlo/configs/share_code.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

void print(ClientApp& app, std::string line) { console_print(app.console, std::move(line)); }

std::string current_config(const ClientApp& app) { return write_config_text(app.console, app.binds); }

void writeconfig(ClientApp& app, const GameCommand& command) {
    // Exactly one word is accepted: "writeconfig my duel" prints the usage instead of saving under
    // "my".
    if (command.args.size() != 1) {
        print(app, "usage: writeconfig <name>");
        return;
    }
    Result<std::string> name = check_config_name(command.args.front());
    if (!name) {
        print(app, std::move(name.error()));
        return;
    }
    // From here on the name is the one check_config_name gave back, not the typed word, so the
    // file and both messages agree.
    if (Status written = write_config_file(app.console, *name, current_config(app)); !written) {
        print(app, fmt::format("can't save {}.cfg: {}", *name, written.error()));
        return;
    }
    print(app, fmt::format("saved {0}.cfg (load it with exec {0})", *name));
}

void loadconfig(ClientApp& app, const GameCommand& command) {
    if (command.args.empty()) {
        print(app, "usage: loadconfig <name>");
        return;
    }
    const std::string& typed = command.args.front();
    // The text is read in full before anything in the app changes; a second word after the name is
    // ignored.
    Result<std::string> text = read_named_config(app.console.cfg_folder, typed);
    if (!text) {
        print(app, std::move(text.error()));
        return;
    }
    // The source tells the load apart from one that came from elsewhere: a named file is the
    // player's own, while loadcode passes ConfigSource::outside.
    app.pending_config = prepare_config_load(fmt::format("{}.cfg", typed), *text, {}, ConfigSource::own);
}

// The bytes are only borrowed from the text, so the text has to live until send_reliable returns.
// A temporary string in the call does.
void send_text(NetClient& client, std::string_view text, Instant now) {
    client.send_reliable(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), now);
}

void sendconfig(ClientApp& app, const GameCommand& command) {
    constexpr std::string_view usage = "usage: sendconfig <player> [config]";
    constexpr std::string_view not_on_server = "not on a server: configs go to players on your server";
    const std::vector<std::string>& args = command.args;
    // Without a source the usage is printed only for the bare command; with a player named, being
    // off a server is the more useful answer.
    if (!has_source(app.server_view)) {
        print(app, std::string(args.empty() ? usage : not_on_server));
        return;
    }
    if (args.empty()) {
        print(app, std::string(usage));
        return;
    }
    // A demo being watched has no server to send to: saying "sending"
    // there would report a send that never happens.
    NetClient* client = online_client(app.server_view);
    // A client that exists may still be unconnected, so both are tested before any config is read
    // or packed.
    if (client == nullptr || !client->is_connected()) {
        print(app, std::string(not_on_server));
        return;
    }
    std::string text;
    if (args.size() >= 2) {
        Result<std::string> named = read_named_config(app.console.cfg_folder, args[1]);
        if (!named) {
            print(app, std::move(named.error()));
            return;
        }
        text = std::move(*named);
    } else {
        text = current_config(app);
    }
    // The whole text is split before the first send, so a failure here leaves nothing half sent.
    Result<std::vector<std::string>> pieces = share_code_parts(text);
    if (!pieces) {
        print(app, std::move(pieces.error()));
        return;
    }
    const std::string& player = args[0];
    // The pieces go out in order, one reliable message for each, with the player's name last:
    // three pieces make three "sendconfig <piece> <player>" messages.
    for (const std::string& piece : *pieces) {
        send_text(*client, fmt::format("sendconfig {} {}", piece, player), app.frame_start);
    }
    // The config's name as typed, its ending said once ("lg.cfg", not
    // "lg.cfg.cfg").
    std::string what = "your config";
    if (args.size() >= 2) what = args[1].ends_with(".cfg") ? args[1] : fmt::format("{}.cfg", args[1]);
    print(app, fmt::format("sending {} to {} (they look it over first)", what, player));
}

void sharecode(ClientApp& app, const GameCommand& command) {
    Result<std::vector<std::string_view>> parts = parse_config_parts(command.args);
    if (!parts) {
        print(app, std::move(parts.error()));
        return;
    }
    std::string text = current_config(app);
    // No parts named means the whole config; otherwise the text is cut down to the named parts
    // before packing.
    if (!parts->empty()) text = filter_config_parts(text, *parts);
    std::string code = pack_share_code(text);
    // The clipboard is filled first because the next line moves the code away into the console.
    const bool copied = app.window->set_clipboard_text(code);
    print(app, std::move(code));
    print(app, copied ? "share code copied (ctrl + v to paste it); loadcode loads one"
                      : "share code above (couldn't copy it)");
}

void loadcode(ClientApp& app, const GameCommand& command) {
    std::string code;
    // A typed code wins over the clipboard, which is not even read then. With neither, the decoder
    // gets the string as it was created and its result decides what happens.
    if (!command.args.empty()) {
        code = command.args.front();
    } else if (std::optional<std::string> pasted = app.window->clipboard_text()) {
        code = std::move(*pasted);
    }
    Result<std::string> text = decode_share_code(code);
    if (!text) {
        print(app, fmt::format("{} (copy one, then loadcode; or loadcode <code>)", text.error()));
        return;
    }
    app.pending_config = prepare_config_load("a share code", *text, {}, ConfigSource::outside);
}

void importclassic(ClientApp& app, const GameCommand& command) {
    std::vector<std::filesystem::path> candidates;
    if (std::optional<std::filesystem::path> folder = find_classic_folder()) {
        candidates = classic_config_candidates(*folder);
    }
    std::optional<std::string_view> typed;
    // This is a view into the command's own words, so it is good only as long as the command is.
    if (!command.args.empty()) typed = command.args.front();
    const std::vector<std::filesystem::path> files = classic_files_to_read(candidates, typed);
    // Only a typed name is answered here. An empty list without one goes on to
    // import_classic_config, whose error is printed below if it fails.
    if (files.empty() && typed) {
        // A name of the player's own: say which file could not be found.
        const std::string name = typed->ends_with(".cfg") ? std::string(*typed) : fmt::format("{}.cfg", *typed);
        print(app, fmt::format("no classic config folder to find {} in (importclassic <its whole path> to pick it)",
                               name));
        return;
    }
    Result<PendingConfig> imported = import_classic_config(app.console, files);
    if (!imported) {
        print(app, std::move(imported.error()));
        return;
    }
    app.pending_config = std::move(*imported);
}

}  // namespace

// Assigning through the index replaces a handler already stored under the same name.
void add_bind_config_commands(GameCommandHandlers& handlers) {
    handlers["writeconfig"] = writeconfig;
    handlers["loadconfig"] = loadconfig;
    handlers["sendconfig"] = sendconfig;
    handlers["sharecode"] = sharecode;
    handlers["loadcode"] = loadcode;
    handlers["importclassic"] = importclassic;
}

}  // namespace varlo
