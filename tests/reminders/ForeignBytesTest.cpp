// Texts that are not UTF-8, from a restored store or a notifications file written elsewhere:
// nothing ends the program, the reminder keeps firing and can still be switched off.
#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "tests/reminders/RestartFixture.h"

namespace remindertest {
namespace {

class ForeignBytesTest : public ReminderRestartTest {
protected:
    // A custom reminder as a restored store may hold it: every day at 08:00, or every third day
    // from 1 April.
    static void storeCustom(const std::string& key, const std::string& name, const std::string& message) {
        MNNotification record;
        record.setType(MNNotificationTypeCustom);
        record.setKey(key);
        record.setName(name);
        record.setMessage(message);
        record.setEnabled(true);
        record.setHhmmss(80000);
        if (key == ni::EveryXDays) {
            record.setStartDay(3);
            record.setYyyymmdd(20180401);
            record.setCount(3);
        } else {
            record.setCount(1);
        }
        ASSERT_TRUE(record.save());
    }
    // The one stored above (the other reminder of each case is "other").
    static NotificationInfo storedCustom(const std::string& key) {
        for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypeCustom, key))
            if (record.name() != "other") return service().notificationInfoForCustomNotification(record);
        return nullptr;
    }
    static std::vector<std::string> pendingBodies() {
        std::vector<std::string> bodies;
        for (const auto& r : pending()) bodies.push_back(r.alertBody);
        return bodies;
    }
};

const std::string kBadName = "\xff\xfe-not-a-name";
const std::string kBadMessage = "Pill \xc3\x28 at night";
// As the file keeps it and the screen shows it: each stray byte a replacement character.
const std::string kShownMessage = "Pill \xef\xbf\xbd( at night";

TEST_F(ForeignBytesTest, TextsThatAreNotUtf8EndNothingAndTheReminderStillFires) {
    struct Case {
        const char* door;
        const char* key;
        void (*bring)(const std::filesystem::path& file);
        std::string body; // what the reminder says
    };
    const Case cases[] = {
        {"the name of a custom reminder in the store, read as the store gets ready", ni::EveryXDays,
         [](const std::filesystem::path&) { storeCustom(ni::EveryXDays, kBadName, "Pill a"); }, "Pill a"},
        {"the name of a daily reminder in the store, scheduled from its screen", ni::Daily,
         [](const std::filesystem::path&) {
             storeCustom(ni::Daily, kBadName, "Pill a");
             ASSERT_EQ(service().scheduleNotificationWithInfo(storedCustom(ni::Daily)), MNScheduleAccepted);
         },
         "Pill a"},
        {"the title and body of a reminder", ni::Daily,
         [](const std::filesystem::path&) {
             storeCustom(ni::Daily, "plain", kBadMessage);
             ASSERT_EQ(service().scheduleNotificationWithInfo(storedCustom(ni::Daily)), MNScheduleAccepted);
         },
         kShownMessage},
        {"a request in the notifications file", ni::Daily,
         [](const std::filesystem::path& file) {
             storeCustom(ni::Daily, kBadName, kBadMessage);
             ASSERT_EQ(service().scheduleNotificationWithInfo(storedCustom(ni::Daily)), MNScheduleAccepted);
             ASSERT_TRUE(center().synchronize());
             // Written elsewhere with the raw bytes in place.
             std::string text = *foundation::readFile(file);
             for (const auto& [shown, raw] : {std::pair<std::string, std::string>{kShownMessage, kBadMessage},
                                              {"\xef\xbf\xbd\xef\xbf\xbd-not-a-name", kBadName}})
                 for (auto at = text.find(shown); at != std::string::npos; at = text.find(shown, at + raw.size()))
                     text.replace(at, shown.size(), raw);
             ASSERT_NE(text.find(kBadMessage), std::string::npos);
             ASSERT_TRUE(foundation::writeFileAtomically(file, text));
         },
         kShownMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.door);
        restartAt(LocalDate(2018, 4, 2, 9, 0));
        ASSERT_TRUE(MNNotification::database()->executeUpdate("DELETE FROM notifications"));
        center().cancelAll();
        ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Daily", "other")), MNScheduleAccepted);
        c.bring(file);

        restartAt(LocalDate(2018, 4, 2, 9, 30));
        restartAt(LocalDate(2018, 4, 2, 9, 45));

        auto bodies = pendingBodies();
        EXPECT_NE(std::find(bodies.begin(), bodies.end(), c.body), bodies.end()) << ::testing::PrintToString(bodies);
        EXPECT_NE(std::find(bodies.begin(), bodies.end(), "Message other"), bodies.end()) << "the others are kept";
        const std::size_t delivered = center().delivered().size();
        advance(3 * 24 * 3600.0); // the series' next day, 4 April, included
        std::vector<std::string> fired;
        for (std::size_t i = delivered; i < center().delivered().size(); ++i)
            fired.push_back(center().delivered()[i].request.alertBody);
        EXPECT_NE(std::find(fired.begin(), fired.end(), c.body), fired.end()) << ::testing::PrintToString(fired);

        // Switched off from its screen, it is gone, copies kept across the restarts included.
        NotificationInfo off = storedCustom(c.key);
        off[ni::Enabled] = false;
        ASSERT_EQ(service().scheduleNotificationWithInfo(off), MNScheduleAccepted);
        EXPECT_EQ(pendingBodies(), std::vector<std::string>{"Message other"});
    }
}

} // namespace
} // namespace remindertest
