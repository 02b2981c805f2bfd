#pragma once
#include <memory>
#include <string>
#include <vector>

#include "online/MNServiceTaskHolder.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/TableViewController.h"
#include "community/MNFaq.h"

// The frequently asked questions, fetched from the service in the user's language at every
// opening. From the support menu (`withSupport`) it is titled "Support" and offers the
// feedback mail in its footer; from the settings it is the bare "FAQ" list.
class FaqViewController : public ui::TableViewController, public ui::LinkLabelDelegate {
public:
    explicit FaqViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped, bool withSupport = false)
        : ui::TableViewController(style), withSupport_(withSupport) {}

    bool withSupport() const { return withSupport_; }
    void setWithSupport(bool withSupport) { withSupport_ = withSupport; }
    const std::vector<MNFaq>& faqArray() const { return faqArray_; }
    const std::shared_ptr<MNServiceTask>& fetchFAQTask() const { return fetchFAQTask_.get(); }
    void setFetchFAQTask(std::shared_ptr<MNServiceTask> task) { fetchFAQTask_.set(std::move(task)); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    void fetchFAQs();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;

private:
    void addSupportFooter();

    bool withSupport_ = false;
    MNServiceTaskHolder fetchFAQTask_;
    std::vector<MNFaq> faqArray_;
};
