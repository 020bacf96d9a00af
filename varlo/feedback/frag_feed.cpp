/*
 * Keeps a short queue of recent frags and turns it into lines that fade with age. push_frag limits
 * the count, and frag_feed_lines removes expired entries as it reads.
 */
#include "varlo/feedback/frag_feed.hpp"

#include <algorithm>

namespace varlo {

namespace {

// An entry stamped later than now counts as brand new.
double age_seconds(const FragFeedEntry& entry, Instant now) {
    return now < entry.arrived ? 0.0 : seconds_between(entry.arrived, now);
}

}  // namespace

void push_frag(FragFeed& feed, std::string_view fragger, std::string_view fragged, std::string_view weapon,
               Instant now) {
    feed.entries.push_back(FragFeedEntry{std::string(fragger), std::string(fragged), std::string(weapon), now});
    while (feed.entries.size() > frag_feed_limit) feed.entries.pop_front();
}

std::vector<FragFeedLine> frag_feed_lines(FragFeed& feed, Instant now) {
    std::erase_if(feed.entries,
                  [&](const FragFeedEntry& entry) { return age_seconds(entry, now) >= frag_feed_seconds; });
    std::vector<FragFeedLine> lines;
    lines.reserve(feed.entries.size());
    for (const FragFeedEntry& entry : feed.entries) {
        // Full until the last half second, then falling evenly: 0.25 s before expiry gives 0.5.
        // Expired entries are already gone, so it stays above 0.
        const double opacity = std::min(1.0, 2.0 * (frag_feed_seconds - age_seconds(entry, now)));
        lines.push_back({entry.fragger, entry.fragged, entry.weapon, static_cast<float>(opacity)});
    }
    return lines;
}

}  // namespace varlo
