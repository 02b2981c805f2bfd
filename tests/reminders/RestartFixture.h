#pragma once
// Reminders across a restart of the program on the same data folder.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {

class ReminderRestartTest : public ReminderTest {
protected:
    ReminderRestartTest() : file(folder_.path() / "notifications.json") { EXPECT_FALSE(center().setFile(file)); }
    ~ReminderRestartTest() override { ui::AlertBox::closeAll(); }

    // The program ends after its last turn of the loop and starts again at `at` on the same
    // data folder: the platform, the store and the service come up as they do at launch (the
    // window in front before the store has opened, when `frontFirst`). The centre reads its file
    // without a word.
    void restartAt(Date at, bool frontFirst = false) {
        const auto problem = restartReadingFileAt(at, frontFirst);
        EXPECT_FALSE(problem) << problem->localizedDescription();
    }

    // The same, answering what the centre said of its file.
    std::optional<foundation::Error> restartReadingFileAt(Date at, bool frontFirst = false) {
        runLoop();
        foundation::UserDefaults::standard().synchronize();
        service().resetForTesting();
        MNDataStore::resetForTesting();
        center().reset();
        foundation::RunLoop::main().reset();
        foundation::NotificationCenter::defaultCenter().removeAllObservers();
        foundation::UserDefaults::standard().reset();
        ui::AlertBox::closeAll();

        foundation::Clock::useVirtual(at);
        foundation::UserDefaults::standard().setFile(folder_.path() / "defaults.json");
        RegisterDefaultSettings();
        auto problem = center().setFile(file);
        // As the application comes to the front: the services start in the same turn.
        if (frontFirst) center().setApplicationActive(true);
        service().start();
        if (frontFirst) runLoop();
        openStore();
        return problem;
    }

    // The window comes to the front: what was missed while closed is shown then.
    void comeToFront() {
        center().setApplicationActive(true);
        runLoop();
    }

    // "body @ when it is delivered next".
    static std::vector<std::string> pendingShown() {
        std::vector<std::string> out;
        for (auto& r : pending()) out.push_back(r.alertBody + " @ " + local(*center().nextDelivery(r.identifier)));
        return out;
    }

    // "body @ the time it was shown for".
    static std::vector<std::string> deliveredShown() {
        std::vector<std::string> out;
        for (auto& d : center().delivered()) out.push_back(d.request.alertBody + " @ " + local(d.fireDate));
        return out;
    }

    // The titles of the alerts on screen, oldest first.
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (ui::AlertBox* box : ui::AlertBox::shown()) titles.push_back(box->title());
        return titles;
    }

    const std::filesystem::path file;
};

} // namespace remindertest
