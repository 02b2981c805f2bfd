#pragma once
// The day's nutrition over the day-note editor's note: the calories consumed, every entry, the
// row to add calories by hand, the import sources and the calorie goal. The note is changed in
// memory only; the editor decides whether it is stored.

#include <memory>

#include "health/MNGoalFooter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewController.h"

class MNNote2;

class MNNutritionTableViewController : public ui::TableViewController {
public:
    explicit MNNutritionTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    ui::Label* footerLabel() const { return footer_.label; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override { return section == 0 ? 20 : 10; }
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // Opens the calorie editor over the entry at `index` (-1 for a new entry).
    void loadInputVC(float calories, long index);
    void loadGoalVC();

private:
    std::size_t entryCount() const;
    void setFooter();

    MNNote2* note_ = nullptr;
    MNGoalFooter footer_;
    foundation::ObserverToken changedObserver_;
};
