#pragma once
#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class OnlineBackupConfirmationViewController;

class OnlineBackupConfirmationViewControllerDelegate : public virtual ui::Object {
public:
    // Answers whether it took over; the default leaves the screen to dismiss itself.
    virtual bool onlineBackupConfirmationViewControllerDidFinish(OnlineBackupConfirmationViewController&) {
        return false;
    }
};

// "Almost There!": tells a newly signed-up person that an activation link went to the address
// they signed up with. There is no way back to the form, only "Done".
class OnlineBackupConfirmationViewController : public ui::ViewController {
public:
    OnlineBackupConfirmationViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<OnlineBackupConfirmationViewControllerDelegate> d) { delegate_ = d; }
    ui::Label* confirmationMessageLabel() const { return confirmationMessageLabel_.get(); }
    ui::View* contentSubview() const { return contentSubview_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void done();

private:
    ui::Weak<OnlineBackupConfirmationViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::Label> confirmationMessageLabel_;
};
