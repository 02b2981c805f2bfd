/*
 * Declares the table screen that keeps the fetched guides together with the request that brings
 * them. The table overrides read the guides, which arrive some time after fetchGuides is called,
 * so an empty list is a normal state.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fertility/TTCGuide.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/ui/TableViewController.h"

// The essential TTC guide: the course's articles fetched from the service, each opening its
// page in the in-app browser.
class TTCEssentialGuideTableViewController : public ui::TableViewController {
public:
    explicit TTCEssentialGuideTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const std::vector<TTCGuide>& guidesArray() const { return guidesArray_; }
    const std::shared_ptr<MNServiceTask>& fetchTask() const { return fetchTask_.get(); }
    // A null task empties the holder, which is how the screen gives up its request when it leaves
    // the stack.
    void setFetchTask(std::shared_ptr<MNServiceTask> task) { fetchTask_.set(std::move(task)); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    void fetchGuides();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    MNServiceTaskHolder fetchTask_;
    // Kept in the order of the answer; a row's number is its index here.
    std::vector<TTCGuide> guidesArray_;
};
