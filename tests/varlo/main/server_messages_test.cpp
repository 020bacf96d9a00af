// The server's reliable texts as a whole client takes them: chat and mute,
// frags and gone bodies, scores (and their continuations), the word table
// with its quiet failures, mode configs, state texts kept only online, and
// the connection events.

#include "varlo/online/server_messages.hpp"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/config_files.hpp"
#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "tests/net/loopback.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/configs/share_code.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/connection_commands.hpp"
#include "varlo/hud/hud_record.hpp"
#include "varlo/demo/demo_recording.hpp"

namespace varlo {
namespace {

using testing::ClientHarness;
using testing::console_lines;

// Feeds raw server texts to a started client and compares two things: the console lines each text
// adds, and the state it leaves in the ClientApp, its server_view, hud and recorder. The fixture's
// take() runs one text and returns just the new lines, so an empty result means the text was taken
// quietly. Several outcomes depend on the source, so tests call go_online() or watch_demo() first;
// both replace the whole server_view, and anything set on the old view is gone. Steps within a
// test share one client, so later expectations build on earlier texts.
constexpr std::string_view row_a = "3\t10\t2\t400\t120\t95\t31\t1500:1:2\tAnn\t-\t34.5/800";
// The fields are split by tabs: the first is the slot, the second the frags and the ninth the
// name, so this row is slot 4 with 0 frags, named Bob.
constexpr std::string_view row_b = "4\t0\t10\t5\t1\t20\t999\t-\tBob\t-\tprivate";
// A refused text is printed whole behind this prefix, so the tests can rebuild the expected line
// from their own input.
constexpr std::string_view unknown = "unknown message from the server: ";

// A mono 16-bit WAV file at 22050 Hz, long enough to outlast the test.
std::string long_wav() {
    // 22050 samples a second for 20 seconds makes 441000 samples, and at two bytes each 882000
    // bytes of data.
    const std::uint32_t samples = 22050 * 20;
    const std::uint32_t data_bytes = samples * 2;
    std::string out;
    const auto put = [&](std::uint64_t value, int bytes) {
        // WAV numbers are little-endian, so the lowest byte goes first: put(22050, 4) writes 22 56
        // 00 00 in hex, whatever the byte order of the machine.
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    out += "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and
    // 8 of the data chunk's header make 36, plus the samples.
    put(36 + data_bytes, 4);
    out += "WAVEfmt ";
    put(16, 4);
    // Format 1 is plain PCM, and the next field is the channel count of one.
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    // Bytes per second, which must agree with the other fields: 22050 samples times 1 channel
    // times 2 bytes. The block size and bit depth follow.
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(data_bytes, 4);
    // A constant level other than zero is enough, since the test counts playing sounds and does
    // not listen to them. The loop writes exactly data_bytes bytes.
    for (std::uint32_t i = 0; i < samples; ++i) put(1000, 2);
    return out;
}

// Holds one started client per test. Members are destroyed in reverse order, so the socket and the
// app go before the harness that made the app.
class ServerTexts : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        // go_online() and watch_demo() start their views at frame_start, so it is put on the
        // harness clock before either can run.
        app->frame_start = harness.clock.now();
    }

