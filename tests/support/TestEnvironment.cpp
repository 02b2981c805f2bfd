/*
 * Gives tests a known surrounding and puts back what they changed. The scoped classes save
 * environment variables when built and restore them when destroyed, telling an unset variable from
 * an empty one. AppTest builds on them: its zone and folder members are ready before its
 * constructor resets the process-wide services, and they outlive the clean-up in its destructor.
 * The date helpers turn calendar fields into dates, and the fixture uses the local one to set its
 * clock.
 */
#include "tests/support/TestEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <random>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/Center.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/web/KeptWebViews.h"

namespace testsupport {
namespace fs = std::filesystem;

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
    if (const char* tz = std::getenv("TZ")) {
        previous_ = tz;
        hadPrevious_ = true;
    }
    setenv("TZ", zone.c_str(), 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadPrevious_)
        setenv("TZ", previous_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

namespace {

// The one list of names that both the shell form and the scoped form walk, so they cover the same
// variables. The values are borrowed pointers and must outlive the list.
std::vector<std::pair<const char*, const char*>> desktopLanguageVariables(const DesktopLanguages& l) {
    return {{"LANGUAGE", l.language},   {"LC_ALL", l.lcAll},         {"LC_MESSAGES", l.lcMessages},
            {"LC_TIME", l.lcTime},       {"LC_NUMERIC", l.lcNumeric}, {"LANG", l.lang}};
}

} // namespace

std::string DesktopLanguages::shellAssignments() const {
    std::string out;
    for (const auto& [name, value] : desktopLanguageVariables(*this)) {
        if (!out.empty()) out += ' ';
        out += std::string(name) + "='" + (value ? value : "") + "'";
    }
    return out;
}

ScopedDesktopLanguages::ScopedDesktopLanguages(const DesktopLanguages& languages) {
    for (const auto& [name, value] : desktopLanguageVariables(languages)) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, which may invalidate the pointer from
        // getenv.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value && *value) setenv(name, value, 1);
        else unsetenv(name);
    }
}

ScopedDesktopLanguages::~ScopedDesktopLanguages() {
    for (const auto& [name, value] : saved_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}

TempFolder::TempFolder() {
    std::random_device rd;
    auto base = fs::temp_directory_path();
    // create_directory answers false for a name already taken, so another number is drawn and two
    // runs never share a folder.
    for (;;) {
        path_ = base / ("menolia-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(path_, ec)) break;
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code form doesn't throw, as suits a destructor.
    fs::remove_all(path_, ec);
}

// mktime carries fields that are out of range, so day 0 of April is 31 March; turnClock counts on
// this. The -1 leaves it to the zone's rules whether summer time applies.
foundation::Date LocalDate(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return foundation::Date(static_cast<double>(std::mktime(&tm)));
}

// timegm reads the fields as UTC, so TZ has no effect here.
foundation::Date UTCDate(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return foundation::Date(static_cast<double>(timegm(&tm)));
}

AppTest::AppTest() {
    using namespace foundation;
    RunLoop::main().reset();
    NotificationCenter::defaultCenter().removeAllObservers();
    Folders::setDataFolder(folder_.path());
    Folders::setResources(Folders::defaultResources());
    UserDefaults::standard().reset();
    UserDefaults::standard().setFile(folder_.path() / "defaults.json");
    StringTable::clear();
    Locale::setCurrentIdentifier("en_US");
    // The developer's desktop languages never reach a test; Locale::reset() reads them.
    Locale::setDesktopLanguages({});
    Reachability::setInternetStatus(Reachability::Status::ViaWiFi);
    ReachabilityFlags::reset();
    // zone_ is already in force, so this is 09:00 in New York, 13:00 UTC.
    Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0, 0));
    notifications::Center::shared().reset();
    ui::Application::resetForTests();
    ui::Screen::reset();
}

AppTest::~AppTest() {
    using namespace foundation;
    // folder_ is destroyed only after this body, so work that ends during the wait still finds the
    // data folder.
    waitForBackgroundIdle();
    RunLoop::main().reset();
    NotificationCenter::defaultCenter().removeAllObservers();
    ui::Application::resetForTests();
    // The pages the test's screens left, with their processes.
    web::KeptWebViews::clear();
    UserDefaults::standard().reset();
    notifications::Center::shared().reset();
}

void AppTest::runLoop() { foundation::RunLoop::main().runUntilIdle(); }

void AppTest::advance(double seconds) { foundation::RunLoop::main().advance(seconds); }

void AppTest::turnClock(const ClockTurn& turn, int year, int month, int day) {
    // Moves on by the time left until 30 seconds past midnight. From 09:00 with days = 1 that is
    // 15 hours and 30 seconds, 54030 in all, and timers due on the way get their turn.
    if (turn.byTheLoop) advance(LocalDate(year, month, day + turn.days, 0, 0, 30).timeIntervalSince(foundation::Clock::now()));
    else foundation::Clock::setWall(LocalDate(year, month, day + turn.days, 9));
    runLoop();
}

} // namespace testsupport
