/*
 * Turns backend reply bodies into records. For each record a small function builds a tree of field
 * readers that hold raw pointers to the record's members, and read_strict_json runs that tree over
 * the body, filling the members in place. The public functions all go through read_record, which
 * owns the record while it is filled and hands it out only when the whole body was accepted.
 */
#include "server/backend/account_records.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "server/backend/strict_json_reader.hpp"

namespace varlo {
namespace {

using namespace strict_json;

// "struct Me" and, for the array form, "struct Me with 1 element".
std::unique_ptr<ValueReader> record(std::string_view name, std::vector<Field> fields) {
    // Counted before the call below, whose arguments may be evaluated in any order, so the move
    // could otherwise empty the vector first. SignedIn's two fields give "struct SignedIn with 2
    // elements".
    const std::size_t count = fields.size();
    return std::make_unique<RecordReader>(fmt::format("struct {}", name),
                                          fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s"),
                                          std::move(fields));
}

std::unique_ptr<ValueReader> signed_in_reader(SignedIn* out) {
    return record("SignedIn", {string_field("token", &out->token), string_field("name", &out->name)});
}

std::unique_ptr<ValueReader> me_reader(Me* out) { return record("Me", {string_field("name", &out->name)}); }

std::unique_ptr<ValueReader> join_ticket_reader(JoinTicket* out) {
    return record("JoinTicket", {string_field("ticket", &out->ticket)});
}

std::unique_ptr<ValueReader> leaderboard_row_reader(LeaderboardRow* out) {
    // The order of the fields here is the order of the array form: position, name, rating, peak.
    // Moving one changes which arrays are accepted, while objects go by key.
    return record("LeaderboardRow", {i64_field("position", &out->position), string_field("name", &out->name),
                                     f64_field("rating", &out->rating), optional_f64_field("peak", &out->peak)});
}

std::unique_ptr<ValueReader> my_place_reader(MyPlace* out) {
    return record("MyPlace", {optional_i64_field("position", &out->position), f64_field("rating", &out->rating),
                              bool_field("provisional", &out->provisional), optional_f64_field("peak", &out->peak)});
}

std::unique_ptr<ValueReader> leaderboard_reader(Leaderboard* out) {
    return record("Leaderboard",
                  {records_field("players",
                                 [out] {
                                     // A row is appended first and its reader then writes straight
                                     // into it. The pointer holds only until the next
                                     // emplace_back, which may move the rows, so one row's reader
                                     // must be finished with before the next is made.
                                     out->players.emplace_back();
                                     return leaderboard_row_reader(&out->players.back());
                                 }),
                   record_field("me", /*optional=*/true, [out] {
                       // The place is created only when this runs, so that a missing or null "me"
                       // leaves the optional empty instead of holding a default MyPlace.
                       out->me.emplace();
                       return my_place_reader(&*out->me);
                   })});
}

// The leaderboard reply as a reader of the own place alone sees it.
std::unique_ptr<ValueReader> leaderboard_me_reader(std::optional<MyPlace>* out) {
    // nullopt stands where the other records give their array text, as this reader has no array
    // form.
    return std::make_unique<RecordReader>("struct LeaderboardMe", std::nullopt,
                                          std::vector<Field>{record_field("me", /*optional=*/true, [out] {
                                              out->emplace();
                                              // One star reaches the optional, the second the
                                              // MyPlace just made inside it.
                                              return my_place_reader(&**out);
                                          })});
}

std::unique_ptr<ValueReader> browser_start_reader(BrowserStart* out) {
    return record("BrowserStart", {string_field("code", &out->code), string_field("url", &out->url)});
}

std::unique_ptr<ValueReader> listed_reader(Listed* out) {
    return record("Listed", {string_field("addr", &out->addr), bool_field("official", &out->official)});
}

// Reads the body into a fresh record through the reader that `make` builds over it.
template <typename Record, typename Make>
Result<Record> read_record(std::string_view body, Make make) {
    // The readers point into this local, so it must outlive them: they are gone once the next
    // statement's condition is done, before the record is returned. On failure the partly filled
    // record is dropped and only the error goes out.
    Record read;
    if (Status status = read_strict_json(body, make(&read)); !status) return failure(status.error());
    return read;
}

}  // namespace

Result<SignedIn> read_signed_in(std::string_view body) { return read_record<SignedIn>(body, signed_in_reader); }
Result<Me> read_me(std::string_view body) { return read_record<Me>(body, me_reader); }
Result<JoinTicket> read_join_ticket(std::string_view body) { return read_record<JoinTicket>(body, join_ticket_reader); }
Result<Leaderboard> read_leaderboard(std::string_view body) { return read_record<Leaderboard>(body, leaderboard_reader); }
// The record is itself an optional, so a good reply without a place is a success holding none,
// distinct from a failure.
Result<std::optional<MyPlace>> read_leaderboard_me(std::string_view body) {
    return read_record<std::optional<MyPlace>>(body, leaderboard_me_reader);
}
Result<BrowserStart> read_browser_start(std::string_view body) {
    return read_record<BrowserStart>(body, browser_start_reader);
}

Result<std::vector<Listed>> read_server_list(std::string_view body) {
    // The return type is spelled out so that the ArrayReader is handed on as the base ValueReader,
    // like the readers of the named functions.
    return read_record<std::vector<Listed>>(body, [](std::vector<Listed>* out) -> std::unique_ptr<ValueReader> {
        return std::make_unique<ArrayReader>([out] {
            out->emplace_back();
            // As with the leaderboard's rows, this pointer is good only until the next entry is
            // appended.
            return listed_reader(&out->back());
        });
    });
}

}  // namespace varlo
