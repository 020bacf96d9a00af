/*
 * Builds host messages from fixed inputs and compares them byte for byte with literal text, then
 * checks the player and spectator lists, which have to be cut to the reliable message limit. List
 * tests write slots of the host and game directly, build rows with score_rows, and pass them to
 * scores_message for a single message or scores_messages for a series. The results are parsed back
 * into rows, or compared with a deliberately simple second implementation in this file. The widest
 * possible rows are used to reach the limit with few players.
 */
#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/text.hpp"
#include "game/game_texts.hpp"
#include "net/connection.hpp"
#include "server/host/host_messages.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

struct MessageCase {
    // Also becomes the test's suffix through the name generator below, so it has to be unique and
    // hold only letters, digits and underscores.
    std::string name;
    // Filled in while the parameters are being made, so the message functions run before the test
    // body, which only compares the two strings.
    std::string built;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its reports
// instead of a dump of the struct.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class HostMessageTexts : public ::testing::TestWithParam<MessageCase> {};

TEST_P(HostMessageTexts, ExactBytes) { EXPECT_EQ(GetParam().built, GetParam().expected); }

// Several cases pin down separators. Tabs and newlines inside names turn into spaces, since a tab
// divides the fields, while the chat text comes last and keeps its tab. Ratings have two decimals,
// and a loss that rounds to nothing, such as -0.001, is written 0.00 without a minus sign.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, HostMessageTexts,
    ::testing::Values(
        MessageCase{"map", map_message("q3dm6"), "map q3dm6"},
        MessageCase{"netmode_q3", netmode_message(NetMode::q3), "netmode q3"},
        MessageCase{"netmode_source", netmode_message(NetMode::source), "netmode source"},
        MessageCase{"mode", mode_message(lgduel_mode.name), "mode lgduel"},
        MessageCase{"mode_practice", mode_message(practice_mode.name), "mode practice"},
        MessageCase{"spawn_whole", spawn_message(250.0f), "spawn 250"},
        MessageCase{"spawn_fraction", spawn_message(-12.75f), "spawn -12.75"},
        MessageCase{"spawn_shortest", spawn_message(0.1f), "spawn 0.1"},
        MessageCase{"frag", frag_message(frag_weapon_lg, "big bob", "x"), "frag\tlg\tbig bob\tx"},
        MessageCase{"frag_knife", frag_message(frag_weapon_knife, "a", "b"), "frag\tknife\ta\tb"},
        MessageCase{"frag_telefrag_tabs_in_names", frag_message(frag_weapon_telefrag, "a\tb", ""),
                    "frag\ttelefrag\ta b\t"},
        MessageCase{"bodygone", bodygone_message(3, 0.5f, -12.75f, 1024.0f), "bodygone\t3\t0.5\t-12.75\t1024"},
        MessageCase{"print", print_message("hello there"), "print hello there"},
        MessageCase{"places_taken", std::string(all_places_taken_print),
                    "print every player place is taken: you're spectating (join when one frees up)"},
        MessageCase{"follow", follow_message(5), "follow 5"},
        MessageCase{"follow_free", follow_message(std::nullopt), "follow -"},
        MessageCase{"spectator_on", spectator_message(true), "spectator 1"},
        MessageCase{"spectator_off", spectator_message(false), "spectator 0"},
        MessageCase{"chat", format_chat_message("a\tb\nc", "hi\tall"), "chat a b c\thi\tall"},
        MessageCase{"chat_no_name", format_chat_message("", "server here"), "chat \tserver here"},
        MessageCase{"specchat", specchat_message(format_chat_message("s", "t")), "specchat s\tt"},
        MessageCase{"vote", vote_message(2, 28, 3, 1, 4, "target name"), "vote\t2\t28\t3\t1\t4\ttarget name"},
        MessageCase{"voteend_passed", voteend_message(true), "voteend passed"},
        MessageCase{"voteend_failed", voteend_message(false), "voteend failed"},
        MessageCase{"view", view_message(90.5f, -10.0f), "view 90.5 -10"},
        MessageCase{"config", config_message("2/5", "bind_mouse1_+attack", "bob"), "config 2/5 bind_mouse1_+attack bob"},
        MessageCase{"rankedhere_yes", rankedhere_message(true), "rankedhere 1"},
        MessageCase{"rankedhere_no", rankedhere_message(false), "rankedhere 0"},
        MessageCase{"rating_gain", rating_message(12.345), "rating 12.35"},
        MessageCase{"rating_loss", rating_message(-8.5), "rating -8.50"},
        MessageCase{"rating_zero", rating_message(0.0), "rating 0.00"},
        MessageCase{"rating_negative_zero", rating_message(-0.0), "rating 0.00"},
        MessageCase{"rating_tiny_loss", rating_message(-0.001), "rating 0.00"},
        MessageCase{"broadcast", broadcast_message("server restarts in 5 minutes"),
                    "broadcast server restarts in 5 minutes"}),
    [](const auto& item) { return item.param.name; });