    // The lines the text printed.
    std::vector<std::string> take(const std::string& text) {
        // The count is taken before the text runs, so that lines from the start-up or from earlier
        // steps are cut off. This relies on the console dropping none of its older lines during
        // the call.
        const std::size_t before = console_lines(*app).size();
        take_server_text(*app, text);
        std::vector<std::string> lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // An online source: a connection still being made is online too.
    void go_online() {
        // The socket is bound but nobody reads or answers it, so the handshake never completes and
        // the source stays a connection in the making. The address has to be read before the
        // socket is moved away.
        UdpSocket quiet = test::bound_loopback_socket();
        const std::string address = "127.0.0.1:" + std::to_string(quiet.local_address()->port);
        app->server_view = new_server_view(
            NetClient::open(address, "me", version_tag, generate_keypair(), std::nullopt).value(), app->frame_start);
        // Keeping the socket in the fixture holds the port for the rest of the test; a local that
        // closed here would free the port under the client.
        server_socket.emplace(std::move(quiet));
    }

    void watch_demo() { app->server_view = new_server_view(testing::playback_named("a demo"), app->frame_start); }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    std::optional<UdpSocket> server_socket;
};

// A sender's name ends at the first tab, and what follows is the message with any further tabs
// left in.
TEST_F(ServerTexts, ChatFormsAndTheirLines) {
    struct Case {
        std::string text;
        std::string line;
        std::size_t kept;
    };
    // The last number is the size of the log so far, not what the one text adds, so the order of
    // the cases matters. "chat Bob hello" has no tab, is refused, and leaves the count at 3.
    const std::vector<Case> cases{
        {"chat Bob\thello", "Bob: hello", 1},       {"specchat Bob\thello", "Bob (spectator): hello", 2},
        {"chat \thello", "server: hello", 3},       {"chat Bob hello", std::string(unknown) + "chat Bob hello", 3},
        {"chat Ann\tone\ttwo", "Ann: one\ttwo", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(take(c.text), std::vector<std::string>{c.line}) << c.text;
        EXPECT_EQ(app->chat_log.size(), c.kept) << c.text;
    }
    // The spectator suffix is part of the stored name, not something added at printing.
    EXPECT_EQ(app->chat_log[1].name, "Bob (spectator)");
    EXPECT_EQ(app->chat_log[1].message, "hello");
    // An empty name is logged as empty; the word "server" appears just in the console line.
    EXPECT_EQ(app->chat_log[2].name, "");
}

// What the server's texts leave is what the overlays draw.
TEST_F(ServerTexts, ChatFromTheServerReachesTheOverlaysChatFeed) {
    go_online();
    (void)take("chat Bob\thello");
    // The feed is checked after the record has been completed from the client's state, which is
    // the step that carries chat over to the overlays.
    complete_hud_record(*app);
    ASSERT_EQ(app->hud.chat_feed.size(), 1u);
    EXPECT_EQ(app->hud.chat_feed[0].first, "Bob");
    EXPECT_EQ(app->hud.chat_feed[0].second, "hello");
}

// Muting compares whole names without regard to case: "bob" silences Bob and BOB, in plain and
// spectator chat alike, but not Bobby, whose name merely begins the same way.
TEST_F(ServerTexts, AMutedSenderLeavesNoTraceWhateverItsCase) {
    (void)mute_player(*app, "bob");
    EXPECT_TRUE(take("chat Bob\thello").empty());
    EXPECT_TRUE(take("specchat BOB\thello").empty());
    // Neither of the muted texts may reach the log, not even as an entry without a console line.
    EXPECT_TRUE(app->chat_log.empty());
    EXPECT_EQ(take("chat Bobby\thi"), std::vector<std::string>{"Bobby: hi"});
}

TEST_F(ServerTexts, ChatPlaysTheChatSoundUnlessMutedOrSilenced) {
    // The sound has to be long: if Bob's first sound ended before the last check, the count would
    // fall back and hide a second one.
    harness.write_data_file("sound/chat.wav", long_wav());
    set_or_create_cvar(app->console, "snd_chat", "sound/chat.wav");
    const auto playing = [&] {
        // The list of playing sounds is shared state of the mixer, so its lock is held while the
        // size is read.
        std::lock_guard lock(app->mixer->lock());
        return app->mixer->locked().playing.size();
    };
    // Counting from a baseline keeps the test independent of sounds that the start-up may already
    // have begun.
    const std::size_t before = playing();
    (void)take("chat Bob\thello");
    EXPECT_EQ(playing(), before + 1);
    (void)mute_player(*app, "bob");
    (void)take("chat Bob\thello");
    // Ann is not muted, so if her message makes no sound it is the zero volume that stops it, not
    // the mute list.
    set_or_create_cvar(app->console, "snd_chat_vol", "0");
    (void)take("chat Ann\thello");
    EXPECT_EQ(playing(), before + 1);
}

TEST_F(ServerTexts, TheChatLogKeepsEightAndTheFragFeedFour) {
    // Nine messages go into a log of eight, so p1 falls out at the front and p9 is the last.
    for (int i = 1; i <= 9; ++i) (void)take("chat p" + std::to_string(i) + "\tm");
    ASSERT_EQ(app->chat_log.size(), 8u);
    EXPECT_EQ(app->chat_log.front().name, "p2");
    EXPECT_EQ(app->chat_log.back().name, "p9");
    // The fifth frag pushes out k1 in the same way. The fields are weapon, fragger and fragged.
    for (int i = 1; i <= 5; ++i) (void)take("frag\tlg\tk" + std::to_string(i) + "\tv");
    ASSERT_EQ(app->frag_feed.entries.size(), 4u);
    EXPECT_EQ(app->frag_feed.entries.front().fragger, "k2");
    EXPECT_EQ(app->frag_feed.entries.back().fragger, "k5");
}

TEST_F(ServerTexts, FragTexts) {
    // The weapon "telefrag" has a verb of its own, while "lg" gets the general "fragged". The
    // extra field in the second text is ignored.
    EXPECT_EQ(take("frag\ttelefrag\tAnn\tBob"), std::vector<std::string>{"Ann telefragged Bob"});
    EXPECT_EQ(take("frag\tlg\tAnn\tBob\tx"), std::vector<std::string>{"Ann fragged Bob"});
    ASSERT_EQ(app->frag_feed.entries.size(), 2u);
    EXPECT_EQ(app->frag_feed.entries[1].weapon, "lg");
    EXPECT_EQ(app->frag_feed.entries[1].fragged, "Bob");
    // Without the fragged player the text is refused, and the feed must not gain a half-filled
    // entry.
    EXPECT_EQ(take("frag\tlg\tAnn"), std::vector<std::string>{std::string(unknown) + "frag\tlg\tAnn"});
    EXPECT_EQ(app->frag_feed.entries.size(), 2u);
}

TEST_F(ServerTexts, GoneBodies) {
    // The fields are the slot and then x, y and z. A good text prints nothing and adds one entry.
    EXPECT_TRUE(take("bodygone\t3\t1\t2\t3").empty());
    // These are the edges that still read: a leading plus, 255 as the highest slot, a negative
    // fraction, an exponent (1e3 is 1000) and a surplus field.
    EXPECT_TRUE(take("bodygone\t+255\t-1.5\t0\t1e3\textra").empty());
    ASSERT_EQ(app->gone_bodies.size(), 2u);
    EXPECT_EQ(app->gone_bodies[0], (GoneBody{3, Vec3{1, 2, 3}}));
    EXPECT_EQ(app->gone_bodies[1], (GoneBody{255, Vec3{-1.5f, 0, 1000}}));
    // Each text breaks one rule: slot above 255, a coordinate that is nan, one that is infinite, a
    // plus without digits, a negative slot, and a missing z.
    for (const std::string text : {"bodygone\t256\t1\t2\t3", "bodygone\t3\tnan\t2\t3", "bodygone\t3\t1\t2\tinf",
                                   "bodygone\t+\t1\t2\t3", "bodygone\t-3\t1\t2\t3", "bodygone\t3\t1\t2"}) {
        EXPECT_EQ(take(text), std::vector<std::string>{std::string(unknown) + text}) << text;
    }
    EXPECT_EQ(app->gone_bodies.size(), 2u);
}

TEST_F(ServerTexts, ScoresReplaceTheRowsAndABadRowChangesNothing) {
    // The carriage return before the newline must not end up in Ann's last field or make her row
    // unreadable.
    EXPECT_TRUE(take(fmt::format("scores\n{}\r\n{}", row_a, row_b)).empty());
    ASSERT_EQ(app->server_view.score_rows.size(), 2u);
    EXPECT_EQ(app->server_view.score_rows[0].name, "Ann");
    EXPECT_EQ(app->server_view.score_rows[1].slot, 4);
    // The first row is good and the second is not. Had rows been stored as they were read, the
    // table would now hold Ann alone, so the count of 2 shows that nothing is replaced until the
    // whole text has been read.
    const std::string bad = fmt::format("scores\n{}\nnot a row", row_a);
    EXPECT_EQ(take(bad), std::vector<std::string>{std::string(unknown) + bad});
    EXPECT_EQ(app->server_view.score_rows.size(), 2u);
    // A bare "scores" is a valid table with no rows, so it empties the list instead of being
    // refused.
    EXPECT_TRUE(take("scores").empty());
    EXPECT_TRUE(app->server_view.score_rows.empty());
}

TEST_F(ServerTexts, ScoresContinuationsAppendTheirRows) {
    (void)take(fmt::format("scores\n{}", row_a));
    // The plus form leaves Ann's row in place and puts Bob's after it, which lets one table arrive
    // in several texts.
    EXPECT_TRUE(take(fmt::format("scores+\n{}", row_b)).empty());
    ASSERT_EQ(app->server_view.score_rows.size(), 2u);
    EXPECT_EQ(app->server_view.score_rows[1].name, "Bob");
    const std::string bad = "scores+\nbroken";
    EXPECT_EQ(take(bad), std::vector<std::string>{std::string(unknown) + bad});
    EXPECT_EQ(app->server_view.score_rows.size(), 2u);
    (void)take(fmt::format("scores\n{}", row_b));
    // A plain "scores" begins anew, so rows gathered through continuations are dropped with the
    // rest.
    ASSERT_EQ(app->server_view.score_rows.size(), 1u);
    EXPECT_EQ(app->server_view.score_rows[0].name, "Bob");
}

// A server that never sends a plain "scores" cannot grow the table: a slot
// has one row, and a later row of the same slot takes its place.
TEST_F(ServerTexts, ScoresKeepOneRowPerSlot) {
    (void)take(fmt::format("scores\n{}\n{}", row_a, row_b));
    // Forty rounds of 256 rows send 10240 rows in all, none of them behind a plain "scores", and
    // the table must still end at 256.
    for (int round = 0; round < 40; ++round) {
        std::string text = "scores+";
        for (int slot = 0; slot < 256; ++slot) {
            // The round goes in as the frags and the slot into the name, so a row shows which slot
            // it belongs to and which round wrote it last.
            text += fmt::format("\n{}\t{}\t0\t0\t0\t1\t5\t-\tp{}\t-\t-", slot, round, slot);
        }
        ASSERT_TRUE(take(text).empty()) << round;
    }
    const std::vector<ScoreRow>& rows = app->server_view.score_rows;
    ASSERT_EQ(rows.size(), 256u);
    // Ann (slot 3) and Bob (slot 4) keep their places, with the newest rows.
    EXPECT_EQ(rows[0].slot, 3);
    EXPECT_EQ(rows[0].name, "p3");
    // Rounds run from 0 to 39, so 39 proves that the last row for the slot won.
    EXPECT_EQ(rows[0].frags, 39u);
    EXPECT_EQ(rows[1].slot, 4);
    // Slots not seen before go to the end as they come, which gives 3, 4, 0, 1, 2, 5 and so on up
    // to 255.
    EXPECT_EQ(rows[2].slot, 0);
    EXPECT_EQ(rows[255].slot, 255);
    // Within one message too, a repeated slot replaces its row.
    (void)take(fmt::format("scores\n{}\n{}", row_a, row_a));
    EXPECT_EQ(app->server_view.score_rows.size(), 1u);
}

TEST_F(ServerTexts, PrintRemovesOnlyTheLeadingWordAndOneBlank) {
    // One of the two blanks belongs to the command, the other is text and stays.
    EXPECT_EQ(take("print  hello"), std::vector<std::string>{" hello"});
    // A second leading "print" with its blank is taken off too, so just "x" is left.
    EXPECT_EQ(take("print print x"), std::vector<std::string>{"x"});
    // With a tab after the word the text is still taken as a print, but there is no blank to
    // match, so it is shown whole and without the unknown prefix.
    EXPECT_EQ(take("print\thello"), std::vector<std::string>{"print\thello"});
}

TEST_F(ServerTexts, RatingLinesAndTheirQuietFailures) {
    // The rating is stored on a fight result, so one is set by hand; no fight has ended in this
    // test.
    app->server_view.fight_result = ShownFightResult{};
    // The line shows the change rounded to a whole number with its sign, while the stored value
    // keeps its fraction.
    EXPECT_EQ(take("rating 12.4"), std::vector<std::string>{"rating +12"});
    EXPECT_EQ(app->server_view.fight_result->rating, std::optional<double>(12.4));
    // A change that rounds to zero is shown with a plus-minus sign, even though the stored -0.4 is
    // negative.
    EXPECT_EQ(take("rating -0.4"), std::vector<std::string>{"rating \u00b10"});
    EXPECT_TRUE(take("rating x").empty());
    EXPECT_TRUE(take("rating nan").empty());
    EXPECT_TRUE(take("rating inf").empty());
    EXPECT_TRUE(take("rating 1e999").empty());
    EXPECT_TRUE(take("rating 12x").empty());
    // None of the five unreadable texts may disturb the last good value. 1e999 is among them
    // because it overflows a double.
    EXPECT_EQ(app->server_view.fight_result->rating, std::optional<double>(-0.4));
    // No change passes the span of ratings, 0 to 65535.
    EXPECT_EQ(take("rating 1e308"), std::vector<std::string>{"rating +65535"});
    EXPECT_EQ(app->server_view.fight_result->rating, std::optional<double>(65535));
    EXPECT_EQ(take("rating -1e308"), std::vector<std::string>{"rating -65535"});
    EXPECT_EQ(take("rating 65535.4"), std::vector<std::string>{"rating +65535"});
}

TEST_F(ServerTexts, MapQueuesTheServerMapCommand) {
    // Commands already waiting from the start-up would spoil the count of one.
    app->commands.clear();
    // The text only queues a command, with the map's name as its single argument; the trailing "x"
    // is dropped.
    EXPECT_TRUE(take("map q3dm17 x").empty());
    ASSERT_EQ(app->commands.size(), 1u);
    EXPECT_EQ(app->commands[0].name, "servermap");
    EXPECT_EQ(app->commands[0].args, std::vector<std::string>{"q3dm17"});
}

// Yaw and pitch are judged separately, so one bad number does not discard the good one beside it.
TEST_F(ServerTexts, AnglesThatAreNotFiniteLeaveTheViewAlone) {
    app->view_yaw = 45;
    app->view_pitch = 10;
    (void)take("view nan 5");
    EXPECT_EQ(app->view_yaw, 45);
    EXPECT_EQ(app->view_pitch, 5);
    (void)take("view 90 inf");
    EXPECT_EQ(app->view_yaw, 90);
    EXPECT_EQ(app->view_pitch, 5);
    (void)take("spawn inf");
    EXPECT_EQ(app->view_yaw, 90);
    // "spawn" carries only a yaw, and levels the pitch to 0 even when that yaw is refused.
    EXPECT_EQ(app->view_pitch, 0);
    (void)take("spawn -30.5");
    EXPECT_EQ(app->view_yaw, -30.5f);
}

TEST_F(ServerTexts, WordsThatNeedASecondWordAndThoseThatDoNot) {
    // The refused texts include known words without the part they need, "scores x", which has no
    // line break before its rows, an empty text, one of blanks, and a word that is not in the
    // table.
    for (const std::string text :
         {"rankedhere", "spectator", "map", "scores x", "bodygone", "frag", "", "  ", "hello"}) {
        EXPECT_EQ(take(text), std::vector<std::string>{std::string(unknown) + text}) << text;
    }
    // The vote state is filled first, since otherwise the checks that it was cleared would pass
    // without any text doing so.
    app->server_view.vote.status = VoteStatus{};
    app->server_view.vote.own_kick_target = 3;
    for (const std::string text : {"voteend", "vote", "serverdemo", "spectators"}) {
        EXPECT_TRUE(take(text).empty()) << text;
    }
    EXPECT_FALSE(app->server_view.vote.status);
    EXPECT_FALSE(app->server_view.vote.own_kick_target);
    EXPECT_TRUE(app->server_view.server_demo);
    EXPECT_TRUE(app->server_view.camera.active);
}

TEST_F(ServerTexts, FlagsAndListsFromTheTable) {
    (void)take("rankedhere 1");
    EXPECT_TRUE(app->server_view.ranked_here);
    (void)take("rankedhere yes");
    // "yes" does not count as set, and it clears the flag that the earlier 1 had raised.
    EXPECT_FALSE(app->server_view.ranked_here);
    (void)take("netmode source");
    EXPECT_EQ(app->server_view.netmode, NetMode::source);
    (void)take("netmode quake");
    EXPECT_EQ(app->server_view.netmode, NetMode::q3);
    (void)take("spectators\tAnn\t\tBob");
    // Two tabs in a row give an empty name, which keeps its place in the list.
    EXPECT_EQ(app->server_view.spectator_names, (std::vector<std::string>{"Ann", "", "Bob"}));
    // The repeated leading word is dropped as with print. The line names the varlo admins, while
    // the stored message is the bare text.
    EXPECT_EQ(take("broadcast broadcast restart soon"), std::vector<std::string>{"varlo admins: restart soon"});
    EXPECT_EQ(app->server_view.broadcast->message, "restart soon");
    (void)take("pmove garbage");
    // Parameters that cannot be read leave the server's parameters unset rather than half filled.
    EXPECT_FALSE(app->server_view.server_move_params);
}

TEST_F(ServerTexts, AKickVoteThePlayerCalledIsMarkedAsVoted) {
    // The first field of the vote text is the slot to be kicked. It equals the target the player
    // asked for, so the vote is marked as already cast.
    app->server_view.vote.own_kick_target = 5;
    (void)take("vote\t5\t30\t1\t0\t2\tBob");
    ASSERT_TRUE(app->server_view.vote.status);
    EXPECT_TRUE(app->server_view.vote.status->voted);
    EXPECT_EQ(app->server_view.vote.status->text, "Bob");
    app->server_view.vote.own_kick_target = 6;
    // The mark from the first vote is taken off, so that a true value afterwards could come only
    // from the new text. That one targets 7, not 6.
    app->server_view.vote.status->voted = false;
    (void)take("vote\t7\t30\t1\t0\t2\tCid");
    EXPECT_FALSE(app->server_view.vote.status->voted);
    (void)take("vote\tbroken");
    // A vote text that cannot be read removes the vote on show, just as an empty one does.
    EXPECT_FALSE(app->server_view.vote.status);
}

TEST_F(ServerTexts, SpectatorAndFollow) {
    go_online();
    // These three are set so that the change to spectating has something to act on: it keeps the
    // sent value, releases the held key and clears the fight result.
    app->server_view.competitive_sent = 1;
    app->held.forward = true;
    app->server_view.fight_result = ShownFightResult{};
    EXPECT_EQ(take("spectator 1"), std::vector<std::string>{"spectating: mouse1 / mouse2 follow the next / previous "
                                                            "player, space switches the view, join to play"});
    EXPECT_TRUE(app->server_view.spectating);
    EXPECT_EQ(app->server_view.competitive_sent, 1);
    EXPECT_FALSE(app->held.forward);
    EXPECT_FALSE(app->server_view.fight_result);
    (void)take("follow 7");
    EXPECT_TRUE(app->server_view.camera.follows_player);
    EXPECT_EQ(app->server_view.camera.followed, 7);
    // Third person is switched on so that the end of following can be seen to switch it off.
    app->third_person = true;
    (void)take("follow -");
    EXPECT_FALSE(app->server_view.camera.follows_player);
    EXPECT_FALSE(app->third_person);
    EXPECT_TRUE(take("spectator 0").empty());
    EXPECT_FALSE(app->server_view.spectating);
    // Leaving the spectators resets the marker to its never-sent value, whereas joining them above
    // left it at 1.
    EXPECT_EQ(app->server_view.competitive_sent, competitive_never_sent);
    watch_demo();
    // The hint names keys for playing and following, and a demo source does not print it.
    EXPECT_TRUE(take("spectator 1").empty());
}

TEST_F(ServerTexts, ModeConfigsRunOnlyForKnownModesAndOnlyOnline) {
    harness.write_data_file("cfg/lgduel.cfg", "set from_mode 1\n");
    // From the cfg folder "../x" would lead to this file, so its cvar would betray a mode name
    // that was used as a path.
    harness.write_data_file("x.cfg", "set from_outside 1\n");
    go_online();
    const std::string notice(practice_mode_notice);
    EXPECT_EQ(take("mode practice"), std::vector<std::string>{notice});
    // The notice belongs to the change of mode: repeating the same mode prints nothing.
    EXPECT_TRUE(take("mode practice").empty());
    EXPECT_TRUE(app->server_view.practice_server);
    EXPECT_EQ(app->server_view.mode_name, std::optional<std::string>("practice"));
    EXPECT_TRUE(take("mode ../../x").empty());
    EXPECT_TRUE(take("mode ../x").empty());
    // An unknown mode ends the practice flag, yet the stored name stays at the last known mode.
    EXPECT_FALSE(app->server_view.practice_server);
    EXPECT_EQ(app->server_view.mode_name, std::optional<std::string>("practice"));
    EXPECT_EQ(take("mode lgduel"), std::vector<std::string>{"ran lgduel.cfg (the mode's config)"});
    EXPECT_TRUE(take("mode lgduel").empty());
    (void)console_frame(app->console, app->frame_start);
    // Both cvars are looked up after the console frame, by which time the config's set command has
    // run.
    EXPECT_TRUE(find_cvar(app->console, "from_mode"));
    EXPECT_FALSE(find_cvar(app->console, "from_outside"));
    watch_demo();
    EXPECT_TRUE(take("mode practice").empty());
    // In a demo the practice flag still follows the text, but the notice and the stored mode name
    // do not.
    EXPECT_TRUE(app->server_view.practice_server);
    EXPECT_FALSE(app->server_view.mode_name);
}

TEST_F(ServerTexts, StateTextsAreKeptOnlineAndNeverFromADemo) {
    watch_demo();
    (void)take("netmode source");
    (void)take("rankedhere 1");
    // The demo's texts take effect on the view, as the next check shows, but the recorder keeps
    // none of them.
    EXPECT_TRUE(app->recorder.state_texts.empty());
    EXPECT_TRUE(app->server_view.ranked_here);
    go_online();
    (void)take("netmode source");
    (void)take("netmode q3");
    (void)take("chat Bob\thello");
    (void)take("print hi");
    // The later netmode replaced the earlier one, so a recording begun now would start from the
    // current state instead of replaying both.
    EXPECT_EQ(app->recorder.state_texts, std::vector<std::string>{"netmode q3"});
}

// Chat is recorded like every other text (a demo plays it back), yet it is
// no state text; a muted sender's chat is in no recording.
TEST_F(ServerTexts, OnlineChatIsRecordedUnlessMuted) {
    go_online();
    // The list holds the name in lower case and still matches the sender "Eve".
    app->mute_list = {"eve"};
    const std::string started = start_recording(app->recorder, "talk", app->frame_start, harness.clock.wall_now());
    ASSERT_TRUE(app->recorder.recording) << started;
    (void)take("chat Bob\thello");
    (void)take("specchat Ann\thi");
    (void)take("chat Eve\tsecret");
    (void)take("print hi");
    EXPECT_TRUE(app->recorder.state_texts.empty());
    // The recording has to be finished before its file is read back.
    ASSERT_TRUE(finish_recording(app->recorder));
    const std::optional<test::ReadDemoFile> file = test::read_demo_file(harness.data_folder() / "demos/talk.vdemo");
    ASSERT_TRUE(file);
    // The texts come back word for word and in the order they arrived, with Eve's left out.
    EXPECT_EQ(file->texts(), (std::vector<std::string>{"chat Bob\thello", "specchat Ann\thi", "print hi"}));
}

TEST_F(ServerTexts, AConfigSentInPiecesOpensTheLoadWindow) {
    Result<std::vector<std::string>> pieces = share_code_parts("set cg_fov 110\n");
    ASSERT_TRUE(pieces) << pieces.error();
    // A config this short fits into one piece, so a single text completes it.
    ASSERT_EQ(pieces->size(), 1u);
    const std::string piece = pieces->front();
    // A piece is its position and its code with a blank between them; the sender's name follows in
    // the text and may itself contain blanks.
    const std::size_t blank = piece.find(' ');
    const std::vector<std::string> lines =
        take(fmt::format("config {} {} Ann Lee", piece.substr(0, blank), piece.substr(blank + 1)));
    EXPECT_EQ(lines, std::vector<std::string>{"Ann Lee sent you a config: look it over, then apply or cancel"});
    ASSERT_TRUE(app->pending_config);
    EXPECT_EQ(app->pending_config->title, "Ann Lee sent you a config");
    // As piece 1 of 1 it is complete at once, so the decoding is tried immediately and its failure
    // is reported under the sender's name.
    EXPECT_EQ(take("config 1/1 notacode Bob"), std::vector<std::string>{"Bob sent a config that can't be read"});
}

TEST_F(ServerTexts, ConfigPiecesStartEmptyWithEveryServerView) {
    (void)take("config 1/2 abc Ann");
    // One of two pieces has come, so the sender stays listed while the rest is awaited.
    EXPECT_EQ(app->server_view.incoming_configs.senders.size(), 1u);
    go_online();
    // The waiting pieces live in the server view, so the new view of the next connection cannot
    // join them with its own.
    EXPECT_TRUE(app->server_view.incoming_configs.senders.empty());
}

TEST_F(ServerTexts, ConnectionEvents) {
    go_online();
    // The address is taken from the client itself, because the port was picked at run time.
    const std::string address = socket_address_text(online_client(app->server_view)->server());
    std::vector<NetEvent> events{NetEvent(NetEvent::Connected{4}),
                                 NetEvent(NetEvent::Reliable{{'c', 'h', 'a', 't', ' ', 'A', '\t', 0xff}}),
                                 NetEvent(NetEvent::Disconnected{"server quit"})};
    const std::size_t before = console_lines(*app).size();
    // The events are handled in order and the vector is emptied. The byte 0xff is not valid UTF-8,
    // so the chat line shows the replacement character for it.
    take_server_input(*app, events);
    const std::vector<std::string> lines = console_lines(*app);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
              (std::vector<std::string>{fmt::format("connected to {} as client 4", address), "A: \ufffd",
                                        "disconnected: server quit"}));
    EXPECT_EQ(app->recorder.client_number, std::optional<std::uint64_t>(4));
    watch_demo();
    std::vector<NetEvent> demo_events{NetEvent(NetEvent::Connected{2})};
    take_server_input(*app, demo_events);
    // A demo has no address to name, so a dash stands in its place.
    EXPECT_EQ(console_lines(*app).back(), "connected to - as client 2");
}

}  // namespace
}  // namespace varlo
