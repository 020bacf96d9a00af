#include "varlo/account/account_thread.hpp"

#include <memory>
#include <utility>

#include "platform/named_thread.hpp"

namespace varlo {

void account_thread_main(Channel<AccountReply> replies, Channel<AccountTask> requests) {
    account_thread_main(std::move(replies), std::move(requests), built_in_account_seams());
}

void account_thread_main(Channel<AccountReply> replies, Channel<AccountTask> requests, AccountSeams seams) {
    // The order matters: Steam is started (with the variables main set)
    // before anything else, and requests are served only once the token and
    // the hardware id are known.
    std::optional<SteamClient> steam = seams.start_steam();
    std::optional<std::string> token = seams.read_session();
    std::optional<std::string> hardware_id = seams.compute_hardware_id();
    auto worker = std::make_unique<AccountWorker>(std::move(replies), std::move(seams));
    worker->steam = std::move(steam);
    worker->token = std::move(token);
    worker->hardware_id = std::move(hardware_id);
    account_worker(std::move(worker), std::move(requests));
}

Result<std::thread> start_account_thread(Channel<AccountReply> replies, Channel<AccountTask> requests) {
    return start_named_thread("account", [replies = std::move(replies), requests = std::move(requests)]() mutable {
        account_thread_main(std::move(replies), std::move(requests));
    });
}

}  // namespace varlo