TEST(HostMessageTexts, PmoveCarriesTheThirtyFiveWordText) {
    Console console("/nonexistent-varlo-cfg");
    MoveParams params = move_params_from_cvars(register_move_cvars(console), console);
    // A fractional value makes the round trip below show that the text keeps fractions.
    params.air_accel = 0.5f;
    std::string message = pmove_message(params);
    EXPECT_EQ(message, "pmove " + format_move_params(params));
    // Skips the six bytes of "pmove " so that the parser sees the parameters alone, and expects
    // them back exactly equal.
    EXPECT_EQ(parse_move_params(std::string_view(message).substr(6)), params);
}

// A harness with named players in the game, none connected.
struct ScoresFixture : ::testing::Test {
    // The largest tests fill slots 0 to 63, once with players and once with spectators, so both
    // limits are set to 64.
    test::ServerHarness server{[](Console& console) {
        set_cvar(console, *find_cvar(console, "sv_maxclients"), "64");
        set_cvar(console, *find_cvar(console, "sv_maxspectators"), "64");
    }};

    Player& put_player(std::size_t slot, std::string name) {
        // Grows the list but does not shrink it, so players in higher slots survive. Growing may
        // move the records, so finish with a returned reference before asking for a higher slot.
        if (server.game.players.size() <= slot) server.game.players.resize(slot + 1);
        // Starts from a fresh record, which drops earlier scores and leaves the join time at zero.
        server.game.players[slot] = Player{};
        server.host.clients[slot].name = std::move(name);
        return *server.game.players[slot];
    }

    // A row as wide as its numbers can make it.
    void put_widest_player(std::size_t slot, const std::string& name) {
        Player& p = put_player(slot, name);
        // Ten digits, the longest a 32-bit count can be when written out.
        constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
        p.frags = p.deaths = p.lg_shots = p.lg_hits = most;
        p.rating = Rating{65535, 4, true};
        server.host.clients[slot].sign_in = std::numeric_limits<std::uint64_t>::max();
        server.host.clients[slot].sens = SensValue{999.99f, 100000};
        // With a join time of zero, this clock makes the seconds field ten digits wide too. The
        // whole row then takes 200 bytes for a one-digit slot: 190 of fields and 10 tabs, with a
        // ping of 0 because nobody is connected.
        server.game.clock = GameTime{std::numeric_limits<std::uint32_t>::max(), 0};
    }
};

// 32 characters of three bytes each: the longest name a client can have.
std::string longest_three_byte_name(std::size_t slot) {
    std::string name;
    // Slots up to 63 give code points up to 0x4E3F, which all take three bytes in UTF-8, so the
    // differing first character does not change the length.
    append_utf8(name, static_cast<char32_t>(0x4E00 + slot));  // tells rows apart
    for (int i = 1; i < 32; ++i) name += "\u20ac";
    EXPECT_EQ(name.size(), 96u);
    return name;
}

