#pragma once

// The account tests' harness: the account thread run with seams of the
// test's own (a stored token, a hardware id, a Steam from the fake library)
// against a local HTTPS backend, requests sent as the main loop sends them,
// and every reply collected once the thread has ended. Also readable
// printing of replies, and the fake Steam library's call log.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/account/account_messages.hpp"
#include "varlo/account/account_worker.hpp"

namespace varlo {

void PrintTo(const AccountReply& reply, std::ostream* out);
void PrintTo(const AccountTask& task, std::ostream* out);

namespace test {

// The fake Steam library's folder and its environment: what it answers and
// where it logs. Set before any thread of the test starts.
class FakeSteam {
public:
    static std::filesystem::path folder();

    // Points the fake at its log in a folder of its own and answers `words`
    // (see tools/fake_steam_api.cpp).
    explicit FakeSteam(std::string words = "");
    // The calls logged so far, one per line.
    std::vector<std::string> calls() const;
    // How often a call whose line starts with `name` was logged.
    std::size_t count(std::string_view name) const;
    // Steam started from the fake's folder.
    std::optional<SteamClient> start() const;

private:
    testing::ScopedEnv env_;
    testing::TempFolder log_folder_;
    std::filesystem::path log_;
};

// A reply of the local backend with this status and body.
EndpointReply answer(int status, std::string body);

// Sets the environment the backend agent reads before the backend's threads
// start.
struct TrustTestCertificate {
    TrustTestCertificate();
    testing::ScopedEnv env;
};

class AccountHarness {
public:
    AccountHarness();
    ~AccountHarness();

    // What the thread starts with; change before start().
    std::optional<std::string> stored_token;
    std::optional<std::string> hardware_id;
    bool with_steam = false;  // from the fake, whose words must be set first

    // Seams that read the fields above; the test may change them further.
    AccountSeams seams();
    void start();
    void start(AccountSeams chosen);

    // As the main loop sends it, with cl_backend given (the backend's base
    // by default).
    void send(AccountRequest request);
    void send(AccountRequest request, std::string_view backend);

    // Closes the request channel, waits for the thread to end and returns
    // every reply it sent, in order.
    std::vector<AccountReply> finish();

    // Times the stored token was deleted.
    int session_deletes() const { return deletes_; }

    TrustTestCertificate trust;
    SecureBackend backend;
    Channel<AccountReply> replies;
    Channel<AccountTask> requests;

private:
    std::thread thread_;
    int deletes_ = 0;  // touched by the account thread only while it runs
};

}  // namespace test
}  // namespace varlo
