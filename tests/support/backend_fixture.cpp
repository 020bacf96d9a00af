/*
 * Lets the secure backends and the agents' CA file share one certificate.
 */
#include "tests/support/backend_fixture.hpp"

namespace varlo::test {

const TestCertificate& test_certificate() {
    // Built before the certificate, which is made inside this folder.
    static testing::TempFolder folder;
    static TestCertificate certificate = make_test_certificate(folder.path());
    return certificate;
}

std::string test_ca_file() { return test_certificate().certificate.string(); }

SecureBackend::SecureBackend() : LocalBackend(test_certificate()) {}

const Instant script_start = Instant{} + std::chrono::hours(24);

}  // namespace varlo::test