// Reading stops at the first line that gives no row, so a malformed row looks like the end of the
// message. Callers have to compare the number or contents of the rows to notice one.
std::vector<ScoreRow> parsed_rows(const std::string& message) {
    ScoreLines lines(message);
    EXPECT_EQ(lines.next(), "scores");
    std::vector<ScoreRow> rows;
    while (std::optional<ScoreRow> row = parse_score_row(lines)) rows.push_back(*row);
    return rows;
}

TEST_F(ScoresFixture, OnePlayerRowAsTheClientReadsIt) {
    std::size_t slot = server.connect("a\tb");
    ASSERT_EQ(slot, 0u);
    // The ping field is in whole milliseconds and rounds down: 23600 microseconds become 23.
    server.host.net.connections[0]->srtt = std::chrono::microseconds(23600);
    // Comes after connect because it replaces the player record. The connection and its round-trip
    // time are kept elsewhere and stay as they are.
    Player& p = put_player(0, "a\tb");
    p.frags = 3;
    p.deaths = 1;
    p.lg_shots = 120;
    p.lg_hits = 45;
    // Time played is cut to whole seconds as well, so 61.9 s is written as 61.
    server.game.clock = GameTime{61, 900'000'000};
    EXPECT_EQ(scores_message(score_rows(server.host, server.game)), "scores\n0\t3\t1\t120\t45\t61\t23\t-\ta b\t-\t-");
}

TEST_F(ScoresFixture, RatingSteamIdAndSensFields) {
    Player& p = put_player(2, "line\nbreak");
    // The number, tier and provisional flag given here are written in another order,
    // number:provisional:tier, hence 2100:1:4.
    p.rating = Rating{2100, 4, true};
    p.join_time = GameTime{10, 500'000'000};
    server.game.clock = GameTime{12, 400'000'000};  // 1.9 s
    server.host.clients[2].sign_in = 76561198000000001u;
    server.host.clients[2].sens = SensValue{1.235f, 800};
    put_player(5, "private one");
    server.host.clients[5].sens = SensPrivate{};
    // A join time later than the clock has to give 0 seconds; an unsigned subtraction would wrap
    // round to a huge number.
    server.game.players[5]->join_time = GameTime{20, 0};  // after the clock
    EXPECT_EQ(scores_message(score_rows(server.host, server.game)),
              "scores\n2\t0\t0\t0\t0\t1\t0\t2100:1:4\tline break\t76561198000000001\t1.24/800"
              "\n5\t0\t0\t0\t0\t0\t0\t-\tprivate one\t-\tprivate");
}

// Slot 1 has both a name and a record and is listed. Slot 3 has only a name and slot 4 only a
// record, so neither gets a row. With no rows the message is the bare word.
TEST_F(ScoresFixture, OnlyNamedSlotsWithAPlayerRecord) {
    EXPECT_EQ(scores_message(score_rows(server.host, server.game)), "scores");
    put_player(1, "named");
    server.host.clients[3].name = "no player record";
    put_player(4, "x");
    server.host.clients[4].name.reset();  // a record without a name
    EXPECT_EQ(scores_message(score_rows(server.host, server.game)), "scores\n1\t0\t0\t0\t0\t0\t0\t-\tnamed\t-\t-");
}

// The row as one plain format gives it, the reference for the row written
// in place.
std::string plain_score_row(const ScoreRow& row) {
    std::string rating = "-";
    if (row.rating) {
        rating = fmt::format("{}:{}:{}", row.rating->number, row.rating->provisional ? 1 : 0, row.rating->tier);
    }
    // Tests for presence and not for value, so an id of 0 is written as 0 and only a missing one
    // as a dash.
    std::string steam_id = row.steam_id ? fmt::format("{}", *row.steam_id) : "-";
    return fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}", row.slot, row.frags, row.deaths, row.lg_shots,
                       row.lg_hits, row.seconds, row.ping, rating, row.name, steam_id, format_sens(row.sens));
}

