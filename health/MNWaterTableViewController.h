#pragma once
// The day's water over the day-note editor's note: the amount drunk and a grid of cups, one per
// cup of the daily goal; a tap on a cup sets the amount to the cups up to it (or, on a full cup,
// to the cups before it). The note is changed in memory only.

#include <memory>

#include "health/MNGoalFooter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewController.h"

class MNNote2;

class MNWaterTableViewController : public ui::TableViewController {
public:
    explicit MNWaterTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    ui::Label* footerLabel() const { return footer_.label; }
    ui::ScrollView* cupsContainerView() const { return cupsContainerView_.get(); }
    bool hasSelectedWater() const { return hasSelectedWater_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath) override { return false; }
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override { return std::nullopt; }

    // Sets the amount from a tap on cup `index` (from 0).
    void selectCup(long index);
    void loadGoalVC();

private:
    void setFooter();
    void layoutCups();
    int cupsDrunk() const;
    void cupTouchedDown(ui::Button& cup);
    void cupDraggedOutside(ui::Button& cup);
    void cupTapped(ui::Button& cup);

    MNNote2* note_ = nullptr;
    MNGoalFooter footer_;
    std::shared_ptr<ui::ScrollView> cupsContainerView_;
    bool hasSelectedWater_ = false;
};
