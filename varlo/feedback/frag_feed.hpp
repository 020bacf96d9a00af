#pragma once

// The frag feed: the last few "who fragged whom" messages from the server,
// turned each frame into the overlay's kill-feed lines that fade out at the
// end of their four seconds. The caller decides whether the feed shows this
// frame; while it does not, the list is left alone so a frag comes back
// with the time it has left.
// Entry points: FragFeed, push_frag, frag_feed_lines.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"

namespace varlo {

inline constexpr std::size_t frag_feed_limit = 4;
inline constexpr double frag_feed_seconds = 4.0;

struct FragFeedEntry {
    std::string fragger;
    std::string fragged;
    std::string weapon;  // the server's word: "lg", "knife" or "telefrag"
    Instant arrived{};
};

// Oldest first, at most frag_feed_limit entries.
struct FragFeed {
    std::deque<FragFeedEntry> entries;
};

// One kill-feed line of a frame: the two names, the word between them and
// the line's opacity.
struct FragFeedLine {
    std::string first;
    std::string second;
    std::string word;
    float opacity = 1.0f;
    bool operator==(const FragFeedLine&) const = default;
};

// Appends a frag; the oldest goes when more than frag_feed_limit are kept.
void push_frag(FragFeed& feed, std::string_view fragger, std::string_view fragged, std::string_view weapon,
               Instant now);

// Removes the entries frag_feed_seconds old or older (one that arrived after
// `now` counts as new) and gives a line for each of the rest, in order, at
// opacity min(1, 2 x (4 - age)).
std::vector<FragFeedLine> frag_feed_lines(FragFeed& feed, Instant now);

}  // namespace varlo
