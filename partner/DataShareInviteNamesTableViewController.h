/*
 * Declares the table screen for the two names in an invitation. It receives the address in its
 * invite info, acts as delegate for both text fields and for the footer link, and hands the
 * completed info to the data types screen.
 */
#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/LinkLabel.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

// Second step: the two optional names that personalise the invitation, and its preview.
class DataShareInviteNamesTableViewController : public ui::TableViewController,
                                                public ui::LinkLabelDelegate,
                                                public ui::TextFieldDelegate {
public:
    // Must begin with "viewemail:", the prefix didSelectLinkWithURL() looks for; otherwise a tap
    // on the link does nothing.
    static constexpr const char* kViewEmailURL = "viewemail://";

    explicit DataShareInviteNamesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const nlohmann::json& inviteInfo() const { return inviteInfo_; }
    // To be called before next() or the preview, as both read the address from here. Without it
    // the preview shows an empty address.
    void setInviteInfo(nlohmann::json info) { inviteInfo_ = std::move(info); }
    // Null until viewDidLoad() has run, like the partner's field. emailPreviewText() allows for
    // that, while loadDataShareInviteDataVC() needs both fields.
    ui::TextField* yourNameTextField() const { return yourNameTextField_.get(); }
    ui::TextField* partnerNameTextField() const { return partnerNameTextField_.get(); }

    void viewDidLoad() override;
    // Made once and kept; the table's height and view both come from this one object.
    std::shared_ptr<ui::View> footerView();
    void next();
    void loadDataShareInviteDataVC();
    void loadViewEmailVC();
    // The invitation template with its placeholders filled; "" without the template.
    std::string emailPreviewText() const;

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;
    bool shouldReturn(ui::TextField& field) override;

private:
    // Holds what the address screen passed on; the names are not written back into it.
    nlohmann::json inviteInfo_ = nlohmann::json::object();
    std::shared_ptr<ui::TextField> yourNameTextField_;
    std::shared_ptr<ui::TextField> partnerNameTextField_;
    std::shared_ptr<ui::View> footerView_;
};
