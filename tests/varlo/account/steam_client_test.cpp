// The Steam library loaded from the fake: start-up and its silence without
// Steam, the environment it starts with, the callback pump (one-shot call
// results, handlers by id, a FreeLastCallback after every message) and the
// one SteamAPI_Shutdown when the last holder lets go.

#include "varlo/account/steam_client.hpp"

#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shared_library.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/account/account_fixture.hpp"
#include "varlo/account/steam_environment.hpp"

namespace varlo {
namespace {

using Calls = std::vector<std::string>;

// Every byte i of a fake block is i mod 256.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i & 0xff);
    return bytes;
}

// The empty folder comes first, so the hit has to come from walking on to the second entry. A
// library found in a folder reports its full path as origin, while one found through the system's
// search path reports just the name asked for. Looking up an unknown call gives a null pointer.
TEST(SharedLibrary, TriesTheFoldersInOrderThenTheSearchPath) {
    testing::TempFolder empty;
    const std::filesystem::path folders[] = {empty.path(), test::FakeSteam::folder()};
    std::optional<LoadedLibrary> fake = load_library("libsteam_api.so", folders);
    ASSERT_TRUE(fake.has_value());
    EXPECT_EQ(fake->origin(), (test::FakeSteam::folder() / "libsteam_api.so").string());
    EXPECT_NE(fake->find("SteamAPI_InitFlat"), nullptr);
    EXPECT_EQ(fake->find("SteamAPI_NoSuchCall"), nullptr);

    const std::filesystem::path only_empty[] = {empty.path()};
    std::optional<LoadedLibrary> system = load_library("libc.so.6", only_empty);
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(system->origin(), "libc.so.6");
    EXPECT_FALSE(load_library("libvarlo_nothing_of_this_name.so", only_empty).has_value());
}

TEST(SteamStart, IsSilentlyAbsentWithoutALibraryOrWhenInitRefuses) {
    testing::TempFolder empty;
    const std::filesystem::path none[] = {empty.path()};
    EXPECT_FALSE(start_steam(none).has_value());

    // A refused init leaves a single recorded call: neither the manual dispatch set-up nor a
    // shutdown follows, since nothing was started.
    test::FakeSteam refusing("init=1");
    EXPECT_FALSE(refusing.start().has_value());
    ASSERT_EQ(refusing.calls().size(), 1u);
    EXPECT_TRUE(refusing.calls()[0].starts_with("SteamAPI_InitFlat"));
}

TEST(SteamStart, RefusesALibraryThatLacksACall) {
    // Any shared library of the system stands in for one with none of the calls.
    std::optional<LoadedLibrary> zlib = load_library("libz.so.1", {});
    if (!zlib) GTEST_SKIP() << "no libz.so.1 to copy";
    std::filesystem::path source;
    // The loop has no break, so the last listed folder that holds the file wins; any copy will do.
    for (const char* folder : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib", "/usr/lib"})
        if (std::filesystem::exists(std::filesystem::path(folder) / "libz.so.1")) source = std::filesystem::path(folder) / "libz.so.1";
    if (source.empty()) GTEST_SKIP() << "libz.so.1 not found on disk";
    testing::TempFolder folder;
    // The copy takes the name the loader looks for, so the refusal has to come from the missing
    // calls and not from a missing file.
    std::filesystem::copy_file(source, folder / "libsteam_api.so");
    const std::filesystem::path folders[] = {folder.path()};
    EXPECT_FALSE(steam::load_steam_api(folders).has_value());
}

TEST(SteamStart, StartsWithTheApplicationIdAndShutsDownOnceAtTheLastRelease) {
    testing::ScopedEnv restore;
    // Both ids start as something other than 480, so the 480s in the recorded InitFlat line show
    // that set_steam_environment overwrote them before the start.
    restore.set("SteamAppId", "1");
    restore.set("SteamGameId", "2");
    ASSERT_TRUE(set_steam_environment());
    test::FakeSteam fake("init=0");
    {
        std::optional<SteamClient> steam = fake.start();
        ASSERT_TRUE(steam.has_value());
        // A copy shares the one running Steam: holders goes to 2, the reset below drops one
        // without a shutdown, and second ends it when its scope closes.
        SteamClient second = *steam;
        EXPECT_EQ(second.holders(), 2);
        steam.reset();
        EXPECT_EQ(fake.count("SteamAPI_Shutdown"), 0u);
    }
    EXPECT_EQ(fake.calls(), (Calls{"SteamAPI_InitFlat SteamAppId=480 SteamGameId=480", "SteamAPI_ManualDispatch_Init",
                                   "SteamAPI_Shutdown"}));
}

TEST(SteamPump, DeliversCallResultsOnceAndCallbacksToTheirHandlers) {
    // As the checks below read them, a call entry carries the call's handle, a result length and a
    // failed flag (99, 8 and 1), among other things, and a post entry carries a callback id and a
    // block length (555 and 4).
    test::FakeSteam fake("call=99:1234:8:1 call=99:1234:8:1 call=98:1234:4:0 post=555:4 post=556:2");
    std::optional<SteamClient> steam = fake.start();
    ASSERT_TRUE(steam.has_value());

    std::vector<std::pair<std::vector<std::uint8_t>, bool>> results;
    // A span only views memory it doesn't own, so the handler copies the bytes it wants to keep.
    steam->await_call_result(99, [&](std::span<const std::uint8_t> result, bool failed) {
        results.emplace_back(std::vector<std::uint8_t>(result.begin(), result.end()), failed);
    });
    std::vector<std::vector<std::uint8_t>> blocks;
    SteamClient::HandlerGuard guard = steam->register_handler(555, [&](std::span<const std::uint8_t> block) {
        blocks.emplace_back(block.begin(), block.end());
    });

    run_steam_callbacks(*steam);
    // The first 703 goes to the one-shot handler, the second finds none
    // (its result is still fetched), 98 never had one; 556 has no handler.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, pattern(8));
    EXPECT_TRUE(results[0].second);
    EXPECT_EQ(blocks, (std::vector<std::vector<std::uint8_t>>{pattern(4)}));

    const Calls calls = fake.calls();
    const Calls pump(calls.begin() + 2, calls.end());
    // Three call results take three calls each and two plain callbacks two each; with the pipe,
    // the frame and a last GetNextCallback that finds nothing, that's 9 + 4 + 3 = 16. The empty
    // last fetch has no FreeLastCallback, as there's no message to free.
    EXPECT_EQ(pump, (Calls{"SteamAPI_GetHSteamPipe", "SteamAPI_ManualDispatch_RunFrame",
                           "SteamAPI_ManualDispatch_GetNextCallback", "SteamAPI_ManualDispatch_GetAPICallResult",
                           "SteamAPI_ManualDispatch_FreeLastCallback", "SteamAPI_ManualDispatch_GetNextCallback",
                           "SteamAPI_ManualDispatch_GetAPICallResult", "SteamAPI_ManualDispatch_FreeLastCallback",
                           "SteamAPI_ManualDispatch_GetNextCallback", "SteamAPI_ManualDispatch_GetAPICallResult",
                           "SteamAPI_ManualDispatch_FreeLastCallback", "SteamAPI_ManualDispatch_GetNextCallback",
                           "SteamAPI_ManualDispatch_FreeLastCallback", "SteamAPI_ManualDispatch_GetNextCallback",
                           "SteamAPI_ManualDispatch_FreeLastCallback", "SteamAPI_ManualDispatch_GetNextCallback"}));
}

TEST(SteamPump, ATicketsAnswerComesAsCallback163AfterTheFakesDelay) {
    // handle and answer_handle differ, so the checks can tell the 9 returned by the request from
    // the 8 carried in the answer's block.
    test::FakeSteam fake("steam_id=76561198000000001 ticket=0a0bff length=3 handle=9 answer_handle=8 code=3 delay=1");
    std::optional<SteamClient> steam = fake.start();
    ASSERT_TRUE(steam.has_value());
    std::vector<steam::TicketResponse> answers;
    SteamClient::HandlerGuard guard =
        steam->register_handler(steam::ticket_response_callback, [&](std::span<const std::uint8_t> block) {
            steam::TicketResponse answer{};
            // A failed ASSERT returns from this lambda only, before memcpy could read past a short
            // block; the test itself then stops at the count of answers.
            ASSERT_EQ(block.size(), sizeof(answer));
            std::memcpy(&answer, block.data(), sizeof(answer));
            answers.push_back(answer);
        });
    const steam::SteamApi& api = steam->api();
    steam::SteamUser* user = api.steam_user();
    steam::NetworkingIdentity identity;
    api.clear_identity(&identity);
    std::uint8_t buffer[steam::ticket_buffer_size] = {};
    std::uint32_t length = 0;
    EXPECT_EQ(api.get_auth_session_ticket(user, buffer, sizeof(buffer), &length, &identity), 9u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(buffer[0], 0x0a);
    EXPECT_EQ(buffer[2], 0xff);
    EXPECT_EQ(api.get_steam_id(user), 76561198000000001u);

    // The request itself delivers nothing. The answer waits for the pump, and with delay=1 the
    // first run passes it over and the second hands it out.
    run_steam_callbacks(*steam);  // one pass of delay
    EXPECT_TRUE(answers.empty());
    run_steam_callbacks(*steam);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ticket, 8u);
    EXPECT_EQ(answers[0].result, 3);
    api.cancel_auth_ticket(user, 9);
    EXPECT_EQ(fake.count("SteamAPI_ISteamUser_CancelAuthTicket"), 1u);
}

TEST(SteamPump, AGuardRemovesOnlyItsOwnHandler) {
    test::FakeSteam fake("post=555:1 post=555:1");
    std::vector<std::string> heard;
    {
        std::optional<SteamClient> steam = fake.start();
        ASSERT_TRUE(steam.has_value());
        SteamClient::HandlerGuard first = steam->register_handler(555, [&](auto) { heard.push_back("first"); });
        // An id holds one handler at a time, so this registration replaces the first and both
        // posts reach it.
        SteamClient::HandlerGuard second = steam->register_handler(555, [&](auto) { heard.push_back("second"); });
        // Dropping the replaced registration's guard leaves the newer handler.
        first = SteamClient::HandlerGuard();
        run_steam_callbacks(*steam);
        EXPECT_EQ(heard, (std::vector<std::string>{"second", "second"}));
    }
    heard.clear();
    {
        // A fresh start posts both again; this time the guard is gone first.
        std::optional<SteamClient> steam = fake.start();
        ASSERT_TRUE(steam.has_value());
        SteamClient::HandlerGuard only = steam->register_handler(555, [&](auto) { heard.push_back("only"); });
        // Assigning an empty guard drops the registration, so the two posts find no handler;
        // they're still fetched and freed.
        only = SteamClient::HandlerGuard();
        // A guard that outlives every holder does nothing when it goes.
        SteamClient::HandlerGuard outliving = steam->register_handler(7, [](auto) {});
        run_steam_callbacks(*steam);
        // This lets go of the last holder while outliving still exists; that guard is destroyed at
        // the closing brace, after the shutdown.
        steam.reset();
        // The fake's record runs on across both starts: two posts freed in each make 4, handler or
        // not.
        EXPECT_EQ(fake.count("SteamAPI_ManualDispatch_FreeLastCallback"), 4u);
    }
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(fake.count("SteamAPI_Shutdown"), 2u);
}

}  // namespace
}  // namespace varlo
