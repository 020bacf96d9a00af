#pragma once

// The client program `varlo` started by a process test, always with its
// backend (cl_backend) on this machine: a local test backend the test runs,
// or by default a loopback port that nothing serves, so every request the
// client makes (the session check at start, the menu's leaderboard) is
// refused at once instead of going to the real backend's address.
//
// The one way the process tests start the client: only this file's unit
// knows the program's path, and ProgramProcess refuses a program named
// "varlo".
//
// Entry points: ClientProcess, ClientBackend::refusing / at,
// install_client_program.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/program_process.hpp"

namespace varlo::test {

// The base address the client's cl_backend is set to.
struct ClientBackend {
    // A loopback port kept bound (and never listened on) for the whole test
    // program: connecting to it is refused, and no other program can take it.
    static ClientBackend refusing();
    // A backend on this machine, such as the local test backend's
    // "https://127.0.0.1:PORT/". An address whose host is not 127.0.0.0/8,
    // ::1 or localhost throws std::invalid_argument.
    static ClientBackend at(std::string base_address);

    std::string base_address;
};

// The client with "+set cl_backend ADDRESS" put before the first console
// command of the arguments (the options that start with "-" stay first), so
// it is in force before the client's first request. A later "+set
// cl_backend" of the test's own would win; tests that want a backend pass it
// instead.
class ClientProcess : public ProgramProcess {
public:
    ClientProcess(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                  const std::vector<EnvironmentChange>& environment = {},
                  const ClientBackend& backend = ClientBackend::refusing());
    // The client as installed at `program` (see install_client_program).
    ClientProcess(const std::filesystem::path& program, const std::filesystem::path& home,
                  const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment = {},
                  const ClientBackend& backend = ClientBackend::refusing());
};

// Puts the built client at `where` (a hard link, or a copy where linking
// fails), for tests of how it behaves where it is installed.
void install_client_program(const std::filesystem::path& where);

// The arguments as ClientProcess passes them.
std::vector<std::string> with_client_backend(const std::vector<std::string>& arguments, const ClientBackend& backend);

}  // namespace varlo::test
