// The bind and config commands typed into a whole client: what each prints,
// what reaches the load dialog, the clipboard, the cfg folder and, for
// sendconfig, a real server on loopback.

#include "varlo/commands/bind_config_commands.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "platform/file_io.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/main/client_command_lines.hpp"
#include "varlo/configs/config_text.hpp"
#include "varlo/configs/share_code.hpp"
#include "varlo/online/server_messages.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::TypedCommands;
using Lines = std::vector<std::string>;

// Types command text into a whole client and compares the lines it printed. No frames are run, so
// a test works on state left by the commands before it, and the order of the lines within a test
// matters.
class ConfigCommands : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        // With no frame run to set it, the frame's start is taken from the fake clock; the server
        // view and the network steps below use it as their time.
        app->frame_start = harness.clock.now();
        typed.emplace(*app);
        typed->run("");  // the configs' and the command line's commands
    }
    // Returns only the lines this text printed; an empty list means the command worked silently.
    Lines run(std::string_view text) { return typed->run(text); }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    // Optional because it needs an app, which exists only after SetUp has started one. Declared
    // last, so it goes before the app it refers to.
    std::optional<TypedCommands> typed;
};

TEST_F(ConfigCommands, TheBindRowsThroughTheConsole) {
    EXPECT_EQ(run("bind x"), Lines{"x isn't bound"});
    EXPECT_EQ(run("bind nosuchkey"), Lines{"no key called nosuchkey"});
    // The words after the key are joined into one command without needing quotes; showing the bind
    // puts the quotes around it.
    EXPECT_EQ(run("bind k say one two"), Lines{});
    EXPECT_EQ(run("bind k"), Lines{"k = \"say one two\""});
    EXPECT_EQ(run("bind"), Lines{"usage: bind <key> <command>  (bind <key> shows it; bindlist lists them all)"});
    // Without a mode the command only reports: the + form is hold and the plain form press.
    // Neither call stores anything, which is why the list further down still says none.
    EXPECT_EQ(run("bindmode +forward"), Lines{"forward is hold"});
    EXPECT_EQ(run("bindmode forward"), Lines{"forward is press"});
    // An action that runs once can't be given a mode, so this is refused with an explanation and
    // isn't stored either.
    EXPECT_EQ(run("bindmode jump hold"),
              Lines{"jump runs once on press. Use +jump for a held action; plain commands that can be held or "
                    "toggled: noclip, god, strafehelper"});
    EXPECT_EQ(run("bindmode"), Lines{"usage: bindmode <action> hold|toggle|press. set now: none"});
    EXPECT_EQ(run("bindmode god toggle"), Lines{"god is toggle"});
    EXPECT_EQ(app->binds.modes.at("god"), BindMode::toggle);
    EXPECT_EQ(run("bindmode"), Lines{"usage: bindmode <action> hold|toggle|press. set now: god toggle"});
}

