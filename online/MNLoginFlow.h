#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "online/BackupDescriptionViewController.h"
#include "online/MNPartnerLoginFlow.h"
#include "online/MNServiceTaskHolder.h"
#include "online/RestoreViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

class MNLoadingView;
class MNLoginFlow;
namespace ui {
class NavigationController;
class TextView;
}

// Read by the account and backup screen: after a log-in it lists the online backups once.
inline constexpr const char* shouldShowBackupListKey = "shouldShowBackupList";

// How a log-in ended; every message is optional.
class MNLoginFlowDelegate : public virtual ui::Object {
public:
    virtual void loginFlowDidFinish(MNLoginFlow&) {}
    virtual void loginFlowDidFail(MNLoginFlow&) {}
    virtual void loginFlowDidDeclineInvitation(MNLoginFlow&) {}
    virtual void loginFlowDidCancelDeclineInvitation(MNLoginFlow&) {}
    virtual void loginFlowDidCancel(MNLoginFlow&) {}
};

// Where an unregistered address is sent for ways to get old data back.
class LoginHelpViewController : public ui::ViewController {
public:
    static std::string helpText();
    void loadView() override;
    void viewDidLoad() override;
    ui::TextView* textView() const { return textView_.get(); }

private:
    std::shared_ptr<ui::TextView> textView_;
};

// Runs one account log-in for a screen that collected the address and password: the alert of
// each failure, the partner steps of a companion account, and for a standard account the
// backup schedule and, on an empty device, the offer of the online backups.
class MNLoginFlow : public virtual ui::Object,
                    public MNPartnerLoginFlowDelegate,
                    public RestoreViewControllerDelegate,
                    public BackupDescriptionViewControllerDelegate,
                    public ui::AlertViewDelegate {
public:
    static constexpr int kUnregisteredEmailAlertTag = 300;
    static constexpr int kBackupListAlertTag = 301;

    MNLoginFlow() = default;
    ~MNLoginFlow() override;

    ui::NavigationController* navigationController() const { return navigationController_.get(); }
    void setNavigationController(ui::Weak<ui::NavigationController> nav) { navigationController_ = nav; }
    MNLoginFlowDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNLoginFlowDelegate> delegate) { delegate_ = delegate; }
    bool showBackupList() const { return showBackupList_; }
    void setShowBackupList(bool show) { showBackupList_ = show; }
    bool showBackupSchedule() const { return showBackupSchedule_; }
    void setShowBackupSchedule(bool show) { showBackupSchedule_ = show; }

    const std::shared_ptr<MNServiceTask>& loginTask() const { return loginTask_.get(); }
    void setLoginTask(std::shared_ptr<MNServiceTask> task) { loginTask_.set(std::move(task)); }
    const std::shared_ptr<MNServiceTask>& getBackupsTask() const { return getBackupsTask_.get(); }
    void setGetBackupsTask(std::shared_ptr<MNServiceTask> task) { getBackupsTask_.set(std::move(task)); }
    MNLoadingView& loadingView();
    MNPartnerLoginFlow& partnerLoginFlow();

    void startWithEmail(const std::string& email, const std::string& password);
    // Silences the running requests and the partner flow.
    void cancel();

    bool backupDescriptionViewControllerDidFinish(BackupDescriptionViewController& controller) override;
    void restoreViewControllerDidFinish(RestoreViewController& controller) override;
    void partnerLoginFlowDidFinish(MNPartnerLoginFlow&) override;
    void partnerLoginFlowDidDeclineInvitation(MNPartnerLoginFlow&) override;
    void partnerLoginFlowDidCancelDeclineInvitation(MNPartnerLoginFlow&) override;
    void partnerLoginFlowDidCancel(MNPartnerLoginFlow&) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void placeLoadingView();
    void removeLoadingView();
    void succeeded();
    void invalidAccount(int code);
    void inactiveAccount();
    void failed();
    void presentSchedule();
    void postLogin();
    void backupsArrived(bool any);
    void showHelp();
    void showBackupList();
    void finish();
    void fail();

    ui::Weak<ui::NavigationController> navigationController_;
    ui::Weak<MNLoginFlowDelegate> delegate_;
    bool showBackupList_ = false;
    bool showBackupSchedule_ = false;
    MNServiceTaskHolder loginTask_;
    MNServiceTaskHolder getBackupsTask_;
    std::shared_ptr<MNLoadingView> loadingView_;
    std::shared_ptr<MNPartnerLoginFlow> partnerLoginFlow_;
    std::shared_ptr<ui::AlertView> alert_;
    // Each start and each cancel begins a new run; answers of an older one are dropped.
    std::uint64_t run_ = 0;
};
