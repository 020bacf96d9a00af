#pragma once

// What the client's main loop holds of the account thread: its two channel
// ends. Requests go out with send_account_request, replies come back with
// try_receive once per frame; closing the request channel (at shutdown)
// lets the thread finish what is queued and end. The messages are
// varlo/account's. Entry point: AccountLink.

#include "common/channel.hpp"
#include "varlo/account/account_messages.hpp"

namespace varlo {

struct AccountLink {
    Channel<AccountTask> requests;
    Channel<AccountReply> replies;
};

}  // namespace varlo
