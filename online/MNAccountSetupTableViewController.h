/*
 * Declares a screen that an opener configures through setters, shows, and then hears from through
 * a weak delegate. The options are plain fields read at different moments: the message and the
 * skip option when the view loads, the log-in form's options when that form is opened, and the
 * rest when the screen finishes or leaves. An opener should therefore set them all before showing
 * the screen. The screen is itself the delegate of both forms it presents, and turns their
 * outcomes into its own reports.
 */
#pragma once
#include <memory>
#include <string>

#include "online/MNBackupSignupViewController.h"
#include "online/MNLoginViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewController.h"

class MNAccountSetupTableViewController;
class MNTextHeaderView;

// What the setup screen reports to its opener; every message is optional.
class MNAccountSetupTableViewControllerDelegate : public virtual ui::Object {
public:
    // The return value is not looked at, unlike that of the declined invitation.
    virtual bool accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) { return false; }
    // Part of the protocol; the screen never sends it.
    virtual bool accountSetupTableViewControllerDidCancel(MNAccountSetupTableViewController&) { return false; }
    // Sent before the screen is popped. Returning true makes the pop to the root unanimated; the
    // default false leaves it animated.
    virtual bool accountSetupTableViewControllerDidDeclineInvitation(MNAccountSetupTableViewController&) { return false; }
};

// Asks for a new online account or a log-in to an existing one, under its opener's message.
class MNAccountSetupTableViewController : public ui::TableViewController,
                                          public MNLoginViewControllerDelegate,
                                          public MNBackupSignupViewControllerDelegate {
public:
    explicit MNAccountSetupTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    // The get-started screen's message.
    static std::string getStartedMessage();

    const std::string& message() const { return message_; }
    // Has to come before the header view is first asked for, which viewDidLoad does.
    void setMessage(const std::string& message) { message_ = message; }
    bool showRestoreEmailOption() const { return showRestoreEmailOption_; }
    void setShowRestoreEmailOption(bool on) { showRestoreEmailOption_ = on; }
    bool hideNavigationBarOnDisappear() const { return hideNavigationBarOnDisappear_; }
    // Takes effect only when the screen has left its navigation stack, not when another screen
    // covers it.
    void setHideNavigationBarOnDisappear(bool on) { hideNavigationBarOnDisappear_ = on; }
    bool hideLoginOption() const { return hideLoginOption_; }
    void setHideLoginOption(bool on) { hideLoginOption_ = on; }
    bool showSkipStepOption() const { return showSkipStepOption_; }
    // Has to be set before the view loads: viewDidLoad creates the button that each later layout
    // pass positions.
    void setShowSkipStepOption(bool on) { showSkipStepOption_ = on; }
    bool showBackupList() const { return showBackupList_; }
    void setShowBackupList(bool on) { showBackupList_ = on; }
    bool disabledAnimationOnFinish() const { return disabledAnimationOnFinish_; }
    // Applies to the pop after a successful log-in only.
    void setDisabledAnimationOnFinish(bool on) { disabledAnimationOnFinish_ = on; }
    MNAccountSetupTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNAccountSetupTableViewControllerDelegate> delegate) { delegate_ = delegate; }

    // Both accessors build their view on the first call and return that same one afterwards.
    std::shared_ptr<MNTextHeaderView> headerView();
    std::shared_ptr<ui::Button> skipStepButton();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    void signup();
    void login();
    void skipStep();

    int numberOfSections(ui::TableView&) override { return 1; }
    // Log In is the last row, so hiding it leaves row 0 as sign-up, and cellForRow and
    // didSelectRow need no shift of their indexes.
    int numberOfRows(ui::TableView&, int) override { return hideLoginOption_ ? 1 : 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    bool backupSignupViewControllerDidFinish(MNBackupSignupViewController&) override;
    bool backupSignupViewControllerDidCancel(MNBackupSignupViewController&) override;
    bool backupSignupViewControllerDidSelectLogin(MNBackupSignupViewController&) override;
    bool loginViewControllerDidLogin(MNLoginViewController&) override;
    bool loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) override;

private:
    void sendDidFinish();

    std::string message_;
    bool showRestoreEmailOption_ = false;
    bool hideNavigationBarOnDisappear_ = false;
    bool hideLoginOption_ = false;
    bool showSkipStepOption_ = false;
    bool showBackupList_ = false;
    bool disabledAnimationOnFinish_ = false;
    // Held weakly, so the opener may go away first; reports are then dropped.
    ui::Weak<MNAccountSetupTableViewControllerDelegate> delegate_;
    std::shared_ptr<MNTextHeaderView> headerView_;
    std::shared_ptr<ui::Button> skipStepButton_;
};
