// An import pass while the day-note editor holds the same day: the editor's Save and the
// imported temperature both stay.

#include <gtest/gtest.h>

#include "calendar/NotesViewController.h"
#include "calendar/TabbedNotesViewController.h"
#include "calendar/TopTabHeaderView.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/ui/Screen.h"
#include "tests/shell/ShellFixture.h"

namespace {

using healthstore::HealthStore;
using testsupport::LocalDate;

// Sets a health import against an open day-note editor, both working on 2 April 2018, and checks
// that neither write erases the other. The test launches the application, types a remark into the
// editor without saving it, and then runs a forced import of one temperature sample for that day.
// Save is tapped only after the imported note is in the database, so the editor has to write over
// a row that changed while it was open. The order of these steps is the whole point: a Save before
// the import would pass without any overlap.
struct ImportService : MNHealthKitIntegrationService {};

class HealthImportEditorTest : public shelltest::ShellTest {
protected:
    HealthImportEditorTest() { HealthStore::reset(); }
    ~HealthImportEditorTest() override {
        HealthStore::reset();
        ui::Screen::reset();
    }
};

TEST_F(HealthImportEditorTest, AnImportWhileTheEditorIsOpenLosesNothing) {
    foundation::Clock::setWall(LocalDate(2018, 4, 2, 9));
    RegisterDefaultSettings();
    launch();
    advance(1);
    ASSERT_TRUE(home());

    auto editor = std::make_shared<TabbedNotesViewController>();
    editor->setDate(LocalDate(2018, 4, 2));
    auto nav = std::make_shared<ui::NavigationController>(editor);
    app().mainNavController()->presentViewController(nav, false);
    // The clock is moved just past the tab controller's selection delay, so that the delayed
    // selection is over before the first row is tapped.
    advance(TopTabViewController::kDefaultSelectionDelay + 0.1);
    driver.settle();
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(driver.type("Cramps"));
    ASSERT_TRUE(driver.tap("Done"));

    ImportService service;
    service.setEnabledIntegration(true);
    HealthStore::shared().addSamples({healthstore::Sample::quantitySample(
        healthstore::SampleType::basalBodyTemperature, {36.55, healthstore::Unit::degreeCelsius},
        LocalDate(2018, 4, 2, 7, 10), LocalDate(2018, 4, 2, 7, 10))});
    service.readDataFromHealthKitForced(true);
    runLoop();
    ASSERT_TRUE(MNNote2::noteOnMonth(4, 2, 2018));

    ASSERT_TRUE(driver.tap("Save"));
    driver.settle();
    auto note = MNNote2::noteOnMonth(4, 2, 2018);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->remark().value_or(""), "Cramps");
    EXPECT_NEAR(note->temperature(), 36.55, 1e-4);
    // The table is read directly because noteOnMonth returns a single note: a Save that inserted
    // its own row beside the imported one would show only here, as a count of 2.
    ResultSet rs = MNNote2::database()->executeQuery("SELECT COUNT(*) AS n FROM ptnotes2 WHERE yyyymmdd=20180402");
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.intForColumn("n"), 1);
}

} // namespace