// The plain rows joined as the messages carry them.
std::vector<std::string> plain_scores_messages(const std::vector<ScoreRow>& rows) {
    // Starting with the header means that an empty list still yields one message.
    std::vector<std::string> messages{"scores"};
    for (const ScoreRow& row : rows) {
        const std::string line = "\n" + plain_score_row(row);
        // The line includes its leading newline, and the limit itself is allowed: a message of
        // exactly 994 bytes is not split.
        if (messages.back().size() + line.size() > max_reliable_message_size) {
            // A row too long even for a fresh continuation is left out before that continuation is
            // opened, so no message is left without rows.
            if (std::string_view("scores+").size() + line.size() > max_reliable_message_size) continue;
            messages.emplace_back("scores+");
        }
        messages.back() += line;
    }
    return messages;
}

TEST(ScoreRowTexts, AsThePlainFormatWritesThem) {
    constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    // The rows cover default fields, the widest numbers, zeros that are present as opposed to
    // missing, an empty name, a private sensitivity, and a multi-byte name beside a 96-byte one.
    std::vector<ScoreRow> rows{
        ScoreRow{},
        ScoreRow{.slot = 255, .frags = most, .deaths = most, .lg_shots = most, .lg_hits = most, .seconds = most,
                 .ping = most, .rating = Rating{65535, 4, true}, .name = "x", .steam_id = 18446744073709551615u,
                 .sens = SensValue{999.99f, 100000}},
        ScoreRow{.slot = 7, .frags = 12, .deaths = 3, .lg_shots = 400, .lg_hits = 123, .seconds = 61, .ping = 23,
                 .rating = Rating{0, 0, false}, .name = "", .steam_id = 0, .sens = SensPrivate{}},
        ScoreRow{.slot = 10, .rating = Rating{1500, 1, false}, .name = "a b \u20ac", .steam_id = std::nullopt,
                 .sens = SensValue{1.235f, 800}},
        ScoreRow{.slot = 63, .seconds = 1, .rating = std::nullopt, .name = std::string(96, 'n'), .steam_id = 76561198000000001u,
                 .sens = SensValue{0.1f, 1}},
    };
    for (const ScoreRow& row : rows) EXPECT_EQ(format_score_row(row), plain_score_row(row));
    // Enough rows for continuations, each message cut where the plain one is.
    std::vector<ScoreRow> many;
    // Cycling through the five shapes mixes short and long rows, so the cuts fall after differing
    // numbers of rows. Slots are renumbered to stay in order.
    for (std::size_t i = 0; i < 64; ++i) {
        ScoreRow row = rows[i % rows.size()];
        row.slot = static_cast<std::uint8_t>(i);
        many.push_back(row);
    }
    EXPECT_EQ(scores_messages(many), plain_scores_messages(many));
}

class ScoresWithinLimit : public ScoresFixture, public ::testing::WithParamInterface<std::size_t> {};

// After the six bytes of "scores", each row costs 201 bytes with its newline. Four rows make 810
// bytes and a fifth would make 1011, above the limit of 994.
TEST_P(ScoresWithinLimit, CutAtWholeRowsInSlotOrder) {
    std::size_t players = GetParam();
    for (std::size_t slot = 0; slot < players; ++slot) put_widest_player(slot, longest_three_byte_name(slot));
    std::vector<ScoreRow> rows = score_rows(server.host, server.game);
    ASSERT_EQ(rows.size(), players);
    std::string message = scores_message(rows);
    EXPECT_LE(message.size(), max_reliable_message_size);

    std::vector<ScoreRow> sent = parsed_rows(message);
    ASSERT_FALSE(sent.empty());
    // Also keeps the index rows[sent.size()] at the end of this test within the list, which is why
    // it is an assertion that stops the test.
    ASSERT_LT(sent.size(), players) << "these rows cannot all fit";
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], rows[i]);
    // The next row would not have fitted.
    EXPECT_GT(message.size() + 1 + format_score_row(rows[sent.size()]).size(), max_reliable_message_size);
}

// Both counts exceed the four widest rows that fit, as the test requires.
INSTANTIATE_TEST_SUITE_P(Players, ScoresWithinLimit, ::testing::Values(8, 64));

class ScoresContinued : public ScoresFixture, public ::testing::WithParamInterface<std::size_t> {};

