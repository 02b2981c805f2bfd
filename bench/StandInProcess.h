#pragma once
// The account, token and storage stand-ins served on 127.0.0.1 from a process of their own, so
// that their threads never share a core's turn with the loop a benchmark measures.
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Clock.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace bench {

class StandInProcess {
public:
    // What the benchmark's accounts are, set on the account stand-in in the child.
    using Accounts = void (*)(testsupport::MakerApiStandIn&);

    explicit StandInProcess(const char* bucket) : bucket_(bucket) {}
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;
    ~StandInProcess() {
        if (toChild_ >= 0) ::close(toChild_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    // Before any thread of this process starts: the child is a plain copy.
    bool start(Accounts accounts) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            serve(accounts, up[1], down[0]);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        toChild_ = down[1];
        std::string line;
        char c;
        while (::read(up[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(up[0]);
        addresses_ = nlohmann::json::parse(line, nullptr, false);
        return addresses_.is_object();
    }

    std::shared_ptr<MNServiceConfiguration> configuration() const {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(addresses_.value("host", ""));
        configuration->setTvmHost(addresses_.value("tvmHost", ""));
        configuration->setStorageHost(addresses_.value("storageHost", ""));
        configuration->setBucket(bucket_);
        return configuration;
    }

private:
    // Serves the three stand-ins and writes their addresses as one JSON line to `out`; returns
    // when the parent closes its end of `in` (or dies).
    void serve(Accounts accounts, int out, int in) const {
        foundation::Clock::useVirtual(testsupport::LocalDate(2018, 4, 2, 9, 0, 0));
        testsupport::MakerApiStandIn api;
        testsupport::TokenVendingStandIn tokens;
        testsupport::StorageStandIn storage;
        tokens.setCredentialsExpiringIn(2 * 86400);
        storage.setClock([&tokens] { return foundation::Date::now().addingTimeInterval(tokens.clockOffset()); });
        api.setNextAccountID(42);
        accounts(api);
        api.setBackupStorage(storage.baseURL() + "/" + bucket_);
        const std::string line = nlohmann::json{{"host", api.baseURL()},
                                                {"tvmHost", tokens.baseURL()},
                                                {"storageHost", storage.baseURL() + "/"}}
                                     .dump() +
                                 "\n";
        if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
        ::close(out);
        char byte;
        while (::read(in, &byte, 1) > 0) {
        }
    }

    const char* bucket_;
    pid_t pid_ = -1;
    int toChild_ = -1;
    nlohmann::json addresses_;
};

} // namespace bench
