#include "tests/varlo/account/account_fixture.hpp"

#include <fstream>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "server/backend/http_agent.hpp"
#include "varlo/account/account_thread.hpp"

namespace varlo {

void PrintTo(const AccountReply& reply, std::ostream* out) {
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AccountReply::Print>) {
                *out << "Print \"" << kind.text << "\"";
            } else if constexpr (std::is_same_v<Kind, AccountReply::SignedIn>) {
                *out << "SignedIn " << kind.name;
            } else if constexpr (std::is_same_v<Kind, AccountReply::SignedOut>) {
                *out << "SignedOut";
            } else if constexpr (std::is_same_v<Kind, AccountReply::BackendUnreachable>) {
                *out << "BackendUnreachable";
            } else if constexpr (std::is_same_v<Kind, AccountReply::Leaderboard>) {
                *out << "Leaderboard of " << kind.board.players.size() << (kind.board.me ? " with" : " without")
                     << " an own place";
            } else {
                *out << "Ticket " << kind.ticket.value_or("(none)");
            }
        },
        reply.value);
}

void PrintTo(const AccountTask& task, std::ostream* out) {
    *out << "request " << task.request.value.index() << " to " << task.base;
}

namespace test {

std::filesystem::path FakeSteam::folder() { return VARLO_FAKE_STEAM_FOLDER; }

FakeSteam::FakeSteam(std::string words) : log_(log_folder_ / "steam.log") {
    env_.set("VARLO_FAKE_STEAM", words);
    env_.set("VARLO_FAKE_STEAM_LOG", log_.string());
}

std::vector<std::string> FakeSteam::calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t FakeSteam::count(std::string_view name) const {
    std::size_t found = 0;
    for (const std::string& line : calls())
        if (line == name || line.starts_with(std::string(name) + " ")) ++found;
    return found;
}

std::optional<SteamClient> FakeSteam::start() const {
    const std::filesystem::path folders[] = {folder()};
    return start_steam(folders);
}

EndpointReply answer(int status, std::string body) {
    EndpointReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

TrustTestCertificate::TrustTestCertificate() { env.set(backend_ca_file_variable, test_ca_file()); }

AccountHarness::AccountHarness() = default;

AccountHarness::~AccountHarness() {
    if (thread_.joinable()) (void)finish();
}

AccountSeams AccountHarness::seams() {
    AccountSeams chosen = built_in_account_seams();
    chosen.start_steam = [this]() -> std::optional<SteamClient> {
        if (!with_steam) return std::nullopt;
        const std::filesystem::path folders[] = {FakeSteam::folder()};
        return start_steam(folders);
    };
    chosen.read_session = [this] { return stored_token; };
    chosen.delete_session = [this] { ++deletes_; };
    chosen.compute_hardware_id = [this] { return hardware_id; };
    return chosen;
}

void AccountHarness::start() { start(seams()); }

void AccountHarness::start(AccountSeams chosen) {
    thread_ = std::thread([this, chosen = std::move(chosen)]() mutable {
        account_thread_main(replies, requests, std::move(chosen));
    });
}

void AccountHarness::send(AccountRequest request) { send(std::move(request), backend.base()); }

void AccountHarness::send(AccountRequest request, std::string_view base) {
    send_account_request(requests, std::move(request), base);
}

std::vector<AccountReply> AccountHarness::finish() {
    requests.close();
    if (thread_.joinable()) thread_.join();
    std::vector<AccountReply> all;
    while (std::optional<AccountReply> reply = replies.try_receive()) all.push_back(std::move(*reply));
    EXPECT_TRUE(replies.closed()) << "the thread ended without closing its reply channel";
    return all;
}

}  // namespace test
}  // namespace varlo
