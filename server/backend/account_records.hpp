#pragma once

// The backend's records of a player's account and of the server list, as
// the client reads them (and the launcher, which links this library for
// them): SignedIn, Me, JoinTicket, Leaderboard with its LeaderboardRow and
// MyPlace (alone too: read_leaderboard_me), BrowserStart, Listed. Each reader takes a reply body that must
// hold one JSON value, an object with its keys in any order (unknown keys
// skipped) or an array of every field in the table order; its failure texts
// are those of strict_json_reader.hpp. Pure: no request is made here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// The answer of a successful sign-in.
struct SignedIn {
    std::string token;  // sent as "Bearer {token}" from then on
    std::string name;
    friend bool operator==(const SignedIn&, const SignedIn&) = default;
};

// The answer of /me: the signed-in player's record.
struct Me {
    std::string name;
    friend bool operator==(const Me&, const Me&) = default;
};

// The answer of /auth/ticket.
struct JoinTicket {
    std::string ticket;  // handed on unchanged
    friend bool operator==(const JoinTicket&, const JoinTicket&) = default;
};

// One line of the leaderboard.
struct LeaderboardRow {
    std::int64_t position = 0;
    std::string name;
    double rating = 0;
    std::optional<double> peak;  // decides the title; none when absent or null
    friend bool operator==(const LeaderboardRow&, const LeaderboardRow&) = default;
};

// The signed-in player's own place.
struct MyPlace {
    std::optional<std::int64_t> position;  // none while the rating is not settled
    double rating = 0;
    bool provisional = false;
    std::optional<double> peak;
    friend bool operator==(const MyPlace&, const MyPlace&) = default;
};

// The answer of the leaderboard call.
struct Leaderboard {
    std::vector<LeaderboardRow> players;  // in the order to show them
    std::optional<MyPlace> me;            // none when absent or null: not signed in
    friend bool operator==(const Leaderboard&, const Leaderboard&) = default;
};

// The answer of POST /auth/browser.
struct BrowserStart {
    std::string code;  // goes into the path of every poll
    std::string url;   // the page the player must open
    friend bool operator==(const BrowserStart&, const BrowserStart&) = default;
};

// One entry of the backend's server list.
struct Listed {
    std::string addr;
    bool official = false;
    friend bool operator==(const Listed&, const Listed&) = default;
};

Result<SignedIn> read_signed_in(std::string_view body);
Result<Me> read_me(std::string_view body);
Result<JoinTicket> read_join_ticket(std::string_view body);
Result<Leaderboard> read_leaderboard(std::string_view body);
// Only the own place of a leaderboard reply, for a reader that shows no
// rows: an object (no array form) of which the key "me" alone counts, every
// other key, "players" too, skipped with its value. "me" twice is refused; a
// missing or null "me" is no place.
Result<std::optional<MyPlace>> read_leaderboard_me(std::string_view body);
Result<BrowserStart> read_browser_start(std::string_view body);
// The server list: an array of Listed records.
Result<std::vector<Listed>> read_server_list(std::string_view body);

}  // namespace varlo
