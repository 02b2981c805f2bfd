/*
 * Declares a one-field form for a new password and the delegate that hears whether it was finished
 * or left. The controller supplies its own table rows and answers for its text field. It owns the
 * field, the button, the cover and the running request, while the delegate is held weakly and may
 * be gone.
 */
#pragma once
#include <memory>

#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/Error.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

class MNNewPasswordTableViewController;

// What the password screen reports; every message is optional.
class MNNewPasswordTableViewControllerDelegate : public virtual ui::Object {
public:
    // The screen does not close itself when a delegate is set, so an override has to move on from
    // it.
    virtual void newPasswordTableViewControllerDidFinish(MNNewPasswordTableViewController&) {}
    // Sent when the screen has left the stack, after its request was dropped, and not once a
    // change has succeeded.
    virtual void newPasswordTableViewControllerDidCancel(MNNewPasswordTableViewController&) {}
};

// An invited partner replaces the password of her invitation e-mail here.
class MNNewPasswordTableViewController : public ui::TableViewController, public ui::TextFieldDelegate {
public:
    static constexpr int kPasswordTag = 300;
    static constexpr double kEnableDelay = 0.3;
    // Counted in characters, not bytes, so four accented letters are enough.
    static constexpr std::size_t kMinimumLength = 4;

    explicit MNNewPasswordTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~MNNewPasswordTableViewController() override;

    MNNewPasswordTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNNewPasswordTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    ui::TextField* passwordTextField() const { return passwordTextField_.get(); }
    const std::shared_ptr<MNServiceTask>& changePasswordTask() const { return changePasswordTask_.get(); }
    void setChangePasswordTask(std::shared_ptr<MNServiceTask> task) { changePasswordTask_.set(std::move(task)); }
    ui::BarButtonItem* doneItem() const { return doneItem_.get(); }
    bool isDone() const { return isDone_; }
    // Makes the cover on the first call; progressView_ is null until then.
    ui::View& progressView();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void changePassword();
    void enableDisableRightBarItem();
    // Also called by the destructor and on every disappearance; with nothing running it just moves
    // run_ on.
    void cancelAllNetworkRequests();

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;

private:
    void finished();
    void failed(const foundation::Error& error);
    void removeProgressView();

    ui::Weak<MNNewPasswordTableViewControllerDelegate> delegate_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
    std::shared_ptr<ui::View> progressView_;
    MNServiceTaskHolder changePasswordTask_;
    // Tells a finished change from an abandoned one when the screen disappears.
    bool isDone_ = false;
    // Goes up with each request started and each cancel; an answer that carries another number is
    // ignored.
    std::uint64_t run_ = 0;
};
