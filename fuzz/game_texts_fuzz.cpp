// The game texts a client reads from the server: the rows of a "scores"
// message, and on their own the sens, rating, netmode and mode words. A
// sens or rating that reads must format back to a text that reads the same.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "game/game_texts.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of({data, size});
    ScoreLines lines(text);
    for (std::size_t rows = 0; parse_score_row(lines); ++rows) {
        fuzz::check(rows <= text.size(), "more rows than bytes");
    }
    ScoreLines walk(text);
    std::size_t walked = 0;
    for (std::optional<std::string_view> line = walk.next(); line; line = walk.next()) {
        fuzz::check(++walked <= text.size() + 1, "more lines than bytes");
    }
    if (std::optional<Sens> sens = parse_sens(text)) {
        if (!std::holds_alternative<SensUnshared>(*sens)) {
            std::optional<Sens> again = parse_sens(format_sens(*sens));
            fuzz::check(again.has_value(), "a formatted sens that does not read back");
            fuzz::check(format_sens(*again) == format_sens(*sens), "a sens that does not format back");
        }
    }
    if (std::optional<Rating> rating = parse_rating(text)) (void)format_rating(*rating);
    (void)parse_netmode(text);
    (void)mode_by_name(text);
    return 0;
}