TEST_F(ConfigCommands, WriteconfigSavesANamedConfigThatLoadconfigHandsToTheLoadDialog) {
    EXPECT_EQ(run("writeconfig config"),
              Lines{"config.cfg is the game's own (config.cfg saves itself; autoexec.cfg is yours to write by hand)"});
    EXPECT_EQ(run("writeconfig"), Lines{"usage: writeconfig <name>"});
    EXPECT_EQ(run("writeconfig a b"), Lines{"usage: writeconfig <name>"});
    // The reserved name is refused before writing begins, so not even a temporary file is left in
    // the folder.
    EXPECT_FALSE(std::filesystem::exists(harness.data_folder() / "cfg/config.cfg.tmp"));

    run("cg_fov 120; bind k +forward");
    // The name is lowercased and its ending taken off before use, so "LG.cfg" and "lg" mean the
    // same file.
    EXPECT_EQ(run("writeconfig LG.cfg"), Lines{"saved lg.cfg (load it with exec lg)"});
    const std::string saved = read_whole_file(harness.data_folder() / "cfg/lg.cfg").value();
    EXPECT_NE(saved.find("set cg_fov \"120\"\n"), std::string::npos) << saved;

    EXPECT_EQ(run("loadconfig"), Lines{"usage: loadconfig <name>"});
    // Loading finds lg.cfg from "LG" but titles the dialog with the name as typed. It prints
    // nothing, since the result is the pending config waiting to be looked over.
    EXPECT_EQ(run("loadconfig LG"), Lines{});
    ASSERT_TRUE(app->pending_config);
    EXPECT_EQ(app->pending_config->title, "LG.cfg");
    const std::vector<ConfigLine>& lines = app->pending_config->lines;
    // The file has the value in quotes, while the dialog's line has it without them and adds the
    // part the setting belongs to.
    EXPECT_NE(std::ranges::find(lines, ConfigLine{"set cg_fov 120", "visuals", false}), lines.end());
    EXPECT_NE(std::ranges::find(lines, ConfigLine{"bind k +forward", "mouse & controls", false}), lines.end());

    // Cleared so that the last check proves the failed load opened no dialog, rather than finding
    // the earlier one.
    app->pending_config.reset();
    const Lines missing = run("loadconfig other");
    ASSERT_EQ(missing.size(), 1u);
    // Only the start is compared, because the reason after it comes from the system.
    EXPECT_TRUE(missing[0].starts_with("can't read " + (harness.data_folder() / "cfg/other.cfg").string() + ": "))
        << missing[0];
    EXPECT_FALSE(app->pending_config);
}

TEST_F(ConfigCommands, SharecodeCopiesTheCodeAndLoadcodeTakesItFromTheClipboard) {
    run("cg_fov 120; snd_chat_vol 0.5");
    const Lines shared = run("sharecode sounds");
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[1], "share code copied (ctrl + v to paste it); loadcode loads one");
    EXPECT_EQ(harness.display.clipboard, shared[0]);
    // Asking for one part leaves the others out: cg_fov was changed too, but it belongs to the
    // visuals and isn't in the code.
    EXPECT_EQ(decode_share_code(shared[0]).value(), "set snd_chat_vol 0.5\n");

    // With no argument the code is read from the clipboard, which the sharecode above has just
    // filled.
    EXPECT_EQ(run("loadcode"), Lines{});
    ASSERT_TRUE(app->pending_config);
    EXPECT_EQ(app->pending_config->title, "a share code");
    EXPECT_EQ(app->pending_config->lines, (std::vector<ConfigLine>{{"set snd_chat_vol 0.5", "sounds", false}}));

    // One unknown part refuses the whole command: hud is a valid part, yet no code is printed.
    EXPECT_EQ(run("sharecode hud crosshair"),
              Lines{"no part called crosshair (parts: visuals, models, hud, sounds, graphics, menu, controls, "
                    "network, misc)"});
    // When the clipboard refuses the text, the code is still printed and only the closing line
    // changes, so it can be copied by hand.
    harness.display.clipboard_refuses = true;
    const Lines whole = run("sharecode");
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[1], "share code above (couldn't copy it)");
    // A code for the whole config keeps the quotes around the value, unlike the code for a single
    // part above.
    EXPECT_NE(decode_share_code(whole[0]).value().find("set cg_fov \"120\""), std::string::npos);
}

TEST_F(ConfigCommands, LoadcodeWithAnEmptyClipboardTriesTheEmptyText) {
    // A clipboard holding nothing is treated as empty text, so it gets the same answer as any text
    // that isn't a code.
    harness.display.clipboard.reset();
    EXPECT_EQ(run("loadcode"), Lines{"that isn't a varlo share code (copy one, then loadcode; or loadcode <code>)"});
    EXPECT_FALSE(app->pending_config);
    const std::string code = pack_share_code("set cg_fov 100\nquit\n");
    EXPECT_EQ(run("loadcode " + code), Lines{});
    ASSERT_TRUE(app->pending_config);
    // The quit in the shared text isn't run by loading it: it arrives as a line of the dialog,
    // with the flag that was false for the ordinary settings set to true.
    EXPECT_EQ(app->pending_config->lines.back(), (ConfigLine{"quit", "misc", true}));
}

