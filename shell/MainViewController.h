#pragma once
// The home screen, root of the main navigation controller, whose bar it hides: the countdown to
// the next period (or the period's day, or the pregnancy count) with the projected date, the
// button that records a period start or end through the date panel, the cycle-day strip with
// its tip bubble, and the bottom bar of five tabs that present the rest of the application.
// What it does beyond drawing lives in pieces it owns: its prompts, its account and partner links
// and its community link.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/MNCycleDayBarChartView.h"
#include "fertility/AddPeriodStartHandler.h"
#include "fertility/MNPregnancyTodayView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "shell/HomeAccountLinks.h"
#include "shell/HomeCommunityLink.h"
#include "shell/HomePrompts.h"
#include "shell/HomeServices.h"
#include "views/MNBadgeLabel.h"
#include "views/MNDatePickerView.h"
#include "views/MNSplitView.h"
#include "views/MNTextBubbleView.h"

class MainViewController : public ui::ViewController,
                           public MNDatePickerViewDelegate,
                           public MNTextBubbleViewDelegate,
                           public MNPregnancyTodayViewDelegate,
                           public MNSplitViewDelegate {
public:
    // Tags of the tab buttons, left to right.
    static constexpr long kTabTags[5] = {1000, 2000, 3000, 4000, 5000};
    static constexpr double kTabBarHeight = 49;
    // The prompts come this long after the screen has appeared.
    static constexpr double kPromptDelay = 1.0;

    // calls: the screen's requests of the online services, handed on to its pieces.
    explicit MainViewController(std::string interfaceFile = "MainViewController", HomeServiceCalls calls = {});
    ~MainViewController() override;

    const std::string& interfaceFile() const { return interfaceFile_; }
    // Whether the lock was put over the screen when it was loaded.
    void setWillLoadPasscode(bool on) { willLoadPasscode_ = on; }
    bool willLoadPasscode() const { return willLoadPasscode_; }
    // The launch stage's picture that covers the screen until it has appeared.
    void setOptionalCoverImage(gfx::ImageRef image) { optionalCoverImage_ = std::move(image); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- Display (each reads the store and settings afresh) ----
    void updateMainPageDisplay();
    void updateMainPageDisplayWithPeriodData();
    void updateMainPageDisplayWithFreshPeriodData();
    void updateMainPageDisplayWithPregnancyData();
    void updateCycleDayBarChart();
    void updateTextBubbleView();
    void updatePeriodDetailsContainerViewLayout();
    void setSkin();
    void displayTabItems();
    void displayStandardTabItems();
    void displayCompanionTabItems();
    void addPregnancyView();
    void removePregnancyView();
    // Converts temperatures stored in the wrong unit back, once at least three show it.
    void reAdjustTempValues();

    // ---- Tabs and screens ----
    void loadTabItem(ui::Button& sender);
    void tappedStandardTabItem(ui::Button& sender);
    void tappedCompanionTabItem(ui::Button& sender);
    void loadNotes() { loadNotesAnimated(true); }
    void loadNotesAnimated(bool animated);
    void loadCalendar() { loadCalendarAnimated(true); }
    void loadCalendarAnimated(bool animated);
    void loadPeriodLogs();
    void loadCharts();
    void loadLogCharts();
    void loadSettings();
    void loadMessages();
    void loadWebBasedSocial();
    void loadTTCCharts();
    void clickPregnancyInfoButton();
    void loadPregnancyFaqsVC();

    // ---- Period entry ----
    void startPeriods();
    // 1: a period end; anything else: a start.
    void loadDatePickerForPeriodType(std::int32_t type);
    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;
    void datePickerViewDidCancel(MNDatePickerView& panel) override;
    void startPeriod(foundation::Date date);
    void endPeriod(foundation::Date date);
    void showPeriodValidationErrors(const Period& period);

    // ---- Delegates ----
    void textBubbleViewDidTap(MNTextBubbleView& bubble) override;
    void pregnancyTodayViewDidSelectPregnancyInfo(MNPregnancyTodayView& view) override;
    void pregnancyTodayViewDidSelectPregnancyResourceCenter(MNPregnancyTodayView& view) override;
    long numberOfItemsInSplitView(MNSplitView&) override { return 1; }
    std::string splitView(MNSplitView& splitView, long titleForItemAtIndex) override;
    std::shared_ptr<ui::View> splitViewViewForItemAtIndex(MNSplitView& splitView, long index) override;

    // ---- Appearance duties and prompts ----
    void handleQuickAction();
    void enteredCorrectPasscode();
    void loadGetStartedVC();
    bool shouldForceLogin() const;
    bool loadedGetStartedVC() const { return prompts_->getStartedShown(); }
    bool shouldHandleQuickAction() const { return shouldHandleQuickAction_; }
    HomePrompts& prompts() const { return *prompts_; }

    // ---- Account and partner ----
    void accountStatusChanged();
    void companionMessageTapped() { loadMessages(); }
    HomeAccountLinks& accountLinks() const { return *accountLinks_; }

    // ---- Community ----
    HomeCommunityLink& communityLink() const { return *communityLink_; }

    // ---- Elements ----
    const std::shared_ptr<ui::View>& contentSubview() const { return contentSubview_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& navbarImageView() const { return navbarImageView_; }
    const std::shared_ptr<ui::ImageView>& titleImageView() const { return titleImageView_; }
    const std::shared_ptr<ui::ImageView>& topBorderImageView() const { return topBorderImageView_; }
    const std::shared_ptr<ui::ImageView>& bottomBorderImageView() const { return bottomBorderImageView_; }
    const std::shared_ptr<ui::ImageView>& bottomBarImageView() const { return bottomBarImageView_; }
    const std::shared_ptr<ui::ImageView>& countdownImageView() const { return countdownImageView_; }
    const std::shared_ptr<ui::ImageView>& daysLeftImageView() const { return daysLeftImageView_; }
    const std::shared_ptr<ui::ImageView>& flowerImageView() const { return flowerImageView_; }
    const std::shared_ptr<ui::Label>& dayLeftLabel() const { return dayLeftLabel_; }
    const std::shared_ptr<ui::Label>& dayLeftSubtitleLabel() const { return dayLeftSubtitleLabel_; }
    const std::shared_ptr<ui::Label>& estimatedDateLabel() const { return estimatedDateLabel_; }
    const std::shared_ptr<ui::Label>& estimatedWeeksLabel() const { return estimatedWeeksLabel_; }
    const std::shared_ptr<ui::Label>& partnerModeLabel() const { return partnerModeLabel_; }
    const std::shared_ptr<ui::Label>& bottomTextLabel() const { return bottomTextLabel_; }
    const std::shared_ptr<ui::Label>& chooseYourPeriodStartDateLabel() const { return chooseYourPeriodStartDateLabel_; }
    const std::shared_ptr<ui::View>& periodDetailsContainerView() const { return periodDetailsContainerView_; }
    const std::shared_ptr<ui::Button>& startPeriodButton() const { return startPeriodButton_; }
    const std::shared_ptr<ui::Label>& periodStartLabel() const { return periodStartLabel_; }
    const std::shared_ptr<ui::Label>& tapHereLabel() const { return tapHereLabel_; }
    const std::shared_ptr<ui::Button>& pregnancyInfoButton() const { return pregnancyInfoButton_; }
    const std::shared_ptr<ui::Button>& pregnancyInfoButton2() const { return pregnancyInfoButton2_; }
    const std::shared_ptr<ui::Button>& tabButton(int column) const { return tabButtons_[column]; }
    const std::shared_ptr<ui::Label>& tabLabel(int column) const { return tabLabels_[column]; }
    const std::shared_ptr<ui::Button>& tabExtendedButton(int column) const { return tabExtendedButtons_[column]; }
    const std::shared_ptr<MNCycleDayBarChartView>& cycleDayBarChartView() const { return cycleDayBarChartView_; }
    const std::shared_ptr<MNTextBubbleView>& textBubbleView() const { return textBubbleView_; }
    const std::shared_ptr<ui::ImageView>& temporaryBackgroundView() const { return temporaryBackgroundView_; }
    const std::shared_ptr<ui::Button>& messageButton() const { return messageButton_; }
    const std::shared_ptr<ui::Button>& companionMessageButton() const { return companionMessageButton_; }
    const std::shared_ptr<MNBadgeLabel>& unreadCountLabel() const { return unreadCountLabel_; }
    const std::shared_ptr<MNBadgeLabel>& accountNotificationLabel() const { return accountNotificationLabel_; }
    const std::shared_ptr<ui::ActivityIndicator>& progressIndi() const { return progressIndi_; }
    const std::shared_ptr<MNPregnancyTodayView>& pregnancyTodayView() const { return pregnancyTodayView_; }
    MNDatePickerView* datePickerView() const { return datePickerView_.get(); }
    bool dateEntryForPeriodStart() const { return dateEntryForPeriodStart_; }
    AddPeriodStartHandler* addPeriodStartHandler() const { return addPeriodStartHandler_.get(); }
    const std::string& hiRes() const { return hiRes_; }
    float viewBottomInset() const { return viewBottomInset_; }

private:
    void layoutTabs();
    void readyChartsAhead();
    void setPeriodButtonHidden(bool hidden);
    void setPeriodStartText(const std::string& text);
    void uncoverView();
    AddPeriodStartHandler& periodStartHandler();
    // Presents `root` in a new navigation controller from this screen's navigation controller.
    std::shared_ptr<ui::NavigationController> presentInNavigationController(const std::shared_ptr<ui::ViewController>& root,
                                                                            bool animated);

    std::string interfaceFile_;
    // The sign-in request of the screen's service calls; empty: the account service's own.
    std::function<void()> login_;
    bool willLoadPasscode_ = false;
    bool shouldHandleQuickAction_ = true;
    bool chartsReadied_ = false;
    std::string hiRes_;
    float viewBottomInset_ = 0;
    bool dateEntryForPeriodStart_ = true;
    ui::Weak<MNDatePickerView> datePickerView_;
    std::unique_ptr<AddPeriodStartHandler> addPeriodStartHandler_;
    std::shared_ptr<MNPregnancyTodayView> pregnancyTodayView_;
    gfx::ImageRef optionalCoverImage_;

    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::ImageView> backgroundImageView_, navbarImageView_, titleImageView_, topBorderImageView_,
        bottomBorderImageView_, bottomBarImageView_, countdownImageView_, daysLeftImageView_, flowerImageView_;
    std::shared_ptr<ui::Label> dayLeftLabel_, dayLeftSubtitleLabel_, estimatedDateLabel_, estimatedWeeksLabel_,
        partnerModeLabel_, bottomTextLabel_, chooseYourPeriodStartDateLabel_, periodStartLabel_, tapHereLabel_;
    std::shared_ptr<ui::View> periodDetailsContainerView_;
    std::shared_ptr<ui::Button> startPeriodButton_, pregnancyInfoButton_, pregnancyInfoButton2_;
    std::shared_ptr<ui::Button> tabButtons_[5], tabExtendedButtons_[5];
    std::shared_ptr<ui::Label> tabLabels_[5];
    std::shared_ptr<MNCycleDayBarChartView> cycleDayBarChartView_;
    std::shared_ptr<MNTextBubbleView> textBubbleView_;
    std::shared_ptr<ui::ImageView> temporaryBackgroundView_;
    // Part of the account and partner hooks; laid out here, configured by them.
    std::shared_ptr<ui::Button> messageButton_, companionMessageButton_;
    std::shared_ptr<MNBadgeLabel> unreadCountLabel_, accountNotificationLabel_;
    std::shared_ptr<ui::ActivityIndicator> progressIndi_;

    std::unique_ptr<HomeAccountLinks> accountLinks_;
    std::unique_ptr<HomePrompts> prompts_;
    std::unique_ptr<HomeCommunityLink> communityLink_;

    std::vector<foundation::ObserverToken> observers_;
};
