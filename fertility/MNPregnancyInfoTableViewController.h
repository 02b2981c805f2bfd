#pragma once
// One recorded pregnancy: leads to the pregnancy mode screen (the running pregnancy) or the
// delivery form (an ended one), and deletes the pregnancy.

#include "model/Period.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"

class MNPregnancyInfoTableViewController : public ui::TableViewController, public ui::AlertViewDelegate {
public:
    static constexpr long kDeleteAlertTag = 500;

    explicit MNPregnancyInfoTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const Period& pregnancy() const { return pregnancy_; }
    void setPregnancy(const Period& pregnancy) { pregnancy_ = pregnancy; }
    // Whether the pregnancy ended in a miscarriage (its day note says so); read when the view loads.
    bool isMiscarriage() const { return isMiscarriage_; }

    void loadPregnancyModeVC();
    void loadPregnancyDeliveryVC();
    void showDeletePeriodAlert();

    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    // A miscarriage has no delivery to show; the offset turns row 0 into "Delete Pregnancy".
    int rowOffset() const { return isMiscarriage_ ? 1 : 0; }

    Period pregnancy_;
    bool isMiscarriage_ = false;
};