TEST_F(ConfigCommands, SendconfigOffAServer) {
    EXPECT_EQ(run("sendconfig bob"), Lines{"not on a server: configs go to players on your server"});
    // The arguments are checked before the connection, so a bare sendconfig gives its usage even
    // off a server.
    EXPECT_EQ(run("sendconfig"), Lines{"usage: sendconfig <player> [config]"});
    // A demo has no server to send to: no "sending" line for a send that
    // never happens.
    app->server_view = new_server_view(testing::playback_named("a demo"), app->frame_start);
    EXPECT_EQ(run("sendconfig bob"), Lines{"not on a server: configs go to players on your server"});
    EXPECT_EQ(run("sendconfig"), Lines{"usage: sendconfig <player> [config]"});
}

// Without a classic install folder there is nothing to read.
TEST_F(ConfigCommands, ImportclassicWithoutTheClassicGame) {
    EXPECT_EQ(run("importclassic"), Lines{"no classic config found (importclassic <file> to pick one)"});
    EXPECT_EQ(run("importclassic mine"),
              Lines{"no classic config folder to find mine.cfg in (importclassic <its whole path> to pick it)"});
    // The ending is added only when it is missing, so "mine" and "mine.cfg" give the same message.
    EXPECT_EQ(run("importclassic mine.cfg"),
              Lines{"no classic config folder to find mine.cfg in (importclassic <its whole path> to pick it)"});
}

TEST_F(ConfigCommands, ImportclassicReadsANamedFileBesideTheFirstClassicConfig) {
    const std::filesystem::path classic = harness.home / "ql";
    std::filesystem::create_directories(classic / "baseq3");
    ::varlo::testing::write_file(classic / "76561198000000001/baseq3/qzconfig.cfg", "seta cg_fov \"90\"\n");
    ::varlo::testing::write_file(classic / "76561198000000001/baseq3/mine.cfg",
                                 "seta cg_fov \"110\"\nseta cg_nosuch \"1\"\nseta g_gravity \"100\"\n"
                                 "bind x \"+forward; frobnicate\"\nbind y \"+attack\"\nunbindall\n");
    // This data file holds the path of the classic folder made above, and a bare name such as
    // "mine" is then looked up beside the qzconfig.cfg found under it.
    harness.write_data_file("qlpath.txt", classic.string());

    EXPECT_EQ(run("importclassic mine"), Lines{});
    ASSERT_TRUE(app->pending_config);
    EXPECT_EQ(app->pending_config->title, "classic config (mine.cfg)");
    // Of the six lines in mine.cfg two are kept and four skipped. The unknown cg_nosuch, g_gravity
    // and unbindall are left out, and so is the whole bind for x, since one unknown command in it
    // is enough to drop it.
    EXPECT_EQ(app->pending_config->lines, (std::vector<ConfigLine>{{"set cg_fov 110", "visuals", false},
                                                                   {"bind y +attack", "mouse & controls", false}}));
    EXPECT_EQ(app->pending_config->skipped,
              (Lines{"seta cg_nosuch 1", "seta g_gravity 100", "bind x \"+forward; frobnicate\"", "unbindall"}));

    EXPECT_EQ(run("importclassic"), Lines{});
    EXPECT_EQ(app->pending_config->title, "classic config (qzconfig.cfg)");
    const Lines unreadable = run("importclassic gone");
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_TRUE(unreadable[0].starts_with("can't read ")) << unreadable[0];
    // The dialog's config is replaced only once the new file has been read.
    EXPECT_EQ(app->pending_config->title, "classic config (qzconfig.cfg)") << "kept after the failure";
}

