#pragma once
#include <filesystem>

namespace testsupport {

// A certificate authority and a server certificate for 127.0.0.1 and localhost that it
// signed, made afresh (PEM files in `folder`): caFile is what a client trusts, certFile and
// keyFile what the server presents. Valid for a day from now.
struct TestCertificate {
    std::filesystem::path caFile, certFile, keyFile;
};

TestCertificate makeTestCertificate(const std::filesystem::path& folder);

} // namespace testsupport
