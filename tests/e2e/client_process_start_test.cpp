// How the process tests start the client: always through ClientProcess,
// whose backend is on loopback. A program named "varlo" started any other
// way is refused; the backend setting goes in before the first console
// command; only loopback backends are taken; the default backend refuses
// connections at once.

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using Arguments = std::vector<std::string>;

TEST(ClientProcessStart, AProgramNamedVarloIsRefusedOutsideTheHelper) {
    varlo::testing::TempFolder folder;
    const std::filesystem::path client = folder / "bin/varlo";
    varlo::testing::write_file(client, "#!/bin/sh\ntouch \"$0.ran\"\n");
    std::filesystem::permissions(client, std::filesystem::perms::owner_all);
    // The file name alone brings the refusal, since the script is an ordinary one. Had it run, it
    // would have left "varlo.ran" beside itself, so the missing file shows that the exception came
    // before any start.
    EXPECT_THROW(ProgramProcess(client, folder.path(), {"+quit"}), std::logic_error);
    EXPECT_FALSE(std::filesystem::exists(folder / "bin/varlo.ran"));
    // Other programs start as before.
    const std::filesystem::path other = folder / "bin/other";
    varlo::testing::write_file(other, "#!/bin/sh\necho started\n");
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    ProgramProcess started(other, folder.path(), {});
    EXPECT_EQ(started.next_line(), "started");
}

TEST(ClientProcessStart, TheBackendIsSetBeforeTheFirstCommand) {
    const ClientBackend backend = ClientBackend::at("https://127.0.0.1:4433/");
    // The setting goes in front of the first argument that begins with a plus. Options before that
    // point, with their values, keep their place: in the third case "-console" stays ahead and
    // "+wait" comes after. With no such argument the setting goes at the end.
    struct Case {
        Arguments given;
        Arguments passed;
    };
    const std::vector<Case> cases{
        {{}, {"+set", "cl_backend", "https://127.0.0.1:4433/"}},
        {{"+quit"}, {"+set", "cl_backend", "https://127.0.0.1:4433/", "+quit"}},
        {{"--menu", "0", "0", "1280", "720", "-console", "+wait", "30", "+capture", "menu"},
         {"--menu", "0", "0", "1280", "720", "-console", "+set", "cl_backend", "https://127.0.0.1:4433/", "+wait", "30",
          "+capture", "menu"}},
        {{"--menu"}, {"--menu", "+set", "cl_backend", "https://127.0.0.1:4433/"}},
    };
    for (const Case& c : cases) EXPECT_EQ(with_client_backend(c.given, backend), c.passed);
}

TEST(ClientProcessStart, OnlyBackendsOnThisMachineAreTaken) {
    // The whole loopback range counts, as do the IPv6 loopback and localhost in any case, over
    // http or https and with or without a port or path. The text is kept as given, so capitals
    // stay capitals.
    for (const char* address : {"https://127.0.0.1:4433/", "https://127.1.2.3/", "https://[::1]:8443/x",
                                "http://localhost:80/", "HTTPS://LOCALHOST/"}) {
        EXPECT_EQ(ClientBackend::at(address).base_address, address);
    }
    // The host has to match as a whole: a name that merely begins with a loopback address or with
    // localhost belongs to another machine. The ftp entry has a loopback host and fails on its
    // scheme alone.
    for (const char* address : {"https://backend.varlo.gg", "https://127.0.0.1.example.com/", "https://10.0.0.1/",
                                "https://localhost.example.com/", "https://[::2]/", "ftp://127.0.0.1/", ""}) {
        EXPECT_THROW(ClientBackend::at(address), std::invalid_argument) << address;
    }
}

TEST(ClientProcessStart, TheDefaultBackendRefusesConnectionsAtOnce) {
    const std::string address = ClientBackend::refusing().base_address;
    ASSERT_TRUE(address.starts_with("https://127.0.0.1:")) << address;
    // A second call must give the same address, so clients started at different times in one test
    // program share the reserved port.
    EXPECT_EQ(ClientBackend::refusing().base_address, address) << "one port for the whole test program";
    const std::string port = address.substr(std::string_view("https://127.0.0.1:").size());
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // stoul stops at the first character that is no digit, so a path after the port does no harm.
    // The socket address wants the port and the host in network byte order.
    target.sin_port = htons(static_cast<std::uint16_t>(std::stoul(port)));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int stream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(stream, 0);
    const int connected = ::connect(stream, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    // errno is copied at once, because the checks that follow may make calls that change it.
    const int error = errno;
    EXPECT_EQ(connected, -1);
    // A refusal is an immediate answer, unlike a timeout, so a client with this backend isn't held
    // up waiting. It comes about because the port is taken but nothing listens on it.
    EXPECT_EQ(error, ECONNREFUSED) << std::strerror(error);
    ::close(stream);
    // Nobody else can take the port while the test program holds it.
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The bind uses the very address that just refused a connection. If it succeeded, another
    // process could take the port as well and answer clients that are meant to reach nobody.
    const int bound = ::bind(other, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    const int bind_error = errno;
    EXPECT_EQ(bound, -1);
    EXPECT_EQ(bind_error, EADDRINUSE);
    ::close(other);
}

}  // namespace
}  // namespace varlo::test
