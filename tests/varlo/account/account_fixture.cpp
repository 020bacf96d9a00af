/*
 * Runs the account thread on a std::thread of the test's own and swaps its surroundings for
 * controlled ones. Seams are chosen first, start() moves them into account_thread_main, send()
 * queues tasks, and finish() closes the requests, joins, and only then reads the replies. Clock,
 * sleeps and browser are replaced by lambdas that hold references, so the objects behind them must
 * outlive the thread. The fake Steam library is steered through environment variables and observed
 * through a log file.
 */
#include "tests/varlo/account/account_fixture.hpp"

#include <algorithm>
#include <fstream>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "server/backend/http_agent.hpp"
#include "varlo/account/account_thread.hpp"
#include "varlo/account/records/session_file.hpp"

namespace varlo {

// GoogleTest finds this by argument-dependent lookup, so a failed comparison of replies reads as
// words. The last branch takes whatever kind is left as a ticket, so a new kind without a ticket
// member stops the build here.
void PrintTo(const AccountReply& reply, std::ostream* out) {
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AccountReply::Print>) {
                *out << "Print \"" << kind.text << "\"";
            } else if constexpr (std::is_same_v<Kind, AccountReply::SignedIn>) {
                *out << "SignedIn " << kind.name;
            } else if constexpr (std::is_same_v<Kind, AccountReply::SignedOut>) {
                *out << "SignedOut" << (kind.backend_answered ? " (the backend answered)" : "");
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

// Prints the request's position in its variant, counted from 0, not its name.
void PrintTo(const AccountTask& task, std::ostream* out) {
    *out << "request " << task.request.value.index() << " to " << task.base;
}

namespace test {

std::filesystem::path FakeSteam::folder() { return VARLO_FAKE_STEAM_FOLDER; }

// log_ is built from log_folder_, so the folder must stay declared ahead of it in the class.
FakeSteam::FakeSteam(std::string words) : log_(log_folder_ / "steam.log") {
    env_.set("VARLO_FAKE_STEAM", words);
    env_.set("VARLO_FAKE_STEAM_LOG", log_.string());
}

// Reads the log afresh at each call, so a test can poll it while the thread runs; a log that
// doesn't exist yet gives an empty list.
std::vector<std::string> FakeSteam::calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t FakeSteam::count(std::string_view name) const {
    std::size_t found = 0;
    // A match is the whole line or the name followed by a space, so counting "SteamAPI_Init" skips
    // a "SteamAPI_InitFlat" line.
    for (const std::string& line : calls())
        if (line == name || line.starts_with(std::string(name) + " ")) ++found;
    return found;
}

std::optional<SteamClient> FakeSteam::start() const {
    const std::filesystem::path folders[] = {folder()};
    return start_steam(folders);
}

// Never waits: it moves now_ on by the asked time, or by what advance returns for it. The index is
// taken before the push, so both hooks see 0 for the first sleep, and after_sleep already finds
// the new time.
void FakeTime::sleep(std::chrono::nanoseconds asked) {
    const std::size_t index = sleeps.size();
    sleeps.push_back(asked);
    now_ += std::chrono::duration_cast<Instant::duration>(advance ? advance(index, asked) : asked);
    if (after_sleep) after_sleep(index);
}

std::size_t FakeTime::count(std::chrono::nanoseconds pause) const {
    return static_cast<std::size_t>(std::ranges::count(sleeps, pause));
}

Status PageOpener::open(std::string_view address) {
    // Recorded before the failure is returned, so a failed opening is listed too.
    opened.emplace_back(address);
    if (failure) return varlo::failure(*failure);
    return {};
}

// time and opener are captured by reference, the folder by copy, so a temporary path may be
// passed.
void use_test_surroundings(AccountSeams& seams, FakeTime& time, PageOpener& opener,
                           const std::filesystem::path& data_folder) {
    seams.now = [&time] { return time.now(); };
    seams.sleep = [&time](std::chrono::nanoseconds pause) { time.sleep(pause); };
    seams.open_page = [&opener](std::string_view address) { return opener.open(address); };
    seams.write_session = [data_folder](std::optional<std::string>& stored_token, std::string token) {
        return save_session(data_folder, stored_token, std::move(token));
    };
}

unsigned permission_bits(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

EndpointReply answer(int status, std::string body) {
    EndpointReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

TrustTestCertificate::TrustTestCertificate() { env.set(backend_ca_file_variable, test_ca_file()); }

AccountHarness::AccountHarness() = default;

// A test that leaves early through a failed ASSERT never calls finish(), and destroying a joinable
// std::thread ends the whole program.
AccountHarness::~AccountHarness() {
    if (thread_.joinable()) (void)finish();
}

AccountSeams AccountHarness::seams() {
    AccountSeams chosen = built_in_account_seams();
    // Fields are read through this when the thread calls the seam, so a change made between
    // seams() and start() still counts.
    chosen.start_steam = [this]() -> std::optional<SteamClient> {
        if (!with_steam) return std::nullopt;
        const std::filesystem::path folders[] = {FakeSteam::folder()};
        return start_steam(folders);
    };
    chosen.read_session = [this] { return stored_token; };
    // Only counts; the stored_token field keeps its value.
    chosen.delete_session = [this] { ++deletes_; };
    chosen.compute_hardware_id = [this] { return hardware_id; };
    use_test_surroundings(chosen, time, opener, data.path());
    return chosen;
}

void AccountHarness::start() { start(seams()); }

void AccountHarness::start(AccountSeams chosen) {
    // mutable lets the captured seams be moved on into the thread's function.
    thread_ = std::thread([this, chosen = std::move(chosen)]() mutable {
        account_thread_main(replies, requests, std::move(chosen));
    });
}

void AccountHarness::send(AccountRequest request) { send(std::move(request), backend.base()); }

void AccountHarness::send(AccountRequest request, std::string_view base) {
    send_account_request(requests, std::move(request), base);
}

std::vector<AccountReply> AccountHarness::finish() {
    // The close must come before the join: the thread ends once its requests are closed, and the
    // join would otherwise wait forever.
    requests.close();
    if (thread_.joinable()) thread_.join();
    std::vector<AccountReply> all;
    while (std::optional<AccountReply> reply = replies.try_receive()) all.push_back(std::move(*reply));
    EXPECT_TRUE(replies.closed()) << "the thread ended without closing its reply channel";
    return all;
}

}  // namespace test
}  // namespace varlo
