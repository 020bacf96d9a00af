// The local backend as a program, as tests of whole clients drive it: the
// replies it is told on standard input and the line it prints per request.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/sha256_digest.hpp"
#include "server/backend/http_agent.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

// The program first prints its base, ca and pubkey lines and only then is given replies. Each
// reply line sets the answer for one method and path, and each request that arrives is printed as
// one line.
TEST(TestBackendProgram, AnswersAsToldAndPrintsEveryRequest) {
    testing::TempFolder home;
    test::ProgramProcess backend(VARLO_TEST_BACKEND_PROGRAM, home.path(), {(home / "backend").string()});
    const std::string base = backend.text_after("base ");
    const std::string ca = backend.text_after("ca ");
    ASSERT_FALSE(base.empty());
    ASSERT_FALSE(ca.empty());
    ASSERT_TRUE(backend.line_starting("pubkey "));

    // The ok line is awaited before the request goes out, as otherwise the request could overtake
    // the reply line.
    backend.write("reply GET /me 200 {\"name\":\"bob\"}\n");
    ASSERT_TRUE(backend.line_starting("ok reply GET /me"));
    // Everything after the status is the body, so the space in it needs no quoting.
    backend.write("reply POST /custom/place 201 two words\n");
    ASSERT_TRUE(backend.line_starting("ok reply POST /custom/place"));

    {
        // Gone before the backend ends, which would otherwise wait out the
        // kept-alive connection.
        HttpAgent agent{std::string(ca)};
        HttpRequest me;
        // The reply was set for /me alone, so the query takes no part in the match, though the
        // printed line keeps it.
        me.url = base + "/me?x=1";
        me.bearer = "tok";
        Result<HttpReply> told = agent.send(me);
        ASSERT_TRUE(told) << told.error();
        EXPECT_EQ(told->status, 200);
        EXPECT_EQ(told->body.value_or(""), R"({"name":"bob"})");
        EXPECT_EQ(backend.line_starting("request "), "request GET /me?x=1 auth=Bearer tok body=");

        // The line feed in this body is printed as \x0a, which keeps the request on one line of
        // output.
        Result<HttpReply> custom = agent.post_json(base + "/custom/place", "{\n}");
        ASSERT_TRUE(custom) << custom.error();
        EXPECT_EQ(custom->status, 201);
        EXPECT_EQ(custom->body.value_or(""), "two words");
        EXPECT_EQ(backend.line_starting("request "), "request POST /custom/place auth= body={\\x0a}");

        // An endpoint no line was given for keeps its default answer.
        Result<HttpReply> board = agent.get(base + "/ranked/lgduel/leaderboard?limit=20");
        ASSERT_TRUE(board) << board.error();
        EXPECT_EQ(board->body.value_or(""), R"({"players":[],"me":null})");
        EXPECT_EQ(backend.line_starting("request "), "request GET /ranked/lgduel/leaderboard?limit=20 auth= body=");
    }

    backend.close_input();
    std::optional<test::ProcessEnd> end = backend.wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
}

TEST(TestBackendProgram, PublishesReleaseArchivesFromFiles) {
    testing::TempFolder home;
    test::ProgramProcess backend(VARLO_TEST_BACKEND_PROGRAM, home.path(), {(home / "backend").string()});
    const std::string base = backend.text_after("base ");
    const std::string ca = backend.text_after("ca ");
    ASSERT_FALSE(base.empty());
    // The length is explicit because a plain C string would end at the zero byte, after 34
    // characters. The 40 bytes are those 34, the zero and the five after it, so code that stops at
    // a zero gives a wrong count or digest.
    const std::string archive("PK\x03\x04 not really a zip, but bytes \xff\x00 all the same", 40);
    // The blank in the name shows that the release line takes its whole remainder as the path.
    testing::write_file(home / "my release.zip", archive);
    const std::string digest = sha256_hex(sha256_of(archive));

    backend.write("release 0.0.5-p17 " + (home / "my release.zip").string() + "\n");
    EXPECT_EQ(backend.line_starting("ok release "), "ok release 0.0.5-p17 40 " + digest);
    {
        HttpAgent agent{std::string(ca)};
        Result<HttpReply> list = agent.get(base + "/releases");
        ASSERT_TRUE(list) << list.error();
        EXPECT_EQ(list->body.value_or(""), R"([{"version":"0.0.5-p17","bytes":40,"sha256":")" + digest + R"("}])");
        HttpRequest download;
        download.url = base + "/releases/0.0.5-p17";
        download.body_form = HttpRequest::BodyForm::bytes;
        Result<HttpReply> got = agent.send(download);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->content_type, "application/zip");
        // Compared inside EXPECT_TRUE so that a mismatch does not print the binary bytes.
        EXPECT_TRUE(got->body.value_or("") == archive);
        // A 404 is still a reply: the Result holds a value and only the status tells of the
        // missing version.
        Result<HttpReply> other = agent.get(base + "/releases/0.0.6");
        ASSERT_TRUE(other) << other.error();
        EXPECT_EQ(other->status, 404);
    }
    // The agent went out of scope above, so no kept-alive connection holds up the end.
    backend.close_input();
    std::optional<test::ProcessEnd> end = backend.wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
}

}  // namespace
}  // namespace varlo
