// Which backend the launcher talks to: only a backend on this machine may
// take the place of the built-in one.

#include "varlo-launcher/backend/launcher_backend.hpp"

#include <gtest/gtest.h>

#include "server/backend/backend_address.hpp"
#include "tests/support/scoped_env.hpp"

namespace varlo {
namespace {

// Calls choose_launcher_backend with the variable's value as an argument, so the environment plays
// no part here. An empty refusal covers both an accepted address and a variable that says nothing;
// a non-empty one comes with the built-in base.
TEST(LauncherBackend, TakesTheVariableOnlyWhenItNamesThisMachine) {
    struct Case {
        // nullopt stands for an unset variable and "" for one set to nothing; both give the
        // built-in address without a refusal.
        std::optional<std::string_view> variable;
        std::string base;
        std::string refusal;
    };
    const std::string builtin(default_master_address);
    const Case cases[] = {
        {std::nullopt, builtin, ""},
        {"", builtin, ""},
        {"https://127.0.0.1:4433/", "https://127.0.0.1:4433", ""},
        {" http://localhost:8080// ", "http://localhost:8080", ""},
        {"https://[::1]:9", "https://[::1]:9", ""},
        {"https://backend.example.com",
         builtin,
         "VARLO_LAUNCHER_BACKEND is not an address on this machine (https://backend.example.com): the launcher uses "
         "https://backend.varlo.gg"},
        {"https://127.0.0.1.example.com", builtin,
         "VARLO_LAUNCHER_BACKEND is not an address on this machine (https://127.0.0.1.example.com): the launcher "
         "uses https://backend.varlo.gg"},
        {"127.0.0.1:4433", builtin,
         "VARLO_LAUNCHER_BACKEND is not an address on this machine (127.0.0.1:4433): the launcher uses "
         "https://backend.varlo.gg"},
    };
    for (const Case& c : cases) {
        BackendChoice choice = choose_launcher_backend(c.variable);
        EXPECT_EQ(choice.base, c.base) << c.variable.value_or("(unset)");
        EXPECT_EQ(choice.refusal, c.refusal) << c.variable.value_or("(unset)");
    }
}

// Goes through the real environment variable, and the captures show that an accepted address
// prints nothing while a refused one prints its refusal with a newline added.
TEST(LauncherBackend, TheEnvironmentsChoiceAndItsOneLineOnStandardError) {
    testing::ScopedEnv env;
    env.set(launcher_backend_variable, "https://127.0.0.1:4433/");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_backend_address(), "https://127.0.0.1:4433");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    env.set(launcher_backend_variable, "https://elsewhere.example");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_backend_address(), std::string(default_master_address));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VARLO_LAUNCHER_BACKEND is not an address on this machine (https://elsewhere.example): the launcher "
              "uses https://backend.varlo.gg\n");
    env.unset(launcher_backend_variable);
    EXPECT_EQ(launcher_backend_address(), std::string(default_master_address));
}

// The two body limits are counted differently: 10'485'760 is 10 * 1024 * 1024, while 500'000'000
// is a plain decimal figure. The request must carry the time limit of the CallLimits it was given.
TEST(LauncherBackend, LimitsOfTheCalls) {
    EXPECT_EQ(short_call_limits.time_limit, std::chrono::seconds(5));
    EXPECT_EQ(short_call_limits.body_limit, 10'485'760u);
    EXPECT_EQ(download_limits.time_limit, std::chrono::seconds(600));
    EXPECT_EQ(download_limits.body_limit, 500'000'000u);
    HttpRequest request = short_call("https://127.0.0.1/x", short_call_limits, "tok");
    EXPECT_EQ(request.method, HttpRequest::Method::get);
    EXPECT_EQ(request.bearer, std::optional<std::string>("tok"));
    EXPECT_EQ(request.time_limit, std::chrono::seconds(5));
    EXPECT_EQ(request.body_form, HttpRequest::BodyForm::bytes);
    EXPECT_EQ(request.redirects, 0);
}

}  // namespace
}  // namespace varlo
