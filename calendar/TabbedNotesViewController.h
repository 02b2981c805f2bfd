#pragma once
// The day-note editor: four tabs over one day's note and its "Ovulated Today" flag. Save and
// every dismissal but Cancel write the edits; Cancel drops them. A write takes onto the day's
// note as stored at that moment only what the user changed, so what the watch, a health import
// or a restore stored meanwhile stays. Going to the background (or being ended) writes the edits
// and leaves the editor open; a later Cancel then puts the day back as it was opened.

#include <memory>
#include <string>

#include "calendar/TopTabViewController.h"
#include "model/MNNote2.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "views/DayNoteTab.h"

class NotesViewController;
class SymptomsViewController;
class MoodsViewController;
class MNLifestyleViewController;

class TabbedNotesViewController : public TopTabViewController {
public:
    explicit TabbedNotesViewController(std::string interfaceFile = "TopTabViewController");

    const std::string& interfaceFile() const { return interfaceFile_; }
    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date) { date_ = date; }

    // The edited note and the shared flag.
    MNNote2& note() { return note_; }
    const std::shared_ptr<OvulatedTodayFlag>& isOvulationToday() const { return isOvulationToday_; }
    NotesViewController* notesTab() const { return notes_.get(); }
    SymptomsViewController* symptomsTab() const { return symptoms_.get(); }
    MoodsViewController* moodsTab() const { return moods_.get(); }
    MNLifestyleViewController* lifestyleTab() const { return lifestyle_.get(); }
    bool isCancelling() const { return isCancelling_; }
    bool hasSaved() const { return hasSaved_; }

    void save();
    void cancel();
    // The writes of Save: logs "add_note_saved", then writes the edits. False when a write failed.
    bool _save();
    // Writes the edits and the flag and makes them the loaded state; false when a write failed.
    [[nodiscard]] bool writeEdits();
    // Writes the edits and makes them the state a Cancel returns to (a save that stays).
    [[nodiscard]] bool commitEdits();
    // Writes the note alone (not the flag) as a save that stays; tells the user when it failed.
    [[nodiscard]] bool commitNote();
    void updateChildrenControllersData();
    void updateChildrenControllersUI();
    void ttcStatusChanged();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showSaveFailedAlert();
    void writeInBackground();
    [[nodiscard]] bool writeOvulation(bool wanted);

    std::string interfaceFile_;
    foundation::Date date_;
    int year_ = 0, month_ = 0, day_ = 0;
    MNNote2 note_;
    // The note as last written or loaded, and as it was when the editor opened (or at the last
    // committed save): what a write compares with, and what Cancel returns to.
    MNNote2 loaded_;
    MNNote2 opening_;
    std::shared_ptr<OvulatedTodayFlag> isOvulationToday_ = std::make_shared<OvulatedTodayFlag>();
    bool ovulationWritten_ = false;
    bool ovulationAtOpening_ = false;
    bool isCancelling_ = false;
    bool hasSaved_ = false;
    std::shared_ptr<NotesViewController> notes_;
    std::shared_ptr<SymptomsViewController> symptoms_;
    std::shared_ptr<MoodsViewController> moods_;
    std::shared_ptr<MNLifestyleViewController> lifestyle_;
    foundation::ObserverToken ttcObserver_, backgroundObserver_, terminateObserver_;
};
