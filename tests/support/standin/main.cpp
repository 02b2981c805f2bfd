// Serves the maker API, token-vending and storage stand-ins on 127.0.0.1 until killed, and
// writes DATA/services.json so that an application run with that data folder uses them.
//   menolia-standin --data DIR [--now SECONDS_SINCE_1970]
// The seeded account: ann@example.com, "secret1".
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

int usage() {
    std::cerr << "usage: menolia-standin --data DIR [--now SECONDS_SINCE_1970]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::filesystem::path data;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (option == "--data") {
            data = value;
        } else if (option == "--now") {
            char* end = nullptr;
            const double now = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end) return usage();
            foundation::Clock::useVirtual(foundation::Date(now));
        } else {
            return usage();
        }
    }
    if (data.empty()) return usage();

    testsupport::MakerApiStandIn api;
    api.addAccount({"ann@example.com", "secret1", 200, 7, {{"first_name", "Ann"}, {"language", "en"}}});
    testsupport::TokenVendingStandIn tokenVending;
    tokenVending.setCredentialsExpiringIn(12 * 3600);
    testsupport::StorageStandIn storage;

    const nlohmann::json services = {{"host", api.baseURL()},
                                     {"webHost", api.baseURL()},
                                     {"storageHost", storage.baseURL() + "/"},
                                     {"tvmHost", tokenVending.baseURL()},
                                     {"storageRegion", "us-east-1"}};
    std::error_code ignored;
    std::filesystem::create_directories(data, ignored);
    if (!foundation::writeFileAtomically(data / "services.json", services.dump(2) + "\n")) {
        std::cerr << "menolia-standin: cannot write " << (data / "services.json").string() << "\n";
        return 1;
    }
    std::cout << services.dump() << std::endl;

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
