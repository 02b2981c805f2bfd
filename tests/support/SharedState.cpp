/*
 * Runs a list of named probes before and after a test and fails it when the two readings differ. A
 * probe returns a map of parts to text; the listener keeps the reading from the test's start and
 * compares it with a new one at the end. The list of probes is process-wide and takes no lock, so
 * probes belong in it before the tests run.
 */
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "platform/foundation/TestSeams.h"
#include "platform/foundation/UserDefaults.h"

namespace testsupport {
namespace {

std::vector<std::pair<std::string, SharedStateProbe>>& probes() {
    // A function-local static is built at first use, so a static initializer in another source
    // file can register a probe whatever order the files are initialized in.
    static std::vector<std::pair<std::string, SharedStateProbe>> all;
    return all;
}

SharedStateReading environment() {
    SharedStateReading vars;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto eq = text.find('=');
        // Splits at the first '=', so "A=b=c" gives A the value "b=c". An entry without one
        // becomes a name with an empty value.
        vars[text.substr(0, eq)] = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    }
    return vars;
}

// The zone the C library converts with, which a test can leave behind its TZ variable.
SharedStateReading timeZone() {
    return {{"zone", std::string(tzname[0]) + "/" + tzname[1] + " offset " + std::to_string(timezone)}};
}

SharedStateReading userDefaults() {
    auto& d = foundation::UserDefaults::standard();
    return {{"file", d.file().string()}, {"stored", d.storedValues().dump()}};
}

SharedStateReading seams() { return {{"swapped", foundation::testseams::swapped()}}; }

class SharedStateCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { before_ = readSharedState(); }
    // Called after the fixture is gone, so what its destructor puts back counts.
    void OnTestEnd(const testing::TestInfo&) override {
        // GoogleTest still counts a failure added here against the test that is ending.
        const std::string changed = describeSharedStateChange(before_, readSharedState());
        if (!changed.empty()) ADD_FAILURE() << "the test left shared process state changed:\n" << changed;
    }
    std::map<std::string, SharedStateReading> before_;
};

} // namespace

void watchSharedState(std::string name, SharedStateProbe probe) {
    probes().emplace_back(std::move(name), std::move(probe));
}

std::map<std::string, SharedStateReading> readSharedState() {
    std::map<std::string, SharedStateReading> readings;
    // Two probes under one name share an entry: the later one's reading replaces the earlier's.
    for (const auto& [name, probe] : probes()) readings[name] = probe();
    return readings;
}

std::string describeSharedStateChange(const std::map<std::string, SharedStateReading>& before,
                                      const std::map<std::string, SharedStateReading>& after) {
    std::string out;
    auto shown = [](const SharedStateReading& r, const std::string& part) {
        auto it = r.find(part);
        // The quotes keep a part that is set but empty ("") distinct from one that is absent, so
        // unsetting an empty variable still counts as a change.
        return it == r.end() ? std::string("(none)") : "\"" + it->second + "\"";
    };
    std::set<std::string> names;
    for (const auto& [name, reading] : before) names.insert(name);
    for (const auto& [name, reading] : after) names.insert(name);
    for (const auto& name : names) {
        // A probe found in only one of the readings counts as empty in the other, so its parts are
        // reported as appearing or vanishing.
        const auto b = before.count(name) ? before.at(name) : SharedStateReading{};
        const auto a = after.count(name) ? after.at(name) : SharedStateReading{};
        std::set<std::string> parts;
        for (const auto& [part, value] : b) parts.insert(part);
        for (const auto& [part, value] : a) parts.insert(part);
        for (const auto& part : parts)
            if (shown(b, part) != shown(a, part))
                out += "  " + name + " " + part + ": " + shown(b, part) + " became " + shown(a, part) + "\n";
    }
    return out;
}

void checkSharedStateAroundEachTest() {
    // The zone is read as the C library holds it; settle it from TZ once, before any test.
    tzset();
    watchSharedState("environment", environment);
    watchSharedState("time zone", timeZone);
    watchSharedState("user defaults", userDefaults);
    watchSharedState("test seams", seams);
    // The listener list takes ownership of the pointer.
    testing::UnitTest::GetInstance()->listeners().Append(new SharedStateCheck);
}

} // namespace testsupport
