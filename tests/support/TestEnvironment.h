#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/OutsideWork.h"

namespace testsupport {

// For the death tests of the main-thread checks, which need threads of their own: the child runs
// the whole test again ("threadsafe"); the style in force before comes back at the end.
class ThreadsafeDeathTests {
public:
    ThreadsafeDeathTests() : style_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~ThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, style_); }
    ThreadsafeDeathTests(const ThreadsafeDeathTests&) = delete;
    ThreadsafeDeathTests& operator=(const ThreadsafeDeathTests&) = delete;

private:
    std::string style_;
};

// Sets TZ for its lifetime (tzset), restoring the previous zone after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// The desktop's language and format variables, as the libraries read them; null or "" is unset.
struct DesktopLanguages {
    const char* language = nullptr;
    const char* lcAll = nullptr;
    const char* lcMessages = nullptr;
    const char* lcTime = nullptr;
    const char* lcNumeric = nullptr;
    const char* lang = nullptr;
    // "LANGUAGE=… LC_ALL=… LC_MESSAGES=… LC_TIME=… LC_NUMERIC=… LANG=…": the assignments for a
    // shell command.
    std::string shellAssignments() const;
};

// Sets the desktop's language and format variables for its lifetime, restoring the previous
// ones after. In an AppTest, Locale::reset() first, or the fixture's stand-in answers in their
// place.
class ScopedDesktopLanguages {
public:
    explicit ScopedDesktopLanguages(const DesktopLanguages& languages);
    ~ScopedDesktopLanguages();
    ScopedDesktopLanguages(const ScopedDesktopLanguages&) = delete;
    ScopedDesktopLanguages& operator=(const ScopedDesktopLanguages&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh temporary data folder (documents, tmp) removed at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Local wall time to a Date in the current TZ (mktime with tm_isdst = -1).
foundation::Date LocalDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
foundation::Date UTCDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Base fixture: its own data folder, the build's resources, a virtual clock at
// 2018-04-02 09:00 local, TZ America/New_York unless a test changes it, an empty run loop,
// notification centre, user defaults (file in the data folder), string table, locale "en_US" and
// a desktop that names no language.
class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;
    void SetUp() override {}
    void TearDown() override {}

    // Runs the main loop until nothing is ready.
    void runLoop();
    // Advances the virtual clock, running the loop as it goes.
    void advance(double seconds);
    // The ways the day changes under a screen left open: the loop turning past midnight, and the
    // wall clock set forward or back, by `days` from the day the screen opened on.
    struct ClockTurn {
        const char* what;
        int days;
        bool byTheLoop;
    };
    static constexpr ClockTurn kClockTurns[] = {
        {"the day turns with the loop turning", 1, true},
        {"the wall clock set forward", 3, false},
        {"the wall clock set back", -2, false},
    };
    // Turns the clock from the day year-month-day as `turn` says (set, to 9 o'clock), and runs
    // the loop.
    void turnClock(const ClockTurn& turn, int year, int month, int day);
    // Runs the loop in real time until the condition holds (outside work: servers, threads, engines).
    template <class Condition>
    bool waitFor(Condition done, double seconds = 10) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            runLoop();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Runs the loop for a fixed while: only for showing that something does not happen.
    void settle(double seconds = 0.2) { waitFor([] { return false; }, seconds); }
    // Runs the loop until the work under way outside it (replies, worker tasks) has come back
    // and what it handed to the loop has run.
    bool waitForOutsideWork(double seconds = 10) {
        runLoop(); // what is ready may start work first
        const bool done = waitFor([] { return foundation::OutsideWork::count() == 0; }, seconds);
        runLoop();
        return done;
    }

    ScopedTimeZone zone_{"America/New_York"};
    TempFolder folder_;
};

} // namespace testsupport
