/*
 * Runs three polling steps in a fixed order each frame; only the query poll needs the time stamp.
 */
#include "varlo/browser/browser_frame.hpp"

#include "varlo/browser/master_list.hpp"
#include "varlo/browser/server_lists.hpp"
#include "varlo/browser/server_queries.hpp"

namespace varlo {

void server_browser_replies(ServerBrowser& browser, Instant now) {
    take_server_list(browser);
    take_address_lookup(browser);
    poll_server_queries(browser, now);
}

}  // namespace varlo
