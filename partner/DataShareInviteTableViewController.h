#pragma once
#include <memory>
#include <string>
#include <vector>

#include "online/MNLoginViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/TableViewController.h"

class DataShareInviteTableViewController;

// What the screen reports to the screen that opened it; every message is optional.
class DataShareInviteTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void dataShareInviteTableViewControllerDidRequireLogin(DataShareInviteTableViewController&) {}
};

// The grey footer of the invitation screens: a wrapped link label 20 points from each side,
// the given stretches in bold and the given links drawn blue and underlined, in a view as
// high as the text.
std::shared_ptr<ui::View> DataShareInviteFooterView(const std::string& text, const std::vector<std::string>& bold,
                                                    const std::vector<std::pair<std::string, std::string>>& links,
                                                    ui::Weak<ui::LinkLabelDelegate> delegate, double width,
                                                    double top = 0);

// "Data Share with Partner": the way to invite a partner, and for a partner the way to log in
// with the credentials of an invitation.
class DataShareInviteTableViewController : public ui::TableViewController,
                                           public ui::LinkLabelDelegate,
                                           public ui::AlertViewDelegate,
                                           public MNLoginViewControllerDelegate {
public:
    static constexpr const char* kPartnerLoginURL = "partnerlogin://";

    explicit DataShareInviteTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;

    DataShareInviteTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<DataShareInviteTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Reports to the delegate; without one the screen leaves the stack.
    void sendDataShareInviteTableViewControllerDidRequireLogin();

    static std::string infoText();
    std::shared_ptr<ui::View> footerView();
    void loadDataShareInviteEmailVC();
    void loadPartnerLoginVC();
    void showSignInAlert();

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    bool loginViewControllerDidLogin(MNLoginViewController&) override;
    bool loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) override;

private:
    ui::Weak<DataShareInviteTableViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::AlertView> alert_;
};
