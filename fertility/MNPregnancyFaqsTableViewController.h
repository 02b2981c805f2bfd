#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "fertility/MNCMSArticle.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/ui/TableViewController.h"

// The pregnancy questions and answers ("Resource Center"): the list fetched from the service,
// each article opening its page in the in-app browser. "Home" closes it.
class MNPregnancyFaqsTableViewController : public ui::TableViewController {
public:
    explicit MNPregnancyFaqsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}
    ~MNPregnancyFaqsTableViewController() override { setFetchTask(nullptr); }

    const std::shared_ptr<MNServiceTask>& fetchTask() const { return fetchTask_.get(); }
    void setFetchTask(std::shared_ptr<MNServiceTask> task) { fetchTask_.set(std::move(task)); }
    // None until the first reply.
    const std::optional<std::vector<MNCMSArticle>>& faqArray() const { return faqArray_; }
    void setFaqArray(std::optional<std::vector<MNCMSArticle>> list) { faqArray_ = std::move(list); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void fetchFAQs();
    void cancel();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    MNServiceTaskHolder fetchTask_;
    std::optional<std::vector<MNCMSArticle>> faqArray_;
};
