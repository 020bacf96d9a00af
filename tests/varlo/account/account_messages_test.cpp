// What the main loop hands over with a request: the base address made from
// cl_backend, and the limit the leaderboard command asks for.

#include "varlo/account/account_messages.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(LeaderboardLimit, ReadsAnUnsignedNumberAndHoldsItToOneToAHundred) {
    struct Case {
        std::optional<std::string_view> argument;
        std::uint32_t limit;
    };
    const Case cases[] = {
        {"0", 1},          {"250", 100},       {"x", 20},         {std::nullopt, 20}, {"+7", 7},
        {"-3", 20},        {"", 20},           {"+", 20},         {"7x", 20},         {" 7", 20},
        {"++7", 20},       {"100", 100},       {"1", 1},          {"4294967295", 100}, {"4294967296", 20},
        {"0050", 50},
    };
    for (const Case& row : cases)
        EXPECT_EQ(leaderboard_limit(row.argument), row.limit) << (row.argument ? *row.argument : "(none)");
}

TEST(SendAccountRequest, StripsEveryTrailingSlashFromTheBase) {
    Channel<AccountTask> requests;
    for (const char* backend : {"https://h//", "https://h/", "https://h", "https://h/api///"}) {
        send_account_request(requests, AccountRequest::SignIn{}, backend);
    }
    std::vector<std::string> bases;
    while (std::optional<AccountTask> task = requests.try_receive()) {
        EXPECT_EQ(task->request, AccountRequest(AccountRequest::SignIn{}));
        bases.push_back(task->base);
    }
    EXPECT_EQ(bases, (std::vector<std::string>{"https://h", "https://h", "https://h", "https://h/api"}));

    // With the thread gone the request is dropped quietly.
    requests.close();
    send_account_request(requests, AccountRequest::SignOut{}, "https://h");
    EXPECT_FALSE(requests.try_receive().has_value());
}

}  // namespace
}  // namespace varlo
