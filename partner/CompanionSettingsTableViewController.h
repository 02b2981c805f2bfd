#pragma once
#include <memory>
#include <string>

#include "online/MNPartnerLoginFlow.h"
#include "partner/AccountStateCovers.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"

class MNLoadingView;
class MNLoggingInView;
class MNNoInternetView;

// The settings of a companion account: whose data it views, and the ways out (log out or delete
// the account), which give the companion its own data back.
class CompanionSettingsTableViewController : public ui::TableViewController,
                                             public MNPartnerLoginFlowDelegate,
                                             public ui::AlertViewDelegate {
public:
    static constexpr int kLogoutAlertTag = 400;
    static constexpr int kDeleteAlertTag = 401;

    explicit CompanionSettingsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~CompanionSettingsTableViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;

    void updateUIWithUserState();
    void startPartnerLoginFlow();
    void showLogoutConfirmationalert();
    void showDeleteConfirmationalert();
    void logout();
    void deleteAccount(); // the deletion way out
    void postSucessfulLogoutOrDeleteTasks();
    void postFailedLogoutOrDeleteTasks();
    void cancelAllNetworkRequests();
    void done();

    // "Your account: <e-mail>" with the partner's shared types; the account line alone; the red
    // notice of a refused log-in.
    std::string infoLabel() const;
    std::string accountInfoLabel() const;
    static std::string invalidInfoLabel();
    std::shared_ptr<ui::View> headerView();
    std::shared_ptr<ui::View> pendingHeaderView();
    std::shared_ptr<ui::View> invalidHeaderView();
    MNLoggingInView& loggingInView() { return covers_.loggingIn(); }
    MNNoInternetView& nointernetView() { return covers_.noInternet(); }
    MNLoadingView* loadingView() const { return loadingView_.get(); }
    MNPartnerLoginFlow* partnerLoginFlow() const { return partnerLoginFlow_.get(); }
    // The confirmation's message: whether leaving gives the companion its own data back.
    static bool leavingRestoresOwnData();

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::shared_ptr<ui::View> makeHeader(const std::string& text, bool invalid);
    void addLoadingView();
    void removeLoadingView();
    std::function<void(std::function<void(CompanionSettingsTableViewController&)>)> later();

    std::shared_ptr<ui::View> headerView_, pendingHeaderView_, invalidHeaderView_;
    AccountStateCovers covers_;
    std::shared_ptr<MNLoadingView> loadingView_;
    std::shared_ptr<MNPartnerLoginFlow> partnerLoginFlow_;
    std::shared_ptr<ui::AlertView> alert_;
    foundation::ObserverToken statusObserver_;
    std::uint64_t run_ = 0;
};
