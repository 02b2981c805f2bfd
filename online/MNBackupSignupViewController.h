/*
 * Declares the sign-up form as a table screen that also takes the callbacks of its text fields, of
 * a link label and of the confirmation screen. Input comes in through the field callbacks, the
 * request is held in a task holder while it runs, and the outcome goes to signupFinished() or
 * signupFailed(). The owner hears of it through a weakly held delegate whose bool answers tell
 * whether it took care of closing the form. Edits are counted so that a burst of typing leads to a
 * single delayed check of the Next button.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNServiceTaskHolder.h"
#include "online/OnlineBackupConfirmationViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

// Needed here because the delegate's messages take the controller by reference before its class is
// defined.
class MNBackupSignupViewController;
namespace ui {
// A forward declaration is enough, since the form only holds the indicator through a shared_ptr.
class ActivityIndicator;
}

// Every message is optional.
class MNBackupSignupViewControllerDelegate : public virtual ui::Object {
public:
    // Answer false when not handled: the form then closes itself.
    virtual bool backupSignupViewControllerDidFinish(MNBackupSignupViewController&) { return false; }
    virtual bool backupSignupViewControllerDidCancel(MNBackupSignupViewController&) { return false; }
    virtual bool backupSignupViewControllerDidSelectLogin(MNBackupSignupViewController&) { return false; }
};

// The alert a failed sign-up shows, from the error's field messages ("email", "password", ...).
struct SignupErrorAlert {
    std::string title;
    std::string message;
};
// Depends on nothing but its two arguments, so the alert's text can be worked out without a form
// on screen.
SignupErrorAlert SignupErrorAlertFor(const nlohmann::json& fieldErrors, const std::string& serverProblem);
// Characters as the platform counts them: UTF-16 units.
std::size_t UTF16Length(const std::string& text);

// Creates an online account: an address, a password and its confirmation.
class MNBackupSignupViewController : public ui::TableViewController,
                                     public ui::TextFieldDelegate,
                                     public ui::LinkLabelDelegate,
                                     public OnlineBackupConfirmationViewControllerDelegate {
public:
    // The three tags must stay distinct: a text field callback receives just the field, and the
    // tag tells which one it is.
    static constexpr int kEmailTag = 100;
    static constexpr int kPasswordTag = 300;
    static constexpr int kPasswordConfirmTag = 301;
    // In seconds. Changes at 0.0 s and 0.3 s schedule checks for 0.4 s and 0.7 s; the first finds
    // that changeCount_ has moved on and does nothing, so Next is updated at 0.7 s.
    static constexpr double kNextDelay = 0.4;
    static constexpr const char* kSampleEmail = "name@example.com";

    explicit MNBackupSignupViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~MNBackupSignupViewController() override;

    MNBackupSignupViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNBackupSignupViewControllerDelegate> delegate) { delegate_ = delegate; }
    const std::shared_ptr<MNServiceTask>& signupTask() const { return signupTask_.get(); }
    void setSignupTask(std::shared_ptr<MNServiceTask> task) { signupTask_.set(std::move(task)); }

    // This and the next three accessors lend a raw pointer that the form keeps owning; it is null
    // until the view has been made.
    ui::TextField* emailTextField() const { return emailTextField_.get(); }
    ui::TextField* passwordTextField() const { return passwordTextField_.get(); }
    ui::TextField* passwordConfirmTextField() const { return passwordConfirmTextField_.get(); }
    ui::View* progressView() const { return progressView_.get(); }
    // Returns a reference, so unlike the field accessors it leaves callers no null case to test.
    ui::LinkLabel& infoLabel();
    std::shared_ptr<ui::View> footerView();

    void next();
    void cancel();
    void signup();
    // Static, so what it returns cannot depend on the text typed into a particular form.
    static nlohmann::json otherUserInfo();
    void loadConfirmationVC();
    void enableDisableRightBarItem();
    void cancelAllNetworkRequests();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    // The range and replacement describe an edit still to be made, so the field's own text is one
    // step behind during this call.
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;
    bool onlineBackupConfirmationViewControllerDidFinish(OnlineBackupConfirmationViewController&) override;

private:
    std::shared_ptr<ui::TextField> makeField(int tag);
    void signupFinished();
    void signupFailed(const nlohmann::json& fieldErrors);
    void closeSelf();

    // Weak, so the form neither keeps its owner alive nor forms an ownership cycle with it.
    ui::Weak<MNBackupSignupViewControllerDelegate> delegate_;
    std::shared_ptr<ui::TextField> emailTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::TextField> passwordConfirmTextField_;
    std::shared_ptr<ui::View> progressView_;
    std::shared_ptr<ui::ActivityIndicator> spinner_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::LinkLabel> infoLabel_;
    std::shared_ptr<ui::BarButtonItem> nextItem_;
    MNServiceTaskHolder signupTask_;
    foundation::ObserverToken backgroundObserver_;
    // Only the check scheduled by the latest change runs: Next follows the fields 0.4 s after
    // typing stops.
    std::uint64_t changeCount_ = 0;
    std::uint64_t run_ = 0;
};
