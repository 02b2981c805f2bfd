#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestEnvironment.h"

namespace {

// Kept in plain memory: the teardown runs after the program's own objects are gone.
char gMarker[4096];

// A program that has used OpenSSL ends with OpenSSL still standing: its own teardown at exit
// ran before the worker threads ended, and one closing a secure connection then hung for good.
TEST(OpenSSLLifetimeDeathTest, OpenSSLIsNotTornDownWhenTheProgramExits) {
    // Forked where it stands, so the run that exits knows the marker's place.
    GTEST_FLAG_SET(death_test_style, "fast");
    testsupport::TempFolder folder;
    const std::string marker = (folder.path() / "torn-down").string();
    ASSERT_LT(marker.size(), sizeof gMarker);
    std::snprintf(gMarker, sizeof gMarker, "%s", marker.c_str());
    EXPECT_EXIT(
        {
            // The first OpenSSL call of the run loads and starts it; the handler would run in
            // its teardown.
            OPENSSL_atexit([] { std::ofstream(gMarker) << "torn down"; });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

} // namespace
