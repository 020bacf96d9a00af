#pragma once

// The "account" thread: its start-up (Steam, the stored token, the hardware
// id, in that order) and then the request loop. Entry points:
// account_thread_main, start_account_thread.
//
// The client's main, before any thread starts, calls set_steam_environment
// (steam_environment.hpp). The main loop then makes the two channels,
// starts the thread, sends CheckSession at once with send_account_request
// (it waits in the channel until the start-up is done), takes replies with
// try_receive once per frame, and at shutdown closes the request channel:
// the thread carries out what is queued and ends, shutting Steam down.

#include <thread>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "varlo/account/account_messages.hpp"
#include "varlo/account/account_worker.hpp"

namespace varlo {

// The thread's body with this build's seams.
void account_thread_main(Channel<AccountReply> replies, Channel<AccountTask> requests);

// The same with seams of the caller's (tests).
void account_thread_main(Channel<AccountReply> replies, Channel<AccountTask> requests, AccountSeams seams);

// Starts account_thread_main on a thread named "account".
Result<std::thread> start_account_thread(Channel<AccountReply> replies, Channel<AccountTask> requests);

}  // namespace varlo
