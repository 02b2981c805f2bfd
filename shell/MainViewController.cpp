#include "shell/MainViewController.h"

#include "calendar/MNDataHelper.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/Period.h"
#include "partner/MNApplicationConfiguration.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "shell/MenoliaAppDelegate.h"
#include "shell/PasscodeViewController.h"

MainViewController::MainViewController()
    : shouldHandleQuickAction_(!foundation::UserDefaults::standard().boolForKey(PasscodeEnabledKey)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<MainViewController> weak(this);
    auto refresh = [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->updateMainPageDisplay();
    };
    observers_.push_back(center.addObserver(MNDataStoreStatusChangedNotification, refresh));
    observers_.push_back(center.addObserver(MNCycleChangedNotification, refresh));
    observers_.push_back(center.addObserver(MNEnteredCorrectPasscodeNotification, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->enteredCorrectPasscode();
    }));
}

void MainViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::whiteColor());
    dayLeftLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 200, root->bounds().width - 40, 60});
    dayLeftLabel_->setTextAlignment(ui::TextAlignment::Center);
    dayLeftLabel_->setFont(ui::Font::named("Georgia-Bold", 34));
    root->addSubview(dayLeftLabel_);
    setView(root);
}

void MainViewController::viewDidLoad() {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
    updateMainPageDisplay();
}

void MainViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
    updateMainPageDisplay();
}

void MainViewController::updateMainPageDisplay() {
    if (!dayLeftLabel_) return;
    dayLeftLabel_->setText(MNDataHelper::daysLeftStringFor(Period::daysLeftUntilNextPeriod()));
}

void MainViewController::viewDidAppear(bool) {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    if (app) app->setCurrentNavController(navigationController());
    if (app && app->needToHandleQuickAction() && shouldHandleQuickAction_) handleQuickAction();
    if (!MNApplicationConfiguration::isCompanionMode() && !MNApplicationConfiguration::isDataSharingToPartner())
        ui::Application::shared().setApplicationIconBadgeNumber(0);
    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    handler.setWaitForMainPageAppearance(false);
    handler.process();
}

void MainViewController::handleQuickAction() {
    // The calendar, the day-note editor and the date panel come with their own screens; until
    // then the pending action is only taken off the list.
    if (MenoliaAppDelegate* app = MenoliaAppDelegate::shared()) app->setNeedToHandleQuickAction(false);
}

void MainViewController::enteredCorrectPasscode() {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    if (!app) return;
    auto released = [] {
        if (MenoliaAppDelegate* a = MenoliaAppDelegate::shared()) a->setPasscodeViewController(nullptr);
        auto& handler = MNRemoteNotificationHandler::sharedHandler();
        handler.setWaitForPasscodeEntry(false);
        handler.process();
    };
    if (app->needToHandleQuickAction()) {
        shouldHandleQuickAction_ = true;
        if (auto* nav = navigationController()) nav->dismissViewController(false, released);
        return;
    }
    if (PasscodeViewController* lock = app->passcodeViewController()) lock->dismissViewController(true, released);
    else released();
}
