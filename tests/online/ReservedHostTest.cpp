#include <string>

#include <gtest/gtest.h>

#include "online/MNWebServiceTransfer.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/UITest.h"

namespace {

TEST(ReservedHostTest, OnlyWebAddressesUnderTheReservedNameAreRecognised) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://storage.menolia.invalid/exercises.json", "storage.menolia.invalid"},
        {"HTTP://API.Example.INVALID:8443/x?y#z", "API.Example.INVALID"},
        {"https://user:secret@tvm.menolia.invalid/", "tvm.menolia.invalid"},
        {"https://invalid./", "invalid."},
        {"https://a.invalid?q=1", "a.invalid"},
        {"https://invalid.example.com/", ""},
        {"https://example.com/a.invalid/", ""},
        {"https://example.com/?next=https://x.invalid/", ""},
        {"https://x.invalid@example.com/", ""},
        {"https://notinvalid/", ""},
        {"https://[::1]:8080/", ""},
        {"ftp://files.menolia.invalid/", ""},
        {"storage.menolia.invalid", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MNReservedInvalidHost(c.url), c.host) << c.url;
}

class ReservedHostTransferTest : public testsupport::UITest {};

// No name server is asked: the failure is the one a lookup gives, on the main loop, and the
// outside-work count comes back down.
TEST_F(ReservedHostTransferTest, ATransferToAReservedHostFailsAtOnceAsAnUnknownHost) {
    MNTransferEngine engine;
    MNURLRequest request;
    request.method = "GET";
    request.url = "https://storage.menolia.invalid/exercises.json";
    std::optional<foundation::Error> error;
    bool ended = false;
    engine.start(
        request, {},
        [&](MNTransferResult& result) {
            error = result.error;
            return false;
        },
        [&] { ended = true; });
    EXPECT_FALSE(error) << "delivered on the main loop, not inside the call";
    runLoop();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, URLErrorCannotFindHost);
    EXPECT_NE(error->localizedDescription().find("storage.menolia.invalid"), std::string::npos);
    EXPECT_TRUE(ended);
    EXPECT_EQ(foundation::OutsideWork::count(), 0);
}

// An outcome that never reaches the main loop (the loop let go of its work, as a test's end
// does) still brings the outside-work count back down: later waits for the work would
// otherwise wait it out every time.
TEST_F(ReservedHostTransferTest, AnOutcomeTheLoopDropsStillEndsItsOutsideWork) {
    MNTransferEngine engine;
    MNURLRequest request;
    request.method = "GET";
    request.url = "https://storage.menolia.invalid/exercises.json";
    bool delivered = false;
    engine.start(request, {}, [&](MNTransferResult&) { return delivered = true; });
    engine.fail(foundation::Error("Test", 1), [&](MNTransferResult&) { return delivered = true; });
    EXPECT_EQ(foundation::OutsideWork::count(), 2);
    foundation::RunLoop::main().reset();
    EXPECT_EQ(foundation::OutsideWork::count(), 0);
    runLoop();
    EXPECT_FALSE(delivered);
}

} // namespace
