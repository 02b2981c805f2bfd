#pragma once
// Adds a night of sleep to the day note by hand, changes the start and end of a hand entry, or
// deletes one. Adding and changing only change the note in memory; deleting writes the note at
// once. Presented full screen in its own navigation controller; Done and a confirmed delete
// announce the change once the dismissal has finished, Cancel announces nothing.
//
// The limits of both pickers are set once, when the view loads: an entry belongs to the day on
// which it ends, starts no earlier than noon of the day before and never lies in the future.

#include <functional>
#include <memory>

#include "platform/foundation/Date.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableViewController.h"

class MNNote2;

class MNInputSleepTableViewController : public ui::TableViewController, public ui::AlertViewDelegate {
public:
    // What a row of the date section shows.
    enum class RowKind { Summary = 0, Start = 1, StartPicker = 2, End = 3, EndPicker = 4 };
    // A start or end row: hidden, shown with its picker closed, shown with its picker open.
    static constexpr unsigned kHidden = 0, kShown = 1, kPickerOpen = 2;
    // How long the arrow turns, and how long after a picker opens or closes the row colours follow.
    static constexpr double kArrowTurnDuration = 0.25;
    static constexpr double kRowColourDelay = 0.25;

    explicit MNInputSleepTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    long sleepNoteIndex() const { return sleepNoteIndex_; }
    void setSleepNoteIndex(long index) { sleepNoteIndex_ = index; }
    foundation::OptionalDate lastSleepEndDate() const { return lastSleepEndDate_; }
    void setLastSleepEndDate(foundation::OptionalDate date) { lastSleepEndDate_ = date; }
    // Writes the note at once on a delete; without one the note saves itself.
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }

    bool newSleepNoteEntry() const { return newSleepNoteEntry_; }
    bool editingSleepDate() const { return editingSleepDate_; }
    unsigned startDateState() const { return startDateState_; }
    unsigned endDateState() const { return endDateState_; }
    ui::DatePicker* startDatePicker() const { return startDatePicker_.get(); }
    ui::DatePicker* endDatePicker() const { return endDatePicker_.get(); }
    foundation::Date startDate() const { return startDate_; }
    foundation::Date endDate() const { return endDate_; }
    bool invalidDateRange() const { return invalidDateRange_; }
    bool pointingDown() const { return pointingDown_; }
    ui::ImageView* summaryArrow() const { return arrow_.get(); }
    ui::Label* summaryDurationLabel() const { return durationLabel_.get(); }

    RowKind kindOfRow(int row) const { return static_cast<RowKind>(newSleepNoteEntry_ ? row + 1 : row); }

    void viewDidLoad() override;
    int numberOfSections(ui::TableView&) override { return newSleepNoteEntry_ ? 1 : 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    void startDatePickerChanged();
    void endDatePickerChanged();
    void done();
    void cancel();
    void deleteSleep();

private:
    void setUpDates();
    void validate();
    void toggleEditing();
    // Opens or closes one picker (closing the other when both would be open).
    void togglePicker(bool start);
    void reloadKinds(std::initializer_list<RowKind> kinds);
    std::optional<int> rowOfKind(RowKind kind) const;
    std::shared_ptr<ui::TableViewCell> summaryCell();
    std::shared_ptr<ui::TableViewCell> pickerCell(bool start);
    void dismissAndAnnounce();

    MNNote2* note_ = nullptr;
    long sleepNoteIndex_ = -1;
    foundation::OptionalDate lastSleepEndDate_;
    std::function<bool()> saveNoteHandler_;
    bool newSleepNoteEntry_ = false;
    bool editingSleepDate_ = false;
    unsigned startDateState_ = kHidden;
    unsigned endDateState_ = kHidden;
    std::shared_ptr<ui::DatePicker> startDatePicker_, endDatePicker_;
    foundation::Date startDate_, endDate_;
    bool invalidDateRange_ = false;
    bool pointingDown_ = false;
    std::shared_ptr<ui::TableViewCell> summaryCell_, startPickerCell_, endPickerCell_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::ImageView> arrow_;
};