// Collects the rows of all messages into one list and compares it with the input, which catches a
// row lost, repeated or moved at a boundary. The per-message checks show that the splitting is
// also tight.
TEST_P(ScoresContinued, EveryRowIsSentInSlotOrderAcrossTheMessages) {
    const std::size_t players = GetParam();
    for (std::size_t slot = 0; slot < players; ++slot) put_widest_player(slot, longest_three_byte_name(slot));
    const std::vector<ScoreRow> rows = score_rows(server.host, server.game);
    const std::vector<std::string> messages = scores_messages(rows);
    ASSERT_FALSE(messages.empty());
    // The first message has to be the same as the single-message form, so both functions must cut
    // at the same row.
    EXPECT_EQ(messages.front(), scores_message(rows));
    std::vector<ScoreRow> sent;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& message = messages[i];
        EXPECT_LE(message.size(), max_reliable_message_size);
        ScoreLines lines(message);
        EXPECT_EQ(lines.next(), i == 0 ? "scores" : "scores+");
        std::size_t in_this = 0;
        while (std::optional<ScoreRow> row = parse_score_row(lines)) {
            sent.push_back(*row);
            ++in_this;
        }
        if (i > 0) {
            EXPECT_GT(in_this, 0u);
        }
        // Each message is as full as whole rows make it.
        if (i + 1 < messages.size()) {
            // At this point sent.size() is the index of the first row left for the next message;
            // the added 1 is its newline.
            EXPECT_GT(message.size() + 1 + format_score_row(rows[sent.size()]).size(), max_reliable_message_size);
        }
    }
    EXPECT_EQ(sent, rows);
}

// Up to four players fit in one message, 8 take two, 12 take three and 64 take sixteen. Zero
// covers the lone header.
INSTANTIATE_TEST_SUITE_P(Players, ScoresContinued, ::testing::Values(0, 1, 4, 8, 12, 64));

TEST_F(ScoresFixture, RowsThatFitAreAllSent) {
    // Four is the largest number of the widest rows that fits, so this is the case just below the
    // cut.
    for (std::size_t slot = 0; slot < 4; ++slot) put_widest_player(slot, longest_three_byte_name(slot));
    std::string message = scores_message(score_rows(server.host, server.game));
    EXPECT_LE(message.size(), max_reliable_message_size);
    EXPECT_EQ(parsed_rows(message).size(), 4u);
}

// A tab in a name becomes a space because tabs divide this list. A newline is kept, unlike in
// score rows, where it would start a new row.
TEST_F(ScoresFixture, SpectatorsByNameInSlotOrder) {
    EXPECT_EQ(spectators_message(server.host), "spectators");
    server.host.clients[1].name = "x\ty";
    server.host.clients[1].spectator.mode = SpectatorMode::free_flight;
    server.host.clients[4].spectator.mode = SpectatorMode::following;  // no name: left out
    server.host.clients[6].name = "line\nkept";
    server.host.clients[6].spectator.mode = SpectatorMode::following;
    server.host.clients[7].name = "playing";  // mode 2: in neither list
    EXPECT_EQ(spectators_message(server.host), "spectators\tx y\tline\nkept");
}

TEST_F(ScoresFixture, SpectatorsCutAtWholeNames) {
    std::vector<std::string> names;
    for (std::size_t slot = 0; slot < 64; ++slot) {
        names.push_back(longest_three_byte_name(slot));
        server.host.clients[slot].name = names.back();
        server.host.clients[slot].spectator.mode = SpectatorMode::free_flight;
    }
    std::string message = spectators_message(server.host);
    EXPECT_LE(message.size(), max_reliable_message_size);
    // Rebuilds the list one name at a time. The header takes 10 bytes and each name 97 with its
    // tab, so ten names make 980 bytes and an eleventh would make 1077.
    std::string expected = "spectators";
    std::size_t kept = 0;
    while (expected.size() + 1 + names[kept].size() <= max_reliable_message_size) expected += "\t" + names[kept++];
    EXPECT_EQ(message, expected);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 64u);
}

}  // namespace
}  // namespace varlo
