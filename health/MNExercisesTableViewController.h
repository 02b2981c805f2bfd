#pragma once
// The day's exercise over the day-note editor's note: the calories burned (or the row that
// activates the calorie counter while no body weight is known), every entry, the row to add one
// and the import sources. Entries change in memory only; the editor decides whether they are
// stored. Only the activation screen writes, through the save it is handed.

#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewController.h"

class MNNote2;
class MNExerciseNote;

class MNExercisesTableViewController : public ui::TableViewController {
public:
    explicit MNExercisesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    // How the activation screen writes the note; the note's own save when none is given.
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }
    const std::function<bool()>& saveNoteHandler() const { return saveNoteHandler_; }
    float latestWeight() const { return latestWeight_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void loadInputExerciseVC();
    void loadExerciseDetailsVCForExerciseNote(const MNExerciseNote& entry, long index);
    void loadActivateCalorieCalculatorVC();
    void loadExerciseOtherSourcesVC();
    void exerciseNoteChanged();

private:
    std::size_t entryCount() const;
    std::shared_ptr<ui::TableViewCell> entryCell(ui::TableView& table, const MNExerciseNote& entry);

    MNNote2* note_ = nullptr; // the day-note editor's note
    float latestWeight_ = 0;
    std::function<bool()> saveNoteHandler_;
    foundation::ObserverToken changedObserver_;
};
