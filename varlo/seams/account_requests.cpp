/*
 * Queues a request with its own copy of the backend text, less one trailing slash.
 */
#include "varlo/seams/account.hpp"

namespace varlo {

void send_account_request(const Channel<AccountMessage>& requests, AccountRequest request, std::string_view backend) {
    if (backend.ends_with('/')) backend.remove_suffix(1);
    requests.send(AccountMessage{std::move(request), std::string(backend)});
}

}  // namespace varlo
