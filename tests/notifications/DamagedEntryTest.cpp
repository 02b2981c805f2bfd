// A notifications file with some entries damaged: only those are dropped.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/Center.h"
#include "tests/notifications/Requests.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using notifications::Center;
using testsupport::LocalDate;

// Works on a real file in the test's own folder. The base class, which owns folder_, is
// constructed first, so the path can be built in the initializer list.
class DamagedEntryTest : public testsupport::AppTest {
protected:
    DamagedEntryTest() : file(folder_.path() / "notifications.json") {}

    // Lists only pending requests, in the center's order; a damaged delivered entry therefore
    // leaves this list unchanged.
    std::vector<std::string> keptBodies() const {
        std::vector<std::string> out;
        for (const auto& r : Center::shared().pending()) out.push_back(r.alertBody);
        return out;
    }

    const fs::path file;
};

// Each case damages a copy of one good state, writes it to the file and lets the center load it.
// It then schedules one more request and loads the file a second time, to see that the repaired
// state was saved.
TEST_F(DamagedEntryTest, OnlyTheDamagedEntriesAreDroppedAndTheRestIsKeptAndWrittenAgain) {
    // Three requests, 5 to 7 April at 07:00, and one delivered.
    auto entry = [](std::uint64_t id, int day, const std::string& body) {
        // For these one-shot requests due equals fireDate, and occurrence 0 is the first and only
        // one.
        return json{{"identifier", id},      {"fireDate", LocalDate(2018, 4, day, 7, 0).timeIntervalSince1970()},
                    {"due", LocalDate(2018, 4, day, 7, 0).timeIntervalSince1970()},
                    {"repeat", 0},           {"alertBody", body},
                    {"sound", "default"},    {"userInfo", {{"body", body}}},
                    {"occurrence", 0}};
    };
    // A delivered entry differs from a pending one: it has no due, and its occurrence holds a date
    // in seconds instead of a count. The fields added below exist only here.
    auto delivered = [&](std::uint64_t id, int day, const std::string& body) {
        json item = entry(id, day, body);
        item.erase("due");
        item["occurrence"] = item["fireDate"];
        item.update({{"remote", false}, {"inForeground", false}, {"presentation", 0}});
        return item;
    };
    // Identifiers 1 to 4 are taken, so 5 is the next free one.
    const json good = {{"format", 1},
                       {"nextIdentifier", 5},
                       {"badge", 0},
                       {"pending", {entry(1, 5, "a"), entry(2, 6, "b"), entry(3, 7, "c")}},
                       {"delivered", {delivered(4, 1, "d")}}};
    struct Case {
        const char* what;
        void (*damage)(json& state);
        // Bodies of the pending requests that must survive. When two entries share an identifier
        // the earlier one stays: giving c the 1 of a leaves a and b.
        std::vector<std::string> kept;
        bool told; // the answer names the copy kept aside
    };
    const Case cases[] = {
        {"an entry that is no object", [](json& s) { s["pending"][1] = "b"; }, {"a", "c"}, true},
        {"a field missing", [](json& s) { s["pending"][1].erase("alertBody"); }, {"a", "c"}, true},
        {"a field mistyped", [](json& s) { s["pending"][0]["fireDate"] = "soon"; }, {"b", "c"}, true},
        {"an unknown repetition", [](json& s) { s["pending"][2]["repeat"] = 3; }, {"a", "b"}, true},
        {"an identifier twice", [](json& s) { s["pending"][2]["identifier"] = 1; }, {"a", "b"}, true},
        {"a clock time out of range", [](json& s) { s["pending"][1]["wallClock"] = {2018, 13, 1, 7, 0, 0}; }, {"a", "c"}, true},
        {"a later occurrence of a one-shot request", [](json& s) { s["pending"][0]["occurrence"] = 2; }, {"b", "c"}, true},
        {"a delivered entry damaged", [](json& s) { s["delivered"][0]["remote"] = "yes"; }, {"a", "b", "c"}, true},
        {"the badge mistyped", [](json& s) { s["badge"] = "x"; }, {"a", "b", "c"}, true},
        {"the next identifier missing", [](json& s) { s.erase("nextIdentifier"); }, {"a", "b", "c"}, true},
        {"nothing damaged", [](json&) {}, {"a", "b", "c"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& center = Center::shared();
        center.reset();
        // Work queued by the previous case must not run in this one, so the loop is emptied along
        // with the center.
        foundation::RunLoop::main().reset();
        // Also removes the copy kept aside by the previous case, which could otherwise satisfy the
        // check for this one.
        for (const auto& old : fs::directory_iterator(folder_.path())) fs::remove(old.path());
        // Set to 2 April, so that the three pending requests still lie ahead and none is delivered
        // during the case.
        foundation::Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0));
        json state = good;
        c.damage(state);
        ASSERT_TRUE(foundation::writeFileAtomically(file, state.dump()));

        const auto problem = center.setFile(file);
        EXPECT_EQ(keptBodies(), c.kept);
        EXPECT_EQ(bool(problem), c.told);
        if (problem) {
            EXPECT_NE(problem->localizedDescription().find("notifications.json.unreadable"), std::string::npos)
                << problem->localizedDescription();
            EXPECT_EQ(foundation::readFile(file.string() + ".unreadable"), state.dump()) << "kept as it was";
        }
        // Identifiers are never given twice.
        const auto kept = center.pending();
        const auto added = center.schedule(testsupport::requestAt(LocalDate(2018, 4, 9, 7, 0), {}, "new"));
        // This must hold even when nextIdentifier is missing. The delivered entry has 4, so
        // counting on from the pending ones alone would give 4 a second time.
        EXPECT_GE(added, 5u);
        for (const auto& r : kept) EXPECT_LT(r.identifier, added);

        // What was kept is in the file again, whole.
        runLoop();
        // Forgets everything in memory, so the list checked next can only come from the file. The
        // loop has to turn before this, to give the center its chance to save.
        center.reset();
        foundation::RunLoop::main().reset();
        // No problem is reported this time: the damaged entries are gone from the file.
        EXPECT_FALSE(center.setFile(file));
        auto expected = c.kept;
        // The new request is due on the 9th, after a, b and c, so it belongs at the end.
        expected.push_back("new");
        EXPECT_EQ(keptBodies(), expected);
    }
    Center::shared().reset();
}

} // namespace
