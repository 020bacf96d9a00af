#pragma once

// The local HTTPS test backend (tools/) as a program that a process test
// runs beside the programs it starts: in a home folder of its own, its
// base address and certificate file read from its first lines, answers
// fixed through its standard input. When it goes its input is closed and
// its end awaited.
//
// Entry point: TestBackendProgram.

#include <string>
#include <string_view>

#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {

struct TestBackendProgram {
    TestBackendProgram();
    ~TestBackendProgram();
    TestBackendProgram(const TestBackendProgram&) = delete;
    TestBackendProgram& operator=(const TestBackendProgram&) = delete;

    // Fixes the answer to METHOD PATH ("200 {json}", "500 {json}", ...);
    // true once the backend took it.
    bool answer(std::string_view method, std::string_view path, std::string_view status_and_body);

    varlo::testing::TempFolder home;
    ProgramProcess process;
    std::string base;  // "https://127.0.0.1:PORT/"
    std::string ca;    // the certificate file to trust (VARLO_BACKEND_CA_FILE)
    bool ready = false;  // base, certificate and signing key all printed
};

}  // namespace varlo::test
