#include "common/cvar.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/output.hpp"
#include "common/text.hpp"
#include "platform/standard_output.hpp"

namespace varlo {

Console::Console(std::filesystem::path cfg_folder_path, Instant now)
    : cfg_folder(std::move(cfg_folder_path)), last_watch_check(now), cvar_stamp(new_cvar_stamp()) {
    ignore_broken_pipe_signal();
}

uint64_t new_cvar_stamp() {
    // Consoles live on several threads (a program's and its tests'), so the
    // counter is atomic; the order of stamps carries no meaning.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CvarHandle create_cvar(Console& console, std::string_view name, std::string_view text,
                       std::string_view help, bool registered) {
    Cvar cvar;
    cvar.name = ascii_lower(name);
    cvar.value = std::string(text);
    cvar.default_value = std::string(text);
    cvar.help = std::string(help);
    cvar.number = number_of(text);
    cvar.registered = registered;
    auto handle = static_cast<CvarHandle>(console.cvars.size());
    console.cvar_index[cvar.name] = handle;
    console.cvars.push_back(std::move(cvar));
    console.cvar_stamp = new_cvar_stamp();
    return handle;
}

CvarHandle register_cvar(Console& console, std::string_view name, std::string_view default_value,
                         std::string_view help) {
    if (std::optional<CvarHandle> found = find_cvar(console, name)) {
        Cvar& cvar = console.cvars[*found];
        cvar.default_value = std::string(default_value);
        cvar.help = std::string(help);
        cvar.registered = true;
        return *found;
    }
    return create_cvar(console, name, default_value, help, true);
}

CvarHandle register_cvar_f32(Console& console, std::string_view name, float default_value,
                             std::string_view help) {
    return register_cvar(console, name, format_f32(default_value), help);
}

std::optional<CvarHandle> find_cvar(const Console& console, std::string_view name) {
    auto found = console.cvar_index.find(ascii_lower(name));
    if (found == console.cvar_index.end()) return std::nullopt;
    return found->second;
}

void set_cvar(Console& console, CvarHandle handle, std::string_view text) {
    Cvar& cvar = console.cvars.at(handle);
    cvar.value = std::string(text);
    cvar.number = number_of(text);
    console.cvar_stamp = new_cvar_stamp();
}

void set_or_create_cvar(Console& console, std::string_view name, std::string_view text) {
    if (std::optional<CvarHandle> handle = find_cvar(console, name)) {
        set_cvar(console, *handle, text);
    } else {
        create_cvar(console, name, text, "", false);
    }
}

void mark_cvar_secret(Console& console, CvarHandle handle) { console.cvars.at(handle).secret = true; }

std::string_view shown_text(const Cvar& cvar, std::string_view text) {
    // An empty secret may show as empty: that it is unset gives nothing away.
    if (cvar.secret && !text.empty()) return hidden_text;
    return text;
}

void toggle_cvar(Console& console, CvarHandle handle) {
    set_cvar(console, handle, console.cvars.at(handle).number == 0.0f ? "1" : "0");
}

std::vector<const Cvar*> sorted_cvars(const Console& console) {
    std::vector<const Cvar*> sorted;
    sorted.reserve(console.cvars.size());
    for (const Cvar& cvar : console.cvars) sorted.push_back(&cvar);
    std::ranges::sort(sorted, [](const Cvar* a, const Cvar* b) { return a->name < b->name; });
    return sorted;
}

namespace {

// Exact nanoseconds of a finite, positive float number of seconds, rounded to
// the nearest nanosecond with ties to even, saturating at the longest length.
std::chrono::nanoseconds seconds_to_nanoseconds(float seconds) {
    constexpr auto longest = std::chrono::nanoseconds::max();
    if (!std::isfinite(seconds)) return longest;
    int exponent = 0;
    float fraction = std::frexp(seconds, &exponent);  // seconds = fraction * 2^exponent
    auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 24));  // exact, < 2^24
    exponent -= 24;
    // seconds * 1e9 = mantissa * 1e9 * 2^exponent; mantissa * 1e9 < 2^54.
    uint64_t scaled = static_cast<uint64_t>(mantissa) * 1'000'000'000u;
    const auto limit = static_cast<uint64_t>(longest.count());
    if (exponent >= 0) {
        if (exponent >= 63 || scaled > (limit >> exponent)) return longest;
        scaled <<= exponent;
    } else {
        int shift = -exponent;
        if (shift >= 60) return std::chrono::nanoseconds(0);  // below half a nanosecond
        uint64_t whole = scaled >> shift;
        uint64_t rest = scaled - (whole << shift);
        uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
        scaled = whole;
    }
    if (scaled > limit) return longest;
    return std::chrono::nanoseconds(static_cast<int64_t>(scaled));
}

}  // namespace

float cvar_number_or_nan(const Console& console, CvarHandle handle) {
    return parse_f32(console[handle].value).value_or(std::numeric_limits<float>::quiet_NaN());
}

std::chrono::nanoseconds cvar_ms_duration(const Console& console, CvarHandle handle) {
    float milliseconds = console.cvars.at(handle).number;
    if (!(milliseconds > 0.0f)) return std::chrono::nanoseconds(0);
    float seconds = milliseconds / 1000.0f;
    return seconds_to_nanoseconds(seconds);
}

}  // namespace varlo
