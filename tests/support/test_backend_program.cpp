#include "tests/support/test_backend_program.hpp"

#include <chrono>

#include <fmt/format.h>

namespace varlo::test {

TestBackendProgram::TestBackendProgram()
    : process(VARLO_TEST_BACKEND_PROGRAM, home.path(), {(home / "backend").string()}) {
    base = process.text_after("base ");
    ca = process.text_after("ca ");
    ready = !base.empty() && !ca.empty() && process.line_starting("pubkey ").has_value();
}

TestBackendProgram::~TestBackendProgram() {
    process.close_input();
    (void)process.wait(std::chrono::seconds(30));
}

bool TestBackendProgram::answer(std::string_view method, std::string_view path, std::string_view status_and_body) {
    process.write(fmt::format("reply {} {} {}\n", method, path, status_and_body));
    return process.line_starting(fmt::format("ok reply {} {}", method, path)).has_value();
}

}  // namespace varlo::test
