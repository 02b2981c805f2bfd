// The test servers that run on a thread of ours: a start that could not listen says so.
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/CommunitySite.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

// The lowest descriptor number free now: the next one opened takes it.
int lowestFreeDescriptor() {
    const int probe = dup(STDIN_FILENO);
    if (probe >= 0) close(probe);
    return probe;
}

// While it lives, no further descriptor can be opened: a server cannot take a port.
class NoMoreDescriptors {
public:
    NoMoreDescriptors() {
        getrlimit(RLIMIT_NOFILE, &previous_);
        rlimit none = previous_;
        none.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor());
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoMoreDescriptors() { setrlimit(RLIMIT_NOFILE, &previous_); }
    NoMoreDescriptors(const NoMoreDescriptors&) = delete;
    NoMoreDescriptors& operator=(const NoMoreDescriptors&) = delete;

private:
    rlimit previous_{};
};

TEST(LoopbackServerStartTest, AServerThatCannotTakeAPortSaysSoAndOneThatCanServes) {
    const std::pair<const char*, std::function<void()>> servers[] = {
        {"loopback server", [] { testsupport::LocalHttpServer server; }},
        {"storage stand-in", [] { testsupport::StorageStandIn server; }},
        {"token stand-in", [] { testsupport::TokenVendingStandIn server; }},
        {"community site", [] { testsupport::CommunitySite server; }},
    };
    for (const auto& [name, start] : servers) {
        SCOPED_TRACE(name);
        std::string problem;
        {
            NoMoreDescriptors limit;
            try {
                start();
            } catch (const std::runtime_error& error) {
                problem = error.what();
            }
        }
        EXPECT_NE(problem.find("could not listen on 127.0.0.1"), std::string::npos) << problem;
        // With descriptors to spare it serves.
        start();
    }
}

} // namespace
