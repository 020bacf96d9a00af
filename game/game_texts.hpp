#pragma once

// The game's words and texts that both ends read and write: mode presets
// (lgduel, practice), net modes, sensitivity and rating texts, score rows.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace varlo {

// One game mode: the cvars it sets when it takes effect, whether its fights
// may be ranked and whether it is the practice mode.
struct ModePreset {
    std::string_view name;
    bool ranked;
    std::span<const std::pair<std::string_view, std::string_view>> cvars;
    bool practice;
};

extern const ModePreset lgduel_mode;
extern const ModePreset practice_mode;

// Every mode, "lgduel" first.
std::span<const ModePreset* const> mode_presets();

inline constexpr std::string_view practice_mode_notice =
    "practice server: f saves a checkpoint, r goes back to it; addbot = a target to track";

// Exactly "lgduel" or "practice", case-sensitive.
std::optional<ModePreset> mode_by_name(std::string_view name);

enum class NetMode : uint8_t { q3 = 0, source = 1 };

// "q3" or "source" after trimming White_Space; anything else is invalid (none).
std::optional<NetMode> parse_netmode(std::string_view text);

// A player's shared mouse sensitivity.
struct SensUnshared {
    bool operator==(const SensUnshared&) const = default;
};
struct SensPrivate {
    bool operator==(const SensPrivate&) const = default;
};
struct SensValue {
    float cm360;  // centimetres of mouse travel per 360° turn, 0.1 to 1000
    uint32_t dpi;  // 1 to 100000
    bool operator==(const SensValue&) const = default;
};
using Sens = std::variant<SensUnshared, SensPrivate, SensValue>;

// "private" or "cm360/dpi"; none for anything else (callers then use unshared).
std::optional<Sens> parse_sens(std::string_view text);
std::string format_sens(const Sens& sens);

struct Rating {
    uint16_t number = 0;
    uint8_t tier = 0;  // 0 no title, 1 "cm", 2 "m", 3 "im", 4 "gm"
    bool provisional = false;
    bool operator==(const Rating&) const = default;
};

// "2100", "1500?", "gm · 2100".
std::string format_rating(const Rating& rating);

// "number:provisional:tier", as the scores message carries it.
std::optional<Rating> parse_rating(std::string_view text);

// A rating change: "±0", "+12", "-8" (rounded, halves away from zero).
std::string format_signed(double value);

struct ScoreRow {
    uint8_t slot = 0;
    uint32_t frags = 0;
    uint32_t deaths = 0;
    uint32_t lg_shots = 0;
    uint32_t lg_hits = 0;
    uint32_t seconds = 0;
    uint32_t ping = 0;
    std::optional<Rating> rating;
    std::string name;
    std::optional<uint64_t> steam_id;
    Sens sens;
    bool operator==(const ScoreRow&) const = default;
};

// Walks the lines of a "scores" message, one per call.
class ScoreLines {
public:
    explicit ScoreLines(std::string_view text) : rest_(text) {}
    std::optional<std::string_view> next();

private:
    std::string_view rest_;
    bool done_ = false;
};

// The next line as a row; none when no line is left or the line is
// malformed, which ends the table for callers.
std::optional<ScoreRow> parse_score_row(ScoreLines& lines);

// The failure of a reader given a file that is not what it claims (a demo
// with a broken header or record): the I/O error of the read, of the
// invalid-data kind, carrying the message text unchanged. It converts into
// any Result or Status.
std::unexpected<std::string> invalid_data_error(std::string_view message);

}  // namespace varlo
