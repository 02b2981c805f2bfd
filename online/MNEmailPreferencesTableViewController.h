#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "online/MNServiceTaskHolder.h"
#include "platform/ui/TableViewController.h"

// The service's e-mail campaigns with a checkmark at each one the account receives; a tap
// subscribes or unsubscribes.
class MNEmailPreferencesTableViewController : public ui::TableViewController {
public:
    explicit MNEmailPreferencesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}
    ~MNEmailPreferencesTableViewController() override;

    // Whether a list entry is one the screen can show: an object holding an "email_campaign"
    // object.
    static bool isEntry(const nlohmann::json& entry);
    // A subscribe or unsubscribe reply that may replace an entry: such an entry with a text
    // "title".
    static bool isShowableReply(const nlohmann::json& reply);
    // The campaign's id when it is a whole number; requests are made for no other.
    static std::optional<std::int64_t> campaignID(const nlohmann::json& entry);

    const nlohmann::json& emailPreferences() const { return emailPreferences_; }
    std::optional<ui::IndexPath> underProcessedIndexPath() const { return underProcessedIndexPath_; }
    const std::shared_ptr<MNServiceTask>& getEmailPreferencesTask() const { return getEmailPreferencesTask_.get(); }
    const std::shared_ptr<MNServiceTask>& subscribeTask() const { return subscribeTask_.get(); }

    void viewDidLoad() override;
    void getEmailPreferences();
    void cancelAllNetworkRequests();

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(emailPreferences_.size()); }
    std::optional<std::string> titleForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    void finishChange(const std::optional<nlohmann::json>& reply);

    nlohmann::json emailPreferences_ = nlohmann::json::array();
    std::optional<ui::IndexPath> underProcessedIndexPath_;
    MNServiceTaskHolder getEmailPreferencesTask_;
    MNServiceTaskHolder subscribeTask_;
};
