// The client against what others made, run as a player runs it: a pk3 whose
// start-up file declares a gigabyte, a config.cfg with a Latin-1 byte, a
// server's chat on standard output, and a demo recorded under a
// file-size limit (ulimit -f). Each case has its own temporary HOME; the
// backend address is a loopback port nobody serves.

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::write_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

const std::vector<EnvironmentChange> client_environment{
    {"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}};

// Arguments of a client that opens on its menu (or, with `menu` false,
// straight into the game); ClientProcess keeps its backend on loopback.
std::vector<std::string> client_arguments(std::vector<std::string> more, bool menu = true) {
    std::vector<std::string> all;
    if (menu) all.push_back("--menu");
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// The client's output once it quit by itself after a few frames.
std::string run_to_the_end(const TempFolder& home, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"+wait", "5", "+quit"});
    ClientProcess client(home.path(), client_arguments(arguments), client_environment);
    std::string output = client.rest_of_output(120s);
    const std::optional<ProcessEnd> end = client.wait(30s);
    EXPECT_TRUE(end && end->exit_status == 0) << output;
    return output;
}

// The most memory the process has held so far, from /proc.
std::optional<std::uint64_t> peak_resident_kib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("VmHWM:")) continue;
        std::istringstream fields(line.substr(6));
        std::uint64_t kib = 0;
        if (fields >> kib) return kib;
    }
    return std::nullopt;
}

// Starts the client, waits until its command line ran (the start-up models
// are loaded by then) and gives its peak memory.
std::uint64_t peak_after_start(const TempFolder& home, std::string* output) {
    ClientProcess client(home.path(), client_arguments({"+echo", "started"}), client_environment);
    const bool started = client.line_starting("started", 120s).has_value();
    const std::optional<std::uint64_t> peak = peak_resident_kib(client.pid());
    client.send_signal(SIGTERM);
    client.wait(60s);
    for (const std::string& line : client.lines()) *output += line + "\n";
    EXPECT_TRUE(started) << *output;
    EXPECT_TRUE(peak);
    return peak.value_or(0);
}

// A 1 GiB animation.cfg in a pk3 of about a megabyte: refused with its line
// before a byte is inflated, so the start costs what a start without it does.
TEST(ClientBounds, AGiantStartUpFileInAPk3IsRefusedWithoutItsMemory) {
    TempFolder plain;
    std::string plain_output;
    const std::uint64_t baseline = peak_after_start(plain, &plain_output);

    TempFolder home;
    const std::filesystem::path pk3 = home / "classic/baseq3/zz-bomb.pk3";
    varlo::testing::write_pk3(pk3, {varlo::testing::zero_filled_entry("models/players/keel/animation.cfg",
                                                                      std::uint64_t{1} << 30)});
    ASSERT_LT(std::filesystem::file_size(pk3), 4u << 20);
    write_file(home / ".varlo/qlpath.txt", (home / "classic").string());
    std::string output;
    const std::uint64_t peak = peak_after_start(home, &output);
    EXPECT_NE(output.find(pk3.string() + ": models/players/keel/animation.cfg is too large (1073741824 bytes)\n"),
              std::string::npos)
        << output;
    EXPECT_LT(peak, baseline + 100 * 1024) << "peak " << peak << " KiB, without the pk3 " << baseline << " KiB";
}

// A config.cfg edited in a Latin-1 editor: only its bad line is lost, that
// line is named, the file is kept whole as config.cfg.bad, and the settings
// written back are valid UTF-8 that the next start reads whole.
TEST(ClientBounds, ALatin1ByteInTheConfigCostsOnlyItsLine) {
    TempFolder home;
    const std::string old_config = "set cg_fov \"115\"\nset name \"caf\xe9\"\nbind k \"say gg\"\n";
    write_file(home / ".varlo/cfg/config.cfg", old_config);
    const std::string first = run_to_the_end(home, {"+set", "name", "\xe9quipe"});
    EXPECT_NE(first.find("\nconfig.cfg line 2: not UTF-8, skipped\n"), std::string::npos) << first;
    EXPECT_EQ(read_whole_file(home / ".varlo/cfg/config.cfg.bad").value_or(""), old_config);
    const Result<std::string> saved = read_whole_file(home / ".varlo/cfg/config.cfg");
    ASSERT_TRUE(saved) << first;
    EXPECT_NE(saved->find("set cg_fov \"115\"\n"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("bind k \"say gg\"\n"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("set name \"\xef\xbf\xbdquipe\"\n"), std::string::npos) << *saved;

    const std::string second = run_to_the_end(home, {});
    EXPECT_EQ(second.find("not UTF-8"), std::string::npos) << second;
    EXPECT_EQ(read_whole_file(home / ".varlo/cfg/config.cfg").value_or(""), *saved);
}

// One connection to a real server: its chat reaches standard output through
// the terminal-safe escaping, and under a file-size limit a recording that reaches
// the limit stops with its message while the client plays on.
TEST(ClientBounds, ServerTextIsEscapedAndAFileSizeLimitStopsTheRecording) {
    TempFolder server_home;
    TempFolder client_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());

    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    // 128 KiB of any one file.
    // The child inherits the limit at its start; the test's own limit is
    // lowered only around that start.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 128 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<ClientProcess> started;
    try {
        started.emplace(client_home.path(), client_arguments({"+set", "name", "limited", "+connect", address}, false),
                        client_environment);
    } catch (...) {
        setrlimit(RLIMIT_FSIZE, &before);
        throw;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    ClientProcess& client = *started;
    ASSERT_TRUE(client.line_starting("connected to " + address + " as client 0", 120s)) << client.rest_of_output(1s);

    // The server's console turns control bytes into blanks before they are
    // sent; a backslash still comes through, and standard output escapes it.
    server.write("say hi \\ there\n");
    const std::optional<std::string> chat = client.line_starting("server: hi", 30s);
    ASSERT_TRUE(chat) << client.rest_of_output(1s);
    EXPECT_EQ(*chat, "server: hi \\\\ there");

    const std::filesystem::path demo = client_home / ".varlo/demos/limited.vdemo";
    write_file(autoexec, "record limited\n");
    ASSERT_TRUE(client.line_starting("recording " + demo.string(), 30s)) << client.rest_of_output(1s);
    const std::optional<std::string> stopped = client.line_starting("recording stopped", 120s);
    ASSERT_TRUE(stopped) << client.rest_of_output(1s);
    EXPECT_EQ(*stopped, "recording stopped, can't write " + demo.string() + ": File too large");
    EXPECT_LE(std::filesystem::file_size(demo), 128u * 1024);
    write_file(autoexec, "echo still playing\n");
    EXPECT_TRUE(client.line_starting("still playing", 30s)) << client.rest_of_output(1s);

    for (const std::string& line : client.lines()) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
    }
    client.send_signal(SIGTERM);
    const std::optional<ProcessEnd> end = client.wait(60s);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->signal) << "ended by signal " << end->signal.value_or(0);
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

}  // namespace
}  // namespace varlo::test
