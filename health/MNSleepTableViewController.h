#pragma once
// The day's sleep over the day-note editor's note: the total, every entry sorted by start (typed
// or imported), the row to add a night by hand, the import sources and the sleep goal. Adding and
// changing only change the note in memory; deleting an entry writes it at once through the save
// handler the editor gives.

#include <functional>
#include <memory>
#include <vector>

#include "health/MNGoalFooter.h"
#include "model/MNSleepNote.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewController.h"

class MNNote2;

class MNSleepTableViewController : public ui::TableViewController {
public:
    explicit MNSleepTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    // Writes the note at once (the day-note editor's own save); without one the note saves itself.
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }
    const std::vector<MNSleepNote>& sortedSleeps() const { return sortedSleeps_; }
    ui::View* footerView() const { return footer_.view.get(); }
    ui::Label* footerLabel() const { return footer_.label; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override { return section == 0 ? 20 : 10; }
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // Opens the editor over the entry at `index` of the note's stored list (-1 for a new entry).
    void loadInputVC(long index);
    void loadGoalVC();

private:
    void rebuildSortedSleeps();
    void setFooter();
    // The stored index of the sorted entry at `row`, found by identity; none when it is gone.
    std::optional<std::size_t> storedIndexOfSortedRow(std::size_t row) const;

    MNNote2* note_ = nullptr;
    std::function<bool()> saveNoteHandler_;
    std::vector<MNSleepNote> sortedSleeps_;
    MNGoalFooter footer_;
    foundation::ObserverToken changedObserver_;
};