// sendconfig through a real server: the pieces, then the closing line.
TEST_F(ConfigCommands, SendconfigWhileConnectedSendsThePiecesThenSaysSo) {
    UdpSocket socket = test::bound_loopback_socket();
    // The port has to be read before the socket is moved into the server.
    const std::uint16_t port = socket.local_address()->port;
    NetServer server = create_net_server(std::move(socket), 4, std::string(version_tag), port).value();
    run("connect 127.0.0.1:" + std::to_string(port));
    // An online client exists from the connect on, but sendconfig needs a finished connection and
    // until then answers as if there were no server.
    EXPECT_EQ(run("sendconfig Bob"), Lines{"not on a server: configs go to players on your server"})
        << "still connecting";
    std::vector<std::string> received;
    // One round of both ends: the client's server step, then the server's poll, keeping the
    // reliable messages as text. The short sleep gives the loopback packets real time to arrive;
    // the frame's start isn't moved forward here.
    auto pump = [&] {
        server_input_step(*app);
        for (ServerEvent& event : poll_server_socket(server, app->frame_start)) {
            if (const auto* text = std::get_if<ServerEvent::Reliable>(&event.value)) {
                received.emplace_back(text->data.begin(), text->data.end());
            }
        }
        std::this_thread::sleep_for(1ms);
    };
    // The round limit turns a connection that never completes into a failed check after some
    // seconds, instead of a test that hangs.
    for (int round = 0; round < 3000 && !online_client(app->server_view)->is_connected(); ++round) pump();
    ASSERT_TRUE(online_client(app->server_view)->is_connected());

    run("cg_fov 120");
    EXPECT_EQ(run("sendconfig Bob"), Lines{"sending your config to Bob (they look it over first)"});
    // Built from the console and binds as they are after cg_fov changed, so it has to come after
    // that command to equal what was sent.
    const std::vector<std::string> pieces = share_code_parts(write_config_text(app->console, app->binds)).value();
    ASSERT_EQ(pieces.size(), 1u);
    // On the wire the piece comes before the player's name, the reverse of what is typed.
    const std::string expected = "sendconfig " + pieces[0] + " Bob";
    for (int round = 0; round < 3000 && std::ranges::find(received, expected) == received.end(); ++round) pump();
    EXPECT_NE(std::ranges::find(received, expected), received.end());

    EXPECT_EQ(run("sendconfig Bob nosaved"),
              Lines{"can't read " + (harness.data_folder() / "cfg/nosaved.cfg").string() +
                    ": No such file or directory"});
    EXPECT_EQ(run("sendconfig"), Lines{"usage: sendconfig <player> [config]"});

    // Text that hardly packs: its code needs more than 16 pieces of 800.
    std::string noise;
    // A fixed seed gives the same text on every run. Each character is one of 90, from '!' to 'z',
    // or about 6.5 bits, so 20000 of them can't pack below roughly 16200 bytes, well over the
    // 12800 that 16 pieces of 800 hold.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    while (noise.size() < 20000) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        noise.push_back(static_cast<char>('!' + state % 90));
    }
    harness.write_data_file("cfg/big.cfg", noise);
    // The pieces received earlier also begin with "sendconfig", so they must go before the check
    // that none arrived.
    received.clear();
    EXPECT_EQ(run("sendconfig Bob big"), Lines{"that config is too big to send (over 12 kb packed)"});
    // Proves that nothing was sent without waiting out a timeout: the marker goes out on the same
    // reliable channel after the refused command, so a piece sent before it would have arrived by
    // the time the marker does.
    const std::string marker = "marker";
    online_client(app->server_view)
        ->send_reliable(std::span(reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size()),
                        app->frame_start);
    for (int round = 0; round < 3000 && std::ranges::find(received, marker) == received.end(); ++round) pump();
    ASSERT_NE(std::ranges::find(received, marker), received.end());
    EXPECT_TRUE(std::ranges::none_of(received, [](const std::string& text) { return text.starts_with("sendconfig"); }))
        << "no piece before the marker";

    // A saved config's name as typed, its ending said once.
    harness.write_data_file("cfg/mine.cfg", "set cg_fov 100\n");
    // The file is found in lower case while the message keeps the typed capitals: "Mine" gives
    // "Mine.cfg", and "mine.cfg" doesn't become "mine.cfg.cfg".
    EXPECT_EQ(run("sendconfig Bob Mine"), Lines{"sending Mine.cfg to Bob (they look it over first)"});
    EXPECT_EQ(run("sendconfig Bob mine.cfg"), Lines{"sending mine.cfg to Bob (they look it over first)"});
}

}  // namespace
}  // namespace varlo
