#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/analytics/Analytics.h"
#include "calendar/NotesViewController.h"
#include "calendar/TabbedNotesViewController.h"
#include "calendar/TopTabViewController.h"
#include "model/DateFunctions.h"
#include "model/MNModelChangeDelegate.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/shell/ShellFixture.h"

namespace dayeditortest {

// Hands every note call on to the delegate the application installed, and writes down the
// saves and removals it was told of, by day.
class TellRecorder : public MNModelChangeDelegate {
public:
    explicit TellRecorder(std::shared_ptr<MNModelChangeDelegate> next) : next_(std::move(next)) {}
    using MNModelChangeDelegate::didRemove;
    using MNModelChangeDelegate::didSave;
    using MNModelChangeDelegate::keepWith;
    using MNModelChangeDelegate::willRemove;
    using MNModelChangeDelegate::willSave;

    bool keepWith(const MNNote2& note, Database& db) override { return !next_ || next_->keepWith(note, db); }
    NoteKeeper noteKeeperOffMain() override { return next_ ? next_->noteKeeperOffMain() : nullptr; }
    void willSave(const MNNote2& note) override {
        if (next_) next_->willSave(note);
    }
    void didSave(const MNNote2& note) override {
        told.push_back("save " + std::to_string(note.yyyymmdd()));
        remarkSaved[note.yyyymmdd()] = note.remark().value_or("");
        if (next_) next_->didSave(note);
    }
    void willRemove(const MNNote2& note) override {
        if (next_) next_->willRemove(note);
    }
    void didRemove(const MNNote2& note) override {
        told.push_back("remove " + std::to_string(note.yyyymmdd()));
        if (next_) next_->didRemove(note);
    }
    std::vector<std::string> told;
    // The remark of each day's note as the last save told it.
    std::map<DayKey, std::string> remarkSaved;

private:
    std::shared_ptr<MNModelChangeDelegate> next_;
};

// The application launched, and the day editor opened over the home screen as its openers open
// it; with what the tests read back of the day's rows and the logged events.
class DayEditorTest : public shelltest::ShellTest {
protected:
    ~DayEditorTest() override { ui::Screen::reset(); }

    void launchAt(foundation::Date now) {
        foundation::Clock::setWall(now);
        RegisterDefaultSettings();
        launch();
        advance(1);
        ASSERT_TRUE(home());
    }
    // Opens the editor for a day, over `from` or the home screen's stack, and lets the Notes tab
    // come up.
    TabbedNotesViewController& open(foundation::Date day, ui::NavigationController* from = nullptr) {
        auto editor = std::make_shared<TabbedNotesViewController>();
        editor->setDate(day);
        editorNav_ = std::make_shared<ui::NavigationController>(editor);
        (from ? from : app().mainNavController())->presentViewController(editorNav_, false);
        advance(TopTabViewController::kDefaultSelectionDelay + 0.1);
        driver.settle();
        editor_ = editor;
        return *editor;
    }
    NotesViewController& notes() { return *editor_->notesTab(); }
    bool editorOpen() const { return editorNav_ && editorNav_->presentingViewController() != nullptr; }

    static int noteRows(DayKey key) {
        ResultSet rs = MNNote2::database()->executeQuery("SELECT COUNT(*) AS n FROM ptnotes2 WHERE yyyymmdd=?", {key});
        return rs.next() ? rs.intForColumn("n") : -1;
    }
    static int eventRows(int type, DayKey key) {
        ResultSet rs = Period::database()->executeQuery("SELECT COUNT(*) AS n FROM periods WHERE type=? AND yyyymmdd=?",
                                                        {type, key});
        return rs.next() ? rs.intForColumn("n") : -1;
    }
    // How often the first analytics client was told the event.
    static int logged(const std::string& event) {
        int n = 0;
        for (const std::string& call : analytics::AnalyticsClient::first().calls())
            if (call == "logEvent " + event) ++n;
        return n;
    }

    // The application's delegate, told through a recorder until the test's end.
    std::shared_ptr<TellRecorder> recordTells() {
        if (!installed_) installed_ = MNNote2::delegate();
        auto recorder = std::make_shared<TellRecorder>(*installed_);
        MNNote2::setDelegate(recorder);
        return recorder;
    }
    void TearDown() override {
        if (installed_) MNNote2::setDelegate(*installed_);
        shelltest::ShellTest::TearDown();
    }

    std::shared_ptr<ui::NavigationController> editorNav_;
    std::shared_ptr<TabbedNotesViewController> editor_;

private:
    std::optional<std::shared_ptr<MNModelChangeDelegate>> installed_;
};

} // namespace dayeditortest
