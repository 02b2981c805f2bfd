#pragma once
// "Change/Compare Charts": every cycle, newest first, to chart one or compare two. The choice
// is handed back whenever the screen goes away; there is no save button.

#include <vector>

#include "model/Period.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/TableViewController.h"

class TTCChartCycleSelectTableViewController;

class TTCChartCycleSelectTableViewControllerDelegate : public virtual ui::Object {
public:
    // The choice, newest first.
    virtual void ttcChartCycleSelectTableViewController(TTCChartCycleSelectTableViewController& screen,
                                                         const std::vector<Period>& didUpdateCycles) {}
};

class TTCChartCycleSelectTableViewController : public ui::TableViewController {
public:
    explicit TTCChartCycleSelectTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    // Oldest first, as the chart holds them.
    const std::vector<Period>& cycles() const { return cycles_; }
    void setCycles(std::vector<Period> cycles) { cycles_ = std::move(cycles); }
    const std::vector<Period>& initialSelectedCycles() const { return initialSelectedCycles_; }
    // Also starts the current choice from it.
    void setInitialSelectedCycles(std::vector<Period> cycles);
    // Newest first.
    const std::vector<Period>& selectedCycles() const { return selectedCycles_; }
    void setDelegate(ui::Weak<TTCChartCycleSelectTableViewControllerDelegate> delegate) { delegate_ = delegate; }

    // Cycles are the same when their day keys are.
    bool isCycleCurrentlySelected(const Period& cycle) const;
    void addCycleToSelection(const Period& cycle);
    void removeCycleFromSelection(const Period& cycle);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(cycles_.size()); }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    const Period* cycleForRow(int row) const;

    std::vector<Period> cycles_;
    std::vector<Period> initialSelectedCycles_;
    std::vector<Period> selectedCycles_;
    foundation::DateFormatter dateFormatter_{"MMMM d, yyyy"};
    ui::Weak<TTCChartCycleSelectTableViewControllerDelegate> delegate_;
};
