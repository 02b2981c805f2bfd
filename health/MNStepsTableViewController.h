#pragma once
// The day's steps over the day-note editor's note: the totals, every imported entry with its
// source, the import sources and the steps goal. Steps are only imported, so nothing is edited
// here.

#include <memory>

#include "health/MNGoalFooter.h"
#include "platform/ui/TableViewController.h"

class MNNote2;

class MNStepsTableViewController : public ui::TableViewController {
public:
    explicit MNStepsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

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

    void loadGoalVC();

private:
    std::size_t entryCount() const;
    void setFooter();

    MNNote2* note_ = nullptr;
    MNGoalFooter footer_;
};
