#include "game/game_texts.hpp"

#include <cmath>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/result.hpp"

namespace varlo {
namespace {

TEST(ModePresets, AreFoundByTheirExactNames) {
    std::optional<ModePreset> lgduel = mode_by_name("lgduel");
    ASSERT_TRUE(lgduel);
    EXPECT_TRUE(lgduel->ranked);
    EXPECT_FALSE(lgduel->practice);
    std::optional<ModePreset> practice = mode_by_name("practice");
    ASSERT_TRUE(practice);
    EXPECT_FALSE(practice->ranked);
    EXPECT_TRUE(practice->practice);
    EXPECT_FALSE(mode_by_name("LGDUEL"));
    EXPECT_FALSE(mode_by_name(" lgduel"));
    EXPECT_FALSE(mode_by_name(""));
}

TEST(ModePresets, SetTheirCvarsInOrder) {
    using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
    Pairs lgduel(lgduel_mode.cvars.begin(), lgduel_mode.cvars.end());
    EXPECT_EQ(lgduel, (Pairs{{"g_maxhealth", "100"},
                             {"g_damage_lg", "3"},
                             {"weapon_reload_lg", "50"},
                             {"g_range_lg", "768"},
                             {"g_vampiric", "1"},
                             {"g_forcerespawn", "3"},
                             {"g_fightlock", "1"}}));
    Pairs practice(practice_mode.cvars.begin(), practice_mode.cvars.end());
    EXPECT_EQ(practice, (Pairs{{"g_maxhealth", "100"},
                               {"g_damage_lg", "3"},
                               {"weapon_reload_lg", "50"},
                               {"g_range_lg", "768"},
                               {"g_vampiric", "0"},
                               {"g_forcerespawn", "3"},
                               {"g_fightlock", "0"}}));
    EXPECT_EQ(practice_mode_notice,
              "practice server: f saves a checkpoint, r goes back to it; addbot = a target to track");
}

TEST(NetModes, ParseAfterTrimming) {
    EXPECT_EQ(parse_netmode("q3"), NetMode::q3);
    EXPECT_EQ(parse_netmode("  source\n"), NetMode::source);
    EXPECT_FALSE(parse_netmode("Q3"));
    EXPECT_FALSE(parse_netmode("so urce"));
    EXPECT_FALSE(parse_netmode(""));
    EXPECT_EQ(static_cast<int>(NetMode::q3), 0);
    EXPECT_EQ(static_cast<int>(NetMode::source), 1);
}

struct SensCase {
    const char* text;
    std::optional<Sens> expected;
};

void PrintTo(const SensCase& c, std::ostream* out) { *out << "'" << c.text << "'"; }

class SensParsing : public testing::TestWithParam<SensCase> {};

TEST_P(SensParsing, ReadsPrivateOrAPairInRange) { EXPECT_EQ(parse_sens(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, SensParsing,
    testing::Values(SensCase{"34.5/800", SensValue{34.5f, 800}}, SensCase{"0.1/1", SensValue{0.1f, 1}},
                    SensCase{"1000/100000", SensValue{1000, 100000}}, SensCase{"+34/+800", SensValue{34, 800}},
                    SensCase{"private", SensPrivate{}}, SensCase{"Private", std::nullopt},
                    SensCase{"0.09/800", std::nullopt}, SensCase{"1001/800", std::nullopt},
                    SensCase{"34/0", std::nullopt}, SensCase{"34/100001", std::nullopt},
                    SensCase{"34/-5", std::nullopt}, SensCase{"34/ 800", std::nullopt},
                    SensCase{" 34/800", std::nullopt}, SensCase{"34800", std::nullopt},
                    SensCase{"/800", std::nullopt}, SensCase{"34/800/2", std::nullopt},
                    SensCase{"inf/800", std::nullopt}, SensCase{"nan/800", std::nullopt},
                    SensCase{"34/99999999999", std::nullopt}, SensCase{"-", std::nullopt}));

TEST(SensFormatting, RoundsToHundredths) {
    EXPECT_EQ(format_sens(SensValue{34.567f, 800}), "34.57/800");
    EXPECT_EQ(format_sens(SensValue{30, 1600}), "30/1600");
    EXPECT_EQ(format_sens(SensValue{2.5f, 400}), "2.5/400");
    EXPECT_EQ(format_sens(SensValue{0.125f, 400}), "0.13/400");  // half away from zero
    EXPECT_EQ(format_sens(SensUnshared{}), "-");
    EXPECT_EQ(format_sens(SensPrivate{}), "private");
}

TEST(Ratings, Format) {
    EXPECT_EQ(format_rating({1500, 0, true}), "1500?");
    EXPECT_EQ(format_rating({2100, 4, false}), "gm \u00b7 2100");
    EXPECT_EQ(format_rating({1800, 1, true}), "cm \u00b7 1800?");
    EXPECT_EQ(format_rating({1900, 2, false}), "m \u00b7 1900");
    EXPECT_EQ(format_rating({2000, 3, false}), "im \u00b7 2000");
}

TEST(Ratings, Parse) {
    EXPECT_EQ(parse_rating("1500:1:0"), (Rating{1500, 0, true}));
    EXPECT_EQ(parse_rating("2100:0:4"), (Rating{2100, 4, false}));
    EXPECT_EQ(parse_rating("+2100:yes:+4"), (Rating{2100, 4, false}));
    EXPECT_EQ(parse_rating("2100::4"), (Rating{2100, 4, false}));
    EXPECT_EQ(parse_rating("2100:11:4"), (Rating{2100, 4, false}));
    EXPECT_EQ(parse_rating("65535:1:0"), (Rating{65535, 0, true}));
    EXPECT_FALSE(parse_rating("1500:1:5"));
    EXPECT_FALSE(parse_rating("70000:1:0"));
    EXPECT_FALSE(parse_rating("1500:1"));
    EXPECT_FALSE(parse_rating("1500:1:0:0"));
    EXPECT_FALSE(parse_rating(":1:0"));
    EXPECT_FALSE(parse_rating("1500:1:"));
    EXPECT_FALSE(parse_rating("-1:1:0"));
}

TEST(SignedChanges, RoundHalvesAwayFromZero) {
    struct Case {
        double value;
        const char* text;
    };
    for (Case c : {Case{0, "\u00b10"}, Case{12.4, "+12"}, Case{-7.5, "-8"}, Case{0.4, "\u00b10"},
                   Case{-0.4, "\u00b10"}, Case{2.5, "+3"}, Case{std::nan(""), "\u00b10"},
                   Case{1e300, "+9223372036854775807"}, Case{-1e300, "-9223372036854775808"}}) {
        EXPECT_EQ(format_signed(c.value), c.text) << c.value;
    }
}

std::vector<ScoreRow> read_rows(std::string_view text) {
    ScoreLines lines(text);
    std::vector<ScoreRow> rows;
    while (std::optional<ScoreRow> row = parse_score_row(lines)) rows.push_back(std::move(*row));
    return rows;
}

TEST(ScoreRows, ReadsAllElevenFields) {
    std::vector<ScoreRow> rows =
        read_rows("3\t10\t2\t400\t120\t95\t31\t1500:1:2\tPlayer One\t76561198000000001\t34.5/800\n"
                  "4\t0\t10\t5\t1\t20\t999\t-\tsecond\t-\tprivate");
    ASSERT_EQ(rows.size(), 2u);
    ScoreRow first{3, 10, 2, 400, 120, 95, 31, Rating{1500, 2, true}, "Player One", 76561198000000001ull,
                   SensValue{34.5f, 800}};
    EXPECT_EQ(rows[0], first);
    EXPECT_EQ(rows[1].rating, std::nullopt);
    EXPECT_EQ(rows[1].steam_id, std::nullopt);
    EXPECT_EQ(rows[1].sens, Sens{SensPrivate{}});
}

TEST(ScoreRows, ShortAndMalformedLines) {
    // Ends after the rating: rejected.
    EXPECT_TRUE(read_rows("1\t0\t0\t0\t0\t0\t0\t-").empty());
    // A TAB after the rating: an empty name, no steam id, unshared sens.
    std::vector<ScoreRow> rows = read_rows("1\t0\t0\t0\t0\t0\t0\t-\t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].steam_id, std::nullopt);
    EXPECT_EQ(rows[0].sens, Sens{SensUnshared{}});
    // Nine fields: no steam id, unshared sens.
    rows = read_rows("1\t0\t0\t0\t0\t0\t0\t-\tname");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "name");
    EXPECT_EQ(rows[0].sens, Sens{SensUnshared{}});
    // Unreadable sens is unshared; fields past the eleventh are ignored.
    rows = read_rows("1\t0\t0\t0\t0\t0\t0\t-\tn\t5\tbad\textra");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].steam_id, 5u);
    EXPECT_EQ(rows[0].sens, Sens{SensUnshared{}});
    EXPECT_TRUE(read_rows("256\t0\t0\t0\t0\t0\t0\t-\tn").empty());
    EXPECT_TRUE(read_rows("1\t0\t0\t0\t0\t0\t\t-\tn").empty());
    EXPECT_TRUE(read_rows("1\t0\t0\t0\t0\t0\t0").empty());
    EXPECT_TRUE(read_rows("1\t0\t0\t0\t0\t0\t0\t1500:1\tn").empty());
    EXPECT_TRUE(read_rows("").empty());
}

TEST(ScoreRows, AMalformedLineEndsTheTable) {
    std::vector<ScoreRow> rows =
        read_rows("1\t0\t0\t0\t0\t0\t0\t-\ta\nbroken\n2\t0\t0\t0\t0\t0\t0\t-\tb");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "a");
}

TEST(InvalidDataError, CarriesTheMessageUnchangedIntoAnyResult) {
    for (const std::string_view message : {"not a demo file", "", "record 3: payload runs past the end · 12 bytes"}) {
        const Result<int> value = invalid_data_error(message);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error(), message);
        const Status status = invalid_data_error(message);
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error(), message);
    }
}

}  // namespace
}  // namespace varlo
