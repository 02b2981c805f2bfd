// The file of scheduled notifications damaged, cut short or of a later version: the reminders
// that are on come back from their records, and the person is told once.
#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "tests/reminders/RestartFixture.h"

namespace remindertest {
namespace {

// Schedules reminders once, then puts three kinds of damage through the same store and file: spoil
// the file, start again, compare the pending list with the one taken beforehand, start a second
// time. The cases are not independent. Each one damages the file that the previous case's second
// start left behind, so the order of the table and the numbering of the files set aside belong
// together.
class DamagedStateTest : public ReminderRestartTest {};

TEST_F(DamagedStateTest, RemindersThatAreOnComeBackAfterADamagedFileAndThePersonIsToldOnce) {
    struct Case {
        const char* what;
        std::string (*damage)(const std::string& text);
    };
    const Case cases[] = {
        {"one entry of the wrong shape",
         [](const std::string& text) {
             auto state = nlohmann::json::parse(text);
             state["pending"][1] = {{"identifier", "two"}};
             return state.dump();
         }},
        {"cut short", [](const std::string& text) { return text.substr(0, text.size() / 2); }},
        {"of a later version",
         [](const std::string& text) {
             auto state = nlohmann::json::parse(text);
             state["format"] = 2;
             state["pending"] = {{{"somethingNew", true}}};
             return state.dump();
         }},
    };
    openStore();
    addStart(2018, 3, 23);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 3)), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "pill")), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(everyXDays("a", 3, LocalDate(2018, 4, 1), 3)), MNScheduleAccepted);
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Ovulation", 1, false)), MNScheduleAccepted);
    runLoop();
    const auto before = pendingShown();
    // One for the period alert, one for the daily reminder and three for the series. The ovulation
    // reminder, passed false, adds none, so a restart that wrongly brought it back would show as a
    // sixth.
    ASSERT_EQ(before.size(), 5u);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const std::string damaged = c.damage(*foundation::readFile(file));
        ASSERT_TRUE(foundation::writeFileAtomically(file, damaged));

        // Between cases the clock goes back from 9:45 to 9:30. No reminder here is due in that
        // quarter of an hour, so the pending list stays comparable.
        const auto problem = restartReadingFileAt(LocalDate(2018, 4, 2, 9, 30));
        ASSERT_TRUE(problem) << "the terminal hears of it too";

        EXPECT_EQ(pendingShown(), before) << "every reminder that is on, scheduled again from its record";
        EXPECT_TRUE(service().pfoNotificationsEnabled());
        EXPECT_TRUE(service().customNotificationsEnabled());
        EXPECT_EQ(alertTitles(), std::vector<std::string>{"Reminders Set Again"});
        // Copies from earlier cases stay in the folder, so names gain a number from the second on:
        // .unreadable, .unreadable-2, .unreadable-3.
        const std::filesystem::path aside = file.string() + (n == 1 ? ".unreadable" : ".unreadable-" + std::to_string(n));
        EXPECT_EQ(foundation::readFile(aside), damaged) << "kept as it was for whoever can read it";

        // Said once: the next start finds the file this version wrote.
        restartAt(LocalDate(2018, 4, 2, 9, 45));
        EXPECT_EQ(pendingShown(), before);
        EXPECT_TRUE(alertTitles().empty());
        EXPECT_EQ(foundation::readFile(aside), damaged) << "what a later version wrote is never written over";
    }
}

} // namespace
} // namespace remindertest
