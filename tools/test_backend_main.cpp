// Serves the local test backend until standard input ends:
//   varlo-test-backend FOLDER
// makes its certificate in FOLDER and prints the base address, the
// certificate a client must trust (VARLO_BACKEND_CA_FILE) and the public key
// that signs tickets, one per line.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "net/crypto.hpp"
#include "tools/local_backend.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: varlo-test-backend FOLDER\n", stderr);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    varlo::test::TestCertificate certificate = varlo::test::make_test_certificate(folder);
    varlo::test::LocalBackend backend(certificate);
    std::cout << "base " << backend.base() << "\n"
              << "ca " << certificate.certificate.string() << "\n"
              << "pubkey " << varlo::hex_encode(backend.minter().public_key) << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
