#pragma once
// The notes list of the calendar's second mode: one section per note of the month with the
// day's summary. A tap offers to edit, move, delete or mail the note. The action acts on the
// note of the day that was tapped, read again when it runs, so a list rebuilt meanwhile or a
// note removed by another writer never makes it act on another day's note.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"

class NotesTableDataManager : public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::ActionSheetDelegate,
                              public ui::AlertViewDelegate {
public:
    NotesTableDataManager();

    std::vector<MNNote2> notesArray;
    std::vector<std::string> tableTitles;
    std::vector<std::string> tableContents;
    ui::Weak<ui::NavigationController> calNavController;
    ui::Weak<ui::TableView> tbView;
    ui::Weak<ui::View> notesView;
    ui::Weak<ui::View> dateView;
    ui::Weak<ui::DatePicker> dateTodayPicker;
    int selectedNoteIndex = 0;
    bool hasDeleted = false;
    // Set once a note is moved to another day and never cleared: the grid redraws on return.
    bool hasMoved = false;

    // The day of the note the actions work on, taken when the note is tapped.
    std::optional<DayKey> selectedNoteKey() const { return selectedKey_; }

    void prepareData();

    // The four actions.
    void loadNotes(int index);
    void showDatePanel();
    // False when nothing moved (an occupied day, the note gone, or a failed write).
    bool changeDateForNote();
    bool deleteNote();
    void emailNote();
    // The mailed HTML of a note.
    static std::string emailBodyForNote(const MNNote2& note);
    // The screen hid the date panel: the list takes touches again.
    void datePanelDidHide();

    int numberOfSections(ui::TableView&) override { return static_cast<int>(tableTitles.size()); }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    bool canEditRow(ui::TableView&, ui::IndexPath) override { return false; }
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

private:
    // The stored note of the selected day, if it is still there.
    std::optional<MNNote2> selectedNote() const;
    void setListTakesTouches(bool on);

    std::optional<DayKey> selectedKey_;
    std::shared_ptr<ui::ActionSheet> optionSheet_;
    std::shared_ptr<ui::AlertView> deleteAlert_;
    std::shared_ptr<ui::ViewController> composer_;
};
