#include "game/game_texts.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/decimal.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"
#include "platform/result.hpp"

namespace varlo {

namespace {

using CvarSetting = std::pair<std::string_view, std::string_view>;

constexpr std::array<CvarSetting, 7> lgduel_cvars{{
    {"g_maxhealth", "100"},
    {"g_damage_lg", "3"},
    {"weapon_reload_lg", "50"},
    {"g_range_lg", "768"},
    {"g_vampiric", "1"},
    {"g_forcerespawn", "3"},
    {"g_fightlock", "1"},
}};

constexpr std::array<CvarSetting, 7> practice_cvars{{
    {"g_maxhealth", "100"},
    {"g_damage_lg", "3"},
    {"weapon_reload_lg", "50"},
    {"g_range_lg", "768"},
    {"g_vampiric", "0"},
    {"g_forcerespawn", "3"},
    {"g_fightlock", "0"},
}};

constexpr std::array<std::string_view, 5> tier_titles{"", "cm", "m", "im", "gm"};

}  // namespace

const ModePreset lgduel_mode{"lgduel", true, lgduel_cvars, false};
const ModePreset practice_mode{"practice", false, practice_cvars, true};

std::span<const ModePreset* const> mode_presets() {
    static const std::array<const ModePreset*, 2> presets{&lgduel_mode, &practice_mode};
    return presets;
}

std::optional<ModePreset> mode_by_name(std::string_view name) {
    if (name == lgduel_mode.name) return lgduel_mode;
    if (name == practice_mode.name) return practice_mode;
    return std::nullopt;
}

std::optional<NetMode> parse_netmode(std::string_view text) {
    std::string_view word = trim_white_space(text);
    if (word == "q3") return NetMode::q3;
    if (word == "source") return NetMode::source;
    return std::nullopt;
}

std::optional<Sens> parse_sens(std::string_view text) {
    if (text == "private") return SensPrivate{};
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::optional<float> cm360 = parse_f32_exact(text.substr(0, slash));
    if (!cm360 || !(*cm360 >= 0.1f && *cm360 <= 1000.0f)) return std::nullopt;
    std::optional<uint32_t> dpi = parse_unsigned<uint32_t>(text.substr(slash + 1));
    if (!dpi || *dpi < 1 || *dpi > 100000) return std::nullopt;
    return SensValue{*cm360, *dpi};
}

std::string format_sens(const Sens& sens) {
    if (std::holds_alternative<SensUnshared>(sens)) return "-";
    if (std::holds_alternative<SensPrivate>(sens)) return "private";
    const SensValue& value = std::get<SensValue>(sens);
    float hundredths = std::round(value.cm360 * 100.0f) / 100.0f;
    return fmt::format("{}/{}", format_f32(hundredths), value.dpi);
}

std::string format_rating(const Rating& rating) {
    std::string text = fmt::format("{}{}", rating.number, rating.provisional ? "?" : "");
    if (rating.tier == 0 || rating.tier >= tier_titles.size()) return text;
    return fmt::format("{} \u00b7 {}", tier_titles[rating.tier], text);
}

std::optional<Rating> parse_rating(std::string_view text) {
    std::size_t first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    std::size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view tier_text = text.substr(second + 1);
    if (tier_text.find(':') != std::string_view::npos) return std::nullopt;
    std::optional<uint16_t> number = parse_unsigned<uint16_t>(text.substr(0, first));
    std::optional<uint8_t> tier = parse_unsigned<uint8_t>(tier_text);
    if (!number || !tier || *tier > 4) return std::nullopt;
    bool provisional = text.substr(first + 1, second - first - 1) == "1";
    return Rating{*number, *tier, provisional};
}

std::string format_signed(double value) {
    auto whole = saturating_cast<int64_t>(std::round(value));
    if (whole == 0) return "\u00b10";
    if (whole > 0) return fmt::format("+{}", whole);
    // The magnitude of the most negative value does not fit in a signed integer.
    return fmt::format("-{}", static_cast<uint64_t>(-(whole + 1)) + 1);
}

std::optional<std::string_view> ScoreLines::next() {
    if (done_) return std::nullopt;
    std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    if (end == std::string_view::npos) {
        done_ = true;
        rest_ = {};
    } else {
        rest_.remove_prefix(end + 1);
    }
    return line;
}

namespace {

// Splits a line at TABs, one field per call.
class Fields {
public:
    explicit Fields(std::string_view line) : rest_(line) {}

    std::optional<std::string_view> next() {
        if (done_) return std::nullopt;
        std::size_t tab = rest_.find('\t');
        std::string_view field = rest_.substr(0, tab);
        if (tab == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(tab + 1);
        }
        return field;
    }

    // Whether a TAB followed the field last taken.
    bool more() const { return !done_; }

private:
    std::string_view rest_;
    bool done_ = false;
};

}  // namespace

std::optional<ScoreRow> parse_score_row(ScoreLines& lines) {
    std::optional<std::string_view> line = lines.next();
    if (!line) return std::nullopt;
    Fields fields(*line);
    std::array<uint32_t, 7> numbers{};
    for (uint32_t& number : numbers) {
        std::optional<std::string_view> field = fields.next();
        if (!field) return std::nullopt;
        std::optional<uint32_t> value = parse_unsigned<uint32_t>(*field);
        if (!value) return std::nullopt;
        number = *value;
    }
    if (numbers[0] >= 256) return std::nullopt;
    ScoreRow row;
    row.slot = static_cast<uint8_t>(numbers[0]);
    row.frags = numbers[1];
    row.deaths = numbers[2];
    row.lg_shots = numbers[3];
    row.lg_hits = numbers[4];
    row.seconds = numbers[5];
    row.ping = numbers[6];

    std::optional<std::string_view> rating = fields.next();
    if (!rating) return std::nullopt;
    if (*rating != "-") {
        row.rating = parse_rating(*rating);
        if (!row.rating) return std::nullopt;
    }
    if (!fields.more()) return std::nullopt;
    row.name = std::string(*fields.next());
    if (std::optional<std::string_view> steam_id = fields.next()) {
        row.steam_id = parse_unsigned<uint64_t>(*steam_id);
    }
    if (std::optional<std::string_view> sens = fields.next(); sens && !sens->empty()) {
        row.sens = parse_sens(*sens).value_or(SensUnshared{});
    }
    return row;
}

std::unexpected<std::string> invalid_data_error(std::string_view message) {
    return failure(std::string(message));
}

}  // namespace varlo
