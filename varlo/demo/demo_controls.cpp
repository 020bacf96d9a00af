/*
 * Carries out the demo console commands on a Playback and builds the text shown for them. The
 * seek, speed and pause functions take a pointer that is null while no demo plays, and they answer
 * with a line to print or with nothing once the change is made. Seeking goes through seek_demo,
 * while speed and pause are written straight into the Playback; demo_line reads the same fields
 * back for display. The view command changes nothing itself and returns the mode for its caller to
 * apply.
 */
#include "varlo/demo/demo_controls.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "platform/folder_listing.hpp"
#include "varlo/demo/demo_list.hpp"

namespace varlo {

namespace {

constexpr const char* seek_usage = "usage: demoseek <seconds from the start | +n | -n>";

// A decimal number: an optional sign, digits with at most one point and a
// digit on at least one side of it; nothing else (no exponent, no inf).
std::optional<double> parse_decimal(std::string_view text) {
    std::string_view number = text;
    // from_chars accepts a leading minus but no plus, so the sign is cut off here and a minus is
    // put back on the result.
    if (number.starts_with('+') || number.starts_with('-')) number.remove_prefix(1);
    bool digit = false;
    bool point = false;
    for (char c : number) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Turns away an empty text, a lone sign and a lone point, which the loop lets through.
    if (!digit) return std::nullopt;
    double value = 0;
    const std::from_chars_result read = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number outside the range of double ends here too, as from_chars reports it as an error.
    if (read.ec != std::errc() || read.ptr != number.data() + number.size()) return std::nullopt;
    return text.starts_with('-') ? -value : value;
}

void add_demo_names(const std::filesystem::path& folder, std::vector<std::string>& names) {
    for (const std::filesystem::directory_entry& entry : readable_entries(folder)) {
        std::error_code error;
        // With an error code the check gives false instead of throwing, so an entry that can't be
        // examined is passed over.
        if (!entry.is_regular_file(error)) continue;
        if (std::optional<std::string> name = demo_name_of_file(entry.path().filename().string())) {
            names.push_back(std::move(*name));
        }
    }
}

}  // namespace

std::vector<std::string> sorted_demo_names() {
    std::vector<std::string> names;
    add_demo_names(demo_path("demos", ""), names);
    add_demo_names(demo_path("serverdemos", ""), names);
    std::ranges::sort(names);
    return names;
}

std::string demo_names_line(std::span<const std::string> names) {
    if (names.empty()) return "no demos yet (record one on a server: record [name])";
    return fmt::format("demos: {}. usage: demo <name>", fmt::join(names, " "));
}

std::string playing_demo_line(const Playback& playback) {
    return fmt::format("playing {} (demopause, demospeed <x>, demoseek <seconds | +n | -n>, disconnect to stop)",
                       playback.name);
}

std::optional<std::string> demo_seek_command(Playback* playback, std::span<const std::string> arguments) {
    if (!playback) return std::string(no_demo_playing_line);
    if (arguments.empty()) return seek_usage;
    const std::string& word = arguments.front();
    const std::optional<double> value = parse_decimal(word);
    if (!value) return seek_usage;
    // A sign makes the number an offset: at 12 s, "+5" seeks to 17 s, "-5" to 7 s and "-30" to 0,
    // while a plain "5" means 5 s from the start.
    const bool relative = word.starts_with('+') || word.starts_with('-');
    const double current_seconds = static_cast<double>(playback->current_time_us) / 1'000'000.0;
    const double target_seconds = std::max(relative ? current_seconds + *value : *value, 0.0);
    // A double beyond the 64-bit range must not reach a plain cast, which would be undefined.
    seek_demo(*playback, saturating_cast<std::uint64_t>(target_seconds * 1'000'000.0));
    return std::nullopt;
}

std::optional<std::string> demo_speed_command(Playback* playback, std::span<const std::string> arguments) {
    if (!playback) return std::string(no_demo_playing_line);
    if (arguments.empty()) return fmt::format("demospeed {}", format_f32(playback->speed));
    const std::optional<float> value = parse_f32(arguments.front());
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!value || !(*value >= min_demo_speed && *value <= max_demo_speed)) {
        return "demospeed: 0.05 to 16 (1 = normal)";
    }
    playback->speed = *value;
    return std::nullopt;
}

std::optional<std::string> demo_pause_command(Playback* playback) {
    if (!playback) return std::string(no_demo_playing_line);
    playback->paused = !playback->paused;
    return std::nullopt;
}

Result<DemoView> demo_view_command(const Playback* playback, bool server_demo, std::span<const std::string> arguments) {
    if (!playback) return failure("demoview works while watching a demo");
    const std::string_view mode = arguments.empty() ? std::string_view() : std::string_view(arguments.front());
    if (mode == "recorded") {
        if (server_demo) return failure("a server demo has no recording player: pick a player or the free camera");
        return DemoView::recorded;
    }
    if (mode == "first") return DemoView::first;
    if (mode == "third") return DemoView::third;
    if (mode == "free") return DemoView::free;
    return failure("usage: demoview <recorded | first | third | free>");
}

std::string demo_clock_text(std::uint64_t time_us) {
    // Part seconds are dropped and minutes don't roll over into hours: 3,725,900,000 us gives
    // 62:05.
    const std::uint64_t seconds = time_us / 1'000'000;
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::string demo_line(const Playback& playback) {
    std::string line = fmt::format("demo {}  {} / {}", playback.name, demo_clock_text(playback.current_time_us),
                                   demo_clock_text(playback.length_us));
    if (playback.speed != 1.0f) line += fmt::format("  x{}", format_f32(playback.speed));
    // The end is tested first, so a demo paused at its end shows only that it ended.
    if (playback.current_time_us >= playback.length_us) {
        line += "  end";
    } else if (playback.paused) {
        line += "  paused";
    }
    return line;
}

}  // namespace varlo
