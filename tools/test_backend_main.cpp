// Serves the local test backend until standard input ends:
//   varlo-test-backend FOLDER
// makes its certificate in FOLDER and prints the base address, the
// certificate a client must trust (VARLO_BACKEND_CA_FILE) and the public key
// that signs tickets, one per line. Then it prints, for every request,
//   request METHOD TARGET auth=AUTHORIZATION body=BODY
// (control characters and backslashes escaped, an absent header empty), and
// takes from standard input lines
//   reply METHOD PATH STATUS BODY
// that fix the answer to that method and path (PATH without its query; BODY
// the rest of the line, possibly empty), each acknowledged with
//   ok reply METHOD PATH
// and lines
//   release VERSION FILE
// that publish the zip archive FILE (the rest of the line) as VERSION, each
// acknowledged with
//   ok release VERSION BYTES SHA256

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>

#include "common/log_text.hpp"
#include "net/crypto.hpp"
#include "tools/local_backend.hpp"

namespace {

// A whole request body shown in one line.
constexpr std::size_t longest_shown = 1 << 20;

std::mutex output;

void print_line(const std::string& line) {
    std::lock_guard lock(output);
    std::cout << line << std::endl;
}

// "reply METHOD PATH STATUS BODY"; false for a line that is not one.
bool take_reply_line(const std::string& line, varlo::test::LocalBackend& backend) {
    std::istringstream in(line);
    std::string word, method, path;
    int status = 0;
    if (!(in >> word >> method >> path >> status) || word != "reply" || status < 100 || status > 999) return false;
    std::string body;
    std::getline(in, body);
    if (!body.empty() && body.front() == ' ') body.erase(0, 1);
    varlo::test::EndpointReply reply;
    reply.status = status;
    reply.body = body;
    backend.set_path_reply(method, path, reply);
    print_line("ok reply " + method + " " + path);
    return true;
}

// "release VERSION FILE"; false for a line that is not one or a file that
// cannot be read.
bool take_release_line(const std::string& line, varlo::test::LocalBackend& backend) {
    std::istringstream in(line);
    std::string word, version;
    if (!(in >> word >> version) || word != "release") return false;
    std::string file;
    std::getline(in, file);
    if (!file.empty() && file.front() == ' ') file.erase(0, 1);
    std::ifstream archive(file, std::ios::binary);
    if (file.empty() || !archive) return false;
    std::string bytes((std::istreambuf_iterator<char>(archive)), std::istreambuf_iterator<char>());
    if (archive.bad()) return false;
    const std::size_t size = bytes.size();
    const std::string digest = backend.publish_release(version, std::move(bytes));
    print_line("ok release " + version + " " + std::to_string(size) + " " + digest);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: varlo-test-backend FOLDER\n", stderr);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    varlo::test::TestCertificate certificate = varlo::test::make_test_certificate(folder);
    varlo::test::LocalBackend backend(certificate);
    backend.on_request([](const varlo::test::RecordedRequest& request) {
        print_line("request " + request.method + " " + varlo::log_safe_text(request.target, longest_shown) +
                   " auth=" + varlo::log_safe_text(request.header("authorization").value_or(""), longest_shown) +
                   " body=" + varlo::log_safe_text(request.body, longest_shown));
    });
    print_line("base " + backend.base() + "\nca " + certificate.certificate.string() + "\npubkey " +
               varlo::hex_encode(backend.minter().public_key));
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        if (line.starts_with("release ")) {
            if (!take_release_line(line, backend))
                std::cerr << "varlo-test-backend: not a release line with a readable file: " << line << std::endl;
        } else if (!take_reply_line(line, backend)) {
            std::cerr << "varlo-test-backend: not a reply line: " << line << std::endl;
        }
    }
    return 0;
}
