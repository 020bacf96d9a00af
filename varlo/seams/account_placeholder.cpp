#include "varlo/seams/account.hpp"

namespace varlo {

// Until the account code lands: every request is taken and none answered.
void account_thread_main(Channel<AccountMessage> requests, Channel<AccountReply>) {
    while (requests.receive()) {
    }
}

}  // namespace varlo
