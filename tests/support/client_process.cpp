/*
 * Starts the client program with a backend address put into its arguments, so that a test decides
 * which backend the client talks to. The address comes from refusing(), a loopback port that
 * resets connections, or from at(), which accepts loopback addresses only; the constructors pass
 * it through with_client_backend() to ProgramProcess.
 */
#include "tests/support/client_process.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varlo::test {

namespace {

// Bound to 127.0.0.1 on a port the system picks, and left open until the
// program ends; without listen() every connection to it is reset.
std::string reserve_refusing_port() {
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose, so the port is known only once getsockname() has
    // written it back into the address.
    if (held < 0 || ::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("reserve a loopback port: ") + std::strerror(errno));
    }
    return std::to_string(ntohs(address.sin_port));
}

bool on_loopback(const std::string& base_address) {
    // The whole address must match: after the host may come only a port, a path or the end, so a
    // longer name that merely begins with localhost is turned away.
    static const std::regex loopback(R"(^https?://(127\.[0-9]+\.[0-9]+\.[0-9]+|\[::1\]|localhost)(:[0-9]+)?(/.*)?$)",
                                     std::regex::icase);
    return std::regex_match(base_address, loopback);
}

}  // namespace

ClientBackend ClientBackend::refusing() {
    // Static, so repeated calls share one held socket and port.
    static const std::string port = reserve_refusing_port();
    return ClientBackend{"https://127.0.0.1:" + port + "/"};
}

ClientBackend ClientBackend::at(std::string base_address) {
    if (!on_loopback(base_address)) {
        throw std::invalid_argument("a client under test talks to backends on this machine only: " + base_address);
    }
    return ClientBackend{std::move(base_address)};
}

std::vector<std::string> with_client_backend(const std::vector<std::string>& arguments, const ClientBackend& backend) {
    std::vector<std::string> all = arguments;
    const auto first_command =
        std::ranges::find_if(all, [](const std::string& argument) { return argument.starts_with("+"); });
    // Goes before the first + command, or at the end when there is none: "a +b" becomes "a +set
    // cl_backend ADDRESS +b".
    all.insert(first_command, {"+set", "cl_backend", backend.base_address});
    return all;
}

ClientProcess::ClientProcess(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                             const std::vector<EnvironmentChange>& environment, const ClientBackend& backend)
    : ClientProcess(VARLO_PROGRAM, home, arguments, environment, backend) {}

ClientProcess::ClientProcess(const std::filesystem::path& program, const std::filesystem::path& home,
                             const std::vector<std::string>& arguments,
                             const std::vector<EnvironmentChange>& environment, const ClientBackend& backend)
    : ProgramProcess(ClientStart{}, program, home, with_client_backend(arguments, backend), environment) {}

void install_client_program(const std::filesystem::path& where) {
    std::filesystem::create_directories(where.parent_path());
    // Taking the error code keeps a failed link, as across file systems, from throwing, and a copy
    // is made instead. The copy throws if it fails too, for instance because the target already
    // exists.
    std::error_code linked;
    std::filesystem::create_hard_link(VARLO_PROGRAM, where, linked);
    if (linked) std::filesystem::copy_file(VARLO_PROGRAM, where);
}

}  // namespace varlo::test
