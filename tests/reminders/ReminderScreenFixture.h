#pragma once
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "model/MNDataStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/reminders/ReminderFixture.h"

namespace remindertest {

// The reminder screens in Berlin on Sunday 2019-03-03 09:00, on a ready store.
class ReminderScreenTest : public ReminderTest {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual(LocalDate(2019, 3, 3, 9, 0));
        openStore();
    }

    // Period starts on 1 February and 1 March: the next one is predicted for 29 March.
    void addTwoStarts() {
        addStart(2019, 2, 1);
        addStart(2019, 3, 1);
        store().updateData();
        runLoop();
    }

    void show(std::shared_ptr<ui::ViewController> root) {
        nav_ = std::make_shared<ui::NavigationController>(std::move(root));
        // As the settings list leaves it for the screens it opens.
        nav_->navigationBar().setTranslucent(false);
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        driver.settle();
    }

    // Further writes of reminder records fail from here on; reads still work.
    void makeRecordsReadOnly() {
        DatabaseHandle readOnly = Database::open(store().currentDBPath(), Database::OpenMode::ReadOnly);
        ASSERT_TRUE(readOnly);
        MNNotification::useDatabase(readOnly);
    }

    // Charges the budget with `count` beyond what is stored, as older migrated alerts can.
    static void chargeWithoutCheck(int count) {
        ASSERT_TRUE(MNNotification::database()->executeUpdate(
            "INSERT INTO notifications (type, key, name, enabled, count, start_day, yyyymmdd, hhmmss) "
            "VALUES (1, 'EveryXDays', 'migrated', 1, " + std::to_string(count) + ", 3, 20190301, 80000)"));
    }

    // Every column of every reminder record, for before-and-after comparisons.
    static std::string recordRows() {
        std::string rows;
        auto rs = MNNotification::database()->executeQuery("SELECT * FROM notifications ORDER BY rowid");
        while (rs.next()) {
            for (int c = 0; c < rs.columnCount(); ++c) rows += rs.stringForColumnIndex(c) + "|";
            rows += "\n";
        }
        return rows;
    }
    static std::string pendingList() {
        std::string list;
        for (auto& r : pending()) list += local(r.fireDate) + " " + r.alertBody + " " + r.userInfo.dump() + "\n";
        return list;
    }

    bool shows(const std::string& line) const { return driver.dump().find(line) != std::string::npos; }
    std::string alertMessage() const { return driver.alert() ? driver.alert()->message() : "(no alert)"; }
    long alertTag() const { return driver.alert() ? driver.alert()->tag() : -1; }

    // Keeps the picture in MENOLIA_SNAPSHOT_DIR when set; returns it at scale 1.
    std::shared_ptr<const gfx::Image> keepScreen(const std::string& name) {
        driver.settle();
        const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
        const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(driver.snapshot(folder / (name + ".png")));
        return gfx::renderScreen(1);
    }

    testsupport::ScopedTimeZone berlin_{"Europe/Berlin"};
    ui::Driver driver;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

} // namespace remindertest
