/*
 * Builds and runs the home screen: the countdown, the period button, the cycle day strip with its
 * text bubble, and the five tabs that open the other screens. loadView() creates the views,
 * viewDidLoad() fills them, viewWillAppear() refreshes them, and viewDidAppear() starts the
 * prompts and any pending quick action. Notifications registered in the constructor run the same
 * update methods while the screen exists. updateMainPageDisplay() picks one of three displays and
 * adds or removes pregnancyTodayView_; the strip and the bubble hide while that view exists, so
 * they are updated after it. A date picked in the panel goes to startPeriod() or endPeriod(),
 * which store it and redraw.
 */
#include "shell/MainViewController.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "calendar/CalendarViewController.h"
#include "views/DisplayTexts.h"
#include "calendar/TabbedNotesViewController.h"
#include "charts/EnglishLogViewController.h"
#include "charts/MNChartsSummaryViewController.h"
#include "fertility/MNPregnancyFaqsTableViewController.h"
#include "fertility/MNTtcService.h"
#include "fertility/PregnancyModeViewController.h"
#include "fertility/TTCChartsViewController.h"
#include "health/MNWatchAppConnection.h"
#include "model/DateFunctions.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/TemperatureUnitRepair.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNGetStartedViewController.h"
#include "partner/CompanionSettingsTableViewController.h"
#include "partner/MNCompanionMessagesViewController.h"
#include "online/MNCompanionNotifications.h"
#include "online/MNDataShareService.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TimeChange.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ReadyAhead.h"
#include "platform/ui/Screen.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "online/EmailBackup.h"
#include "shell/HomeServices.h"
#include "shell/MenoliaAppDelegate.h"
#include "shell/PasscodeViewController.h"
#include "shell/SettingsViewController.h"
#include "views/Skin.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Frames the code does not fix, in the content view's coordinates (a 375-point-wide phone).
constexpr double kPlateWidth = 290;
// The countdown plate's picture draws a row of dots at each end, 24 points in from its sides,
// and a ring 5.5 points in from its top and 7.5 from its bottom: a text of several lines keeps
// to the room inside it.
constexpr double kPlateEnds = 26;
// The text area runs from 7.5 to 54.5 of the plate's 64 points. That leaves 2 points to the ring
// at both ends: it begins 5.5 from the top and 7.5 from the bottom, at 56.5.
constexpr double kPlateTextTop = 7.5;
constexpr double kPlateTextHeight = 47;
constexpr double kDaysLeftHeight = 26;
// Room for the two lines that the projected text may take in companion mode; the standard height
// holds one line.
constexpr double kDaysLeftHeightCompanion = 44;
constexpr double kCountdownGap = 15;
constexpr double kCountdownHeight = 64;
constexpr double kDetailsHeight = 150;
constexpr double kPeriodButtonWidth = 250;
constexpr double kPeriodButtonHeight = 66;
constexpr double kPeriodButtonGap = 28; // below the details container
constexpr double kStripHeight = 56;
constexpr double kBorderHeight = 8;
constexpr double kNavbarHeight = 44;
// The pregnancy today view leaves the navbar above it and the tab bar below it free.
constexpr double kPregnancyViewTop = 44;
// Taken off the content height while the view starts at 44, so the view ends 93 - 44 = 49 points
// above the bottom of the content. viewWillLayoutSubviews() and addPregnancyView() must use the
// same two numbers, or the view would jump at the next layout.
constexpr double kPregnancyViewInset = 93;
constexpr double kCoverDelay = 0.25;

void setHeight(ui::View& view, double height) {
    ui::Rect f = view.frame();
    f.height = height;
    view.setFrame(f);
}

void setY(ui::View& view, double y) {
    ui::Rect f = view.frame();
    f.y = y;
    view.setFrame(f);
}

// The fertility flower stands at the right end of the countdown plate; while it shows, the
// countdown's text ends before it (and shrinks to fit there).
void showFlower(ui::ImageView& flower, ui::Label& countdown, const ui::View& plate, gfx::ImageRef image) {
    flower.setImage(image);
    // The text keeps between the rows of dots at the plate's ends, or ends before the flower
    // that stands over the right-hand row.
    ui::Rect f = countdown.frame();
    // The left edge is set first because the width is counted from it. With the plate at x = 42,
    // the text starts at 68. Without a flower it ends at 332 - 26 = 306 and is 238 wide; with the
    // flower at 298 it ends at 294 and is 226 wide.
    f.x = plate.frame().x + kPlateEnds;
    f.width = (image ? flower.frame().x - 4 : plate.frame().maxX() - kPlateEnds) - f.x;
    countdown.setFrame(f);
}

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

void logToBoth(const std::string& event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

// True while a period is under way today and no end is stored for today. The button's text, the
// kind of date panel it opens and the quick action for an end all ask this one test, so they agree
// with one another.
bool isTodayPeriodDayWithoutEnd() {
    const foundation::Date now = foundation::Clock::now();
    return Period::isDatePeriodDayWithAllowance(now) && !Period::containsPeriodEndDate(now);
}

} // namespace

namespace {

// Pushing to the contacts needs the sync option on and a push/pull value of 0. It is asked once
// when the view loads and again after a period start has been saved.
bool contactsSyncPushOn() {
    return defaults().boolForKey(SyncOptionKey) && defaults().integerForKey(CompanionPushPullKey) == 0;
}

} // namespace

// Members are initialised in the order in which the class declares them, so accountLinks_ has to
// be declared before prompts_, which receives its pointer. With a passcode enabled,
// shouldHandleQuickAction_ starts false and holds a quick action back until
// enteredCorrectPasscode(). The inset is handed over as a function because layout changes it
// later.
MainViewController::MainViewController(std::string interfaceFile, HomeServiceCalls calls)
    : interfaceFile_(std::move(interfaceFile)),
      login_(calls.login),
      shouldHandleQuickAction_(!defaults().boolForKey(PasscodeEnabledKey)),
      accountLinks_(std::make_unique<HomeAccountLinks>(
          *this, [this] { loadGetStartedVC(); }, [this] { return viewBottomInset_; })),
      prompts_(std::make_unique<HomePrompts>(*this, accountLinks_.get(), calls)),
      communityLink_(std::make_unique<HomeCommunityLink>(*this, calls)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<MainViewController> weak(this);
    // The handlers capture nothing, so they convert to plain function pointers and reach the
    // controller through their argument alone. The weak reference is checked at delivery: a
    // notification that arrives after the controller is gone does nothing.
    auto on = [&](const char* name, void (*handler)(MainViewController&)) {
        observers_.push_back(center.addObserver(name, [weak, handler](const foundation::Notification&) {
            if (auto* self = weak.get()) handler(*self);
        }));
    };
    // The store opening, a restore or a changed cycle elsewhere: the countdown follows at once.
    on(MNDataStoreStatusChangedNotification, [](MainViewController& s) { s.updateMainPageDisplay(); });
    on(MNCycleChangedNotification, [](MainViewController& s) { s.updateMainPageDisplay(); });
    // Neither the strip nor the bubble is refreshed by displayTabItems(), so both are updated by
    // name; the countdown is left as it is.
    on(MNTTCStatusChangedNotification, [](MainViewController& s) {
        s.displayTabItems();
        s.updateCycleDayBarChart();
        s.updateTextBubbleView();
    });
    // Ovulations worked out later (a restore or a start without rows, a saved note): the tip
    // follows the stored answer.
    on(MNOvulationsChangedNotification, [](MainViewController& s) { s.updateTextBubbleView(); });
    // The countdown's layout and the tab row both branch on companion mode, so both have to be
    // drawn again when the mode changes.
    on(MNApplicationModeChangedNotification, [](MainViewController& s) {
        s.updateMainPageDisplay();
        s.displayTabItems();
        s.accountLinks_->updateCompanionMessageAlert();
        s.accountLinks_->updateCompanionMessagesUnreadCountLabel();
    });
    on(MNCompanionRestoredDataNotification, [](MainViewController& s) { s.updateMainPageDisplay(); });
    // The countdown goes first: it may create or remove pregnancyTodayView_, and the other two
    // updates look at that pointer to decide whether they show anything.
    auto watch = [](MainViewController& s) {
        s.updateMainPageDisplay();
        s.updateCycleDayBarChart();
        s.updateTextBubbleView();
    };
    on(MNWatchAppInitiatedPeriodUpdateNotification, watch);
    on(MNWatchAppInitiatedNoteUpdateNotification, watch);
    // A new day, or a clock set: the countdown and the day's texts are counted from today again.
    on(foundation::SignificantTimeChangeNotification, watch);
    // One notification serves two helpers; accountStatusChanged() passes it on to the account
    // links and then to the community link.
    on(MNAccountStatusChangedNotification, [](MainViewController& s) { s.accountStatusChanged(); });
    on(MNEnteredCorrectPasscodeNotification, [](MainViewController& s) { s.enteredCorrectPasscode(); });
    on(MNBackupServiceVersionUpdateStatusChangedNotification, [](MainViewController& s) { s.prompts_->checkForBackupVersionUpdate(); });
    on(MNDataShareServiceVersionUpdateStatusChangedNotification,
       [](MainViewController& s) { s.prompts_->dataShareVersionUpdateChanged(); });
    on(MNCompanionLoggedOutNotification, [](MainViewController& s) { s.loadGetStartedVC(); });
    on(MNCompanionDeclinedNotification, [](MainViewController& s) { s.loadGetStartedVC(); });
    on(MNCompanionMessageReceivedNotification, [](MainViewController& s) { s.accountLinks_->companionMessageReceived(); });
}

MainViewController::~MainViewController() = default;

// ---- Building the view ----------------------------------------------------------------------------

void MainViewController::loadView() {
    const ui::Rect screen = ui::Screen::bounds();
    auto root = std::make_shared<ui::View>(screen);
    const double w = screen.width;
    const double h = screen.height - ui::Screen::statusBarHeight(); // laid out again before showing

    // The frames given here are starting values. viewWillLayoutSubviews() fits this view to the
    // safe area, and the autoresizing masks of the bars and the strip carry them along with its
    // height.
    contentSubview_ = std::make_shared<ui::View>(ui::Rect{0, ui::Screen::statusBarHeight(), w, h});
    contentSubview_->setBackgroundColor(ui::Color::clear());
    contentSubview_->setClipsToBounds(true);
    root->addSubview(contentSubview_);
    ui::View& content = *contentSubview_;

    // Adds the picture to its parent at once, so the order of these calls is also the stacking
    // order. The background has to come first, or it would cover what was added before it.
    auto image = [&](const ui::Rect& frame, ui::View& parent) {
        auto view = std::make_shared<ui::ImageView>(frame);
        parent.addSubview(view);
        return view;
    };
    const auto flexibleWidth = ui::Autoresizing::FlexibleWidth;
    backgroundImageView_ = image({0, 0, w, h}, content);
    backgroundImageView_->setAutoresizingMask(flexibleWidth | ui::Autoresizing::FlexibleHeight);
    navbarImageView_ = image({0, 0, w, kNavbarHeight}, content);
    navbarImageView_->setAutoresizingMask(flexibleWidth);
    titleImageView_ = image({(w - 180) / 2, 5, 180, 34}, content);
    topBorderImageView_ = image({0, kNavbarHeight, w, kBorderHeight}, content);
    topBorderImageView_->setAutoresizingMask(flexibleWidth);

    partnerModeLabel_ = makeLabel({10, kNavbarHeight + kBorderHeight + 2, w - 20, 20}, ui::Font::named("Georgia-Italic", 14),
                                  ui::TextAlignment::Center);
    content.addSubview(partnerModeLabel_);

    // The countdown: the projected line on its plate, the countdown plate below it.
    periodDetailsContainerView_ = std::make_shared<ui::View>(ui::Rect{0, 74, w, kDetailsHeight});
    periodDetailsContainerView_->setBackgroundColor(ui::Color::clear());
    content.addSubview(periodDetailsContainerView_);
    ui::View& details = *periodDetailsContainerView_;
    // Rounded down to a whole point: on a width of 375 the margin of 42.5 becomes 42.
    const double plateX = std::floor((w - kPlateWidth) / 2);
    daysLeftImageView_ = image({plateX, 0, kPlateWidth, kDaysLeftHeight}, details);
    estimatedDateLabel_ = makeLabel({plateX + 8, 0, kPlateWidth - 16, kDaysLeftHeight}, ui::Font::named("Georgia-Bold", 15),
                                    ui::TextAlignment::Center);
    estimatedDateLabel_->setAdjustsFontSizeToFitWidth(true);
    details.addSubview(estimatedDateLabel_);
    // Below the 26-point projected line and a gap of 15, the plate starts at 41 and ends at 105
    // within the 150-point container. The period displays work this out again, since the line
    // above can grow.
    const double plateY = kDaysLeftHeight + kCountdownGap;
    countdownImageView_ = image({plateX, plateY, kPlateWidth, kCountdownHeight}, details);
    estimatedWeeksLabel_ = makeLabel({plateX, plateY + 44, kPlateWidth, 18}, ui::Font::named("Georgia-Bold", 14),
                                     ui::TextAlignment::Center);
    details.addSubview(estimatedWeeksLabel_);
    dayLeftLabel_ = makeLabel({plateX + kPlateEnds, plateY, kPlateWidth - 2 * kPlateEnds, kCountdownHeight}, ui::Font::named("Georgia-Bold", 34),
                              ui::TextAlignment::Center);
    dayLeftLabel_->setAdjustsFontSizeToFitWidth(true);
    dayLeftLabel_->setShadowOffset({0, 1});
    details.addSubview(dayLeftLabel_);
    dayLeftSubtitleLabel_ = makeLabel({plateX, plateY + kCountdownHeight - 10, kPlateWidth, 22},
                                      ui::Font::named("Georgia-Italic", 14), ui::TextAlignment::Center);
    details.addSubview(dayLeftSubtitleLabel_);
    // 24 points wide and starting 34 before the plate's right end, the flower keeps 10 points
    // clear of that end. Vertically it is centred: (64 - 24) / 2 = 20 below the plate's top.
    flowerImageView_ = image({plateX + kPlateWidth - 34, plateY + (kCountdownHeight - 24) / 2, 24, 24}, details);
    flowerImageView_->setContentMode(ui::ContentMode::AspectFit);
    pregnancyInfoButton_ = std::make_shared<ui::Button>(ui::Rect{plateX + kPlateWidth - 26, 0, 26, kDaysLeftHeight},
                                                        ui::ButtonType::InfoLight);
    pregnancyInfoButton_->setAccessibilityLabel(Localized("Pregnancy Mode"));
    pregnancyInfoButton_->addTarget(this, &MainViewController::clickPregnancyInfoButton, ui::ControlEvent::TouchUpInside);
    details.addSubview(pregnancyInfoButton_);
    // Has no picture of its own. It makes the whole plate a touch area for the same action as the
    // small info button, and is added after the labels so that it lies above them.
    pregnancyInfoButton2_ = std::make_shared<ui::Button>(ui::Rect{plateX, plateY, kPlateWidth, kCountdownHeight});
    pregnancyInfoButton2_->addTarget(this, &MainViewController::clickPregnancyInfoButton, ui::ControlEvent::TouchUpInside);
    details.addSubview(pregnancyInfoButton2_);

    chooseYourPeriodStartDateLabel_ = makeLabel({10, 0, w - 20, 20}, ui::Font::named("Georgia-Bold", 15),
                                                ui::TextAlignment::Center);
    chooseYourPeriodStartDateLabel_->setHidden(true);
    content.addSubview(chooseYourPeriodStartDateLabel_);

    // The period button with its two labels drawn over it (they take no touches).
    startPeriodButton_ = std::make_shared<ui::Button>(
        ui::Rect{std::floor((w - kPeriodButtonWidth) / 2), 74 + kDetailsHeight + kPeriodButtonGap, kPeriodButtonWidth,
                 kPeriodButtonHeight});
    startPeriodButton_->addTarget(this, &MainViewController::startPeriods, ui::ControlEvent::TouchUpInside);
    content.addSubview(startPeriodButton_);
    const ui::Rect b = startPeriodButton_->frame();
    // The labels leave 46 points free at the button's left and 12 at its right, so on the
    // 250-point button they are 192 wide. They are siblings of the button and not its subviews,
    // which is why moving or hiding the button has to include them.
    periodStartLabel_ = makeLabel({b.x + 46, b.y + 9, b.width - 58, 28}, ui::Font::named("Georgia-Bold", 20),
                                  ui::TextAlignment::Center);
    periodStartLabel_->setAdjustsFontSizeToFitWidth(true);
    periodStartLabel_->setShadowOffset({0, 1});
    content.addSubview(periodStartLabel_);
    tapHereLabel_ = makeLabel({b.x + 46, b.y + 36, b.width - 58, 18}, ui::Font::named("Georgia-Italic", 13),
                              ui::TextAlignment::Center);
    tapHereLabel_->setShadowOffset({0, 1});
    content.addSubview(tapHereLabel_);

    // The strip, its bubble and the bottom text share the space above the tab bar.
    const double barY = h - kTabBarHeight;
    // Counted upwards from the tab bar: 8 points of border, a gap of 6 and the strip's own 56 put
    // its top 70 points above the bar.
    const double stripY = barY - kBorderHeight - kStripHeight - 6;
    cycleDayBarChartView_ = std::make_shared<MNCycleDayBarChartView>(ui::Rect{10, stripY, w - 20, kStripHeight});
    cycleDayBarChartView_->setBackgroundColor(ui::Color::clear());
    cycleDayBarChartView_->setAutoresizingMask(flexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    content.addSubview(cycleDayBarChartView_);
    // Centred on the strip's place, as (56 - 28) / 2 = 14. The two would overlap, so the period
    // display hides this text while the strip is switched on.
    bottomTextLabel_ = makeLabel({10, stripY + 14, w - 20, 28}, ui::Font::named("Georgia-Italic", 17),
                                 ui::TextAlignment::Center);
    bottomTextLabel_->setAutoresizingMask(flexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    content.addSubview(bottomTextLabel_);
    // The height of 10 is provisional. updateTextBubbleView() measures the message and moves the
    // bubble up until its bottom meets the top of the strip.
    textBubbleView_ = std::make_shared<MNTextBubbleView>(ui::Rect{10, stripY, w - 20, 10});
    textBubbleView_->setHidden(true);
    content.addSubview(textBubbleView_);

    bottomBorderImageView_ = image({0, barY - kBorderHeight, w, kBorderHeight}, content);
    bottomBorderImageView_->setAutoresizingMask(flexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    bottomBarImageView_ = image({0, barY, w, kTabBarHeight}, content);
    bottomBarImageView_->setAutoresizingMask(flexibleWidth | ui::Autoresizing::FlexibleTopMargin);

    // Five columns: the icon over the label, and over both a second button that takes the
    // column's touches and carries the label as its accessibility label.
    for (int i = 0; i < 5; ++i) {
        // The x of 0 and the width of 75 are placeholders here; layoutTabs() spreads the columns
        // over the real width.
        tabButtons_[i] = std::make_shared<ui::Button>(ui::Rect{0, barY + 3, 75, 30});
        tabLabels_[i] = makeLabel({0, barY + 33, 75, 14}, ui::Font::boldSystemFont(10), ui::TextAlignment::Center);
        tabLabels_[i]->setTextColor(ui::Color::whiteColor());
        tabLabels_[i]->setAdjustsFontSizeToFitWidth(true);
        tabExtendedButtons_[i] = std::make_shared<ui::Button>(ui::Rect{0, barY, 75, kTabBarHeight});
        for (auto* button : {tabButtons_[i].get(), tabExtendedButtons_[i].get()}) {
            // The icon and the button over it share a tag because loadTabItem() is the target of
            // both and chooses the screen by tag alone.
            button->setTag(kTabTags[i]);
            button->addTarget(this, &MainViewController::loadTabItem, ui::ControlEvent::TouchUpInside);
            button->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
        }
        tabLabels_[i]->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
        content.addSubview(tabButtons_[i]);
        content.addSubview(tabLabels_[i]);
    }
    // Added in a second pass, after the icons and labels of all five columns, so that no icon or
    // label lies above a touch area.
    for (auto& extended : tabExtendedButtons_) content.addSubview(extended);

    // The account and partner badges (configured by their hooks).
    messageButton_ = std::make_shared<ui::Button>(ui::Rect{w - 44, 7, 34, 30});
    companionMessageButton_ = std::make_shared<ui::Button>(ui::Rect{10, 7, 34, 30});
    unreadCountLabel_ = std::make_shared<MNBadgeLabel>(ui::Rect{w - 22, 2, 20, 20});
    accountNotificationLabel_ = std::make_shared<MNBadgeLabel>(ui::Rect{w - 22, 2, 20, 20});
    progressIndi_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
    progressIndi_->setFrame({w - 70, 12, 20, 20});
    messageButton_->addTarget(accountLinks_.get(), &HomeAccountLinks::reminderMessageTapped, ui::ControlEvent::TouchUpInside);
    messageButton_->setAccessibilityLabel(Localized("Account"));
    messageButton_->setImage(ui::Image::named("account.png"), ui::ControlState::Normal);
    companionMessageButton_->setImage(ui::Image::named("datasharesetting.png"), ui::ControlState::Normal);
    companionMessageButton_->addTarget(this, &MainViewController::companionMessageTapped, ui::ControlEvent::TouchUpInside);
    companionMessageButton_->setAccessibilityLabel(Localized("Messages"));
    // Hidden from the start, so nothing shows before the account helper has decided. Its update
    // methods run from viewWillAppear().
    for (ui::View* v : std::initializer_list<ui::View*>{messageButton_.get(), companionMessageButton_.get(),
                                                        unreadCountLabel_.get(), accountNotificationLabel_.get()})
        v->setHidden(true);
    content.addSubview(messageButton_);
    content.addSubview(companionMessageButton_);
    content.addSubview(unreadCountLabel_);
    content.addSubview(accountNotificationLabel_);
    content.addSubview(progressIndi_);
    // The helper also gets the first and the last tab button. It needs the finished views, so this
    // call stays after their creation.
    accountLinks_->setBadges({messageButton_, companionMessageButton_, unreadCountLabel_, accountNotificationLabel_,
                              progressIndi_, tabButtons_[0], tabButtons_[4]});

    // Created here but not yet added; viewDidLoad() puts it over the whole root view.
    temporaryBackgroundView_ = std::make_shared<ui::ImageView>(screen);
    setView(root);
}

void MainViewController::viewDidLoad() {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
    hiRes_ = MNSkin::hiResSuffix();
    // Runs before any display update, so temperatures are repaired before this screen or one
    // opened from it reads them.
    reAdjustTempValues();
    chooseYourPeriodStartDateLabel_->setText(Localized("choose your period start date"));
    tapHereLabel_->setText(Localized("tap here"));
    partnerModeLabel_->setText(Localized("Menolia is in partner mode."));
    dayLeftSubtitleLabel_->setText(Localized("Until Her Next Period"));
    layoutTabs();
    prompts_->showNewVersionAlert();
    setSkin();
    displayTabItems();
    progressIndi_->stopAnimating();
    if (MenoliaAppDelegate* app = MenoliaAppDelegate::shared())
        if (auto& manager = app->contactManager()) manager->setSyncing(false);
    if (contactsSyncPushOn()) accountLinks_->syncDataToGContacts();
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // Covered until it has appeared, so the first drawing is never seen half made.
    temporaryBackgroundView_->setImage(optionalCoverImage_ ? optionalCoverImage_
                                                           : gfx::Image::named("images/Default-568h@2x.png"));
    temporaryBackgroundView_->setFrame(view()->bounds());
    // Added last so that it lies above contentSubview_ and everything in it.
    view()->addSubview(temporaryBackgroundView_);
}

// Gives the icon, label and touch button of a column the same x and width, and leaves their y and
// height alone. A width of 375 makes columns of 75 at 0, 75, 150, 225 and 300; a width of 320
// makes columns of 64.
void MainViewController::layoutTabs() {
    const float width = static_cast<float>(ApplicationFrameSize().width / 5);
    float x = 0;
    for (int i = 0; i < 5; ++i) {
        // Continues from the frame placed in the previous round, so the columns have to be laid
        // out from left to right.
        if (i > 0) x = static_cast<float>(tabButtons_[i - 1]->frame().x) + width;
        for (ui::View* v : std::initializer_list<ui::View*>{tabButtons_[i].get(), tabLabels_[i].get(),
                                                            tabExtendedButtons_[i].get()}) {
            ui::Rect f = v->frame();
            f.x = x;
            f.width = width;
            v->setFrame(f);
        }
    }
}

void MainViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) {
        // A screen pushed over the home screen showed the bar; the home screen has none.
        nav->setNavigationBarHidden(true, nav->isNavigationBarHidden() ? false : true);
    }
    // The flag is a message from elsewhere that the skin has changed. It is cleared as it is used,
    // so one change costs one redraw. The tabs are included because setSkin() does not load their
    // icons.
    if (defaults().boolForKey(didSkinChangeKey)) {
        defaults().setBool(didSkinChangeKey, false);
        setSkin();
        displayTabItems();
    }
    // This setting decides between the two standard tab rows through communityLayout(), so the
    // labels and icons have to follow it.
    if (defaults().boolForKey(didHideSocialValueChangedKey)) {
        defaults().setBool(didHideSocialValueChangedKey, false);
        displayTabItems();
    }
    // Has to precede the strip and bubble updates below, which hide themselves while
    // pregnancyTodayView_ exists.
    updateMainPageDisplay();
    accountLinks_->updateCompanionMessageAlert();
    accountLinks_->updateCompanionMessagesUnreadCountLabel();
    accountLinks_->updateMessageAlert();
    accountLinks_->updateAccountNotficationCountLabel();
    updateCycleDayBarChart();
    updateTextBubbleView();
}

// Fits the content between the safe area's insets. With a root height of 812 and insets of 44 and
// 34, the content starts at 44 and is 812 - 34 - 44 = 734 high. A top inset of 0 is replaced by
// the status bar's height.
void MainViewController::viewWillLayoutSubviews() {
    ui::View& root = *view();
    const ui::EdgeInsets insets = root.safeAreaInsets();
    const double top = insets.top > 0 ? insets.top : ui::Screen::statusBarHeight();
    contentSubview_->setFrame({0, top, root.bounds().width, root.bounds().height - insets.bottom - top});
    // Kept for later users: the date panel is shown with it, and the account links read it through
    // the function given in the constructor.
    viewBottomInset_ = static_cast<float>(insets.bottom);
    if (pregnancyTodayView_) {
        const ui::Rect c = contentSubview_->bounds();
        // In the content's own coordinates: a content height of 734 gives 734 - 93 = 641, so the
        // view reaches from 44 to 685.
        pregnancyTodayView_->setFrame({c.x, kPregnancyViewTop, c.width, c.height - kPregnancyViewInset});
    }
    accountLinks_->updateCompanionMessagesUnreadCountLabel();
    accountLinks_->updateAccountNotficationCountLabel();
    // Comes after the content's frame has been set, because the offset is computed from the
    // content's new height.
    updatePeriodDetailsContainerViewLayout();
}

// Moves the countdown in proportion to the content height and takes the button and its two labels
// along. For a height of 734 the offset is 734 / 460 * 74, rounded to 118; the container then ends
// at 268 and the button starts at 296.
void MainViewController::updatePeriodDetailsContainerViewLayout() {
    const double y = std::rint(contentSubview_->bounds().height / 460.0 * 74.0);
    setY(*periodDetailsContainerView_, y);
    // The button keeps its distance below the details.
    const ui::Rect details = periodDetailsContainerView_->frame();
    const double buttonY = details.maxY() + kPeriodButtonGap;
    // Moving by a difference keeps the labels' offsets inside the button. From the starting y of
    // 252 to 296 the three views move by 44. A second run at the same height finds a difference of
    // 0, so repeated layouts do not add up.
    const double dy = buttonY - startPeriodButton_->frame().y;
    for (ui::View* v : std::initializer_list<ui::View*>{startPeriodButton_.get(), periodStartLabel_.get(), tapHereLabel_.get()})
        setY(*v, v->frame().y + dy);
}

// Runs after each appearance, also when a screen presented over this one has closed. Steps meant
// to happen once are therefore guarded by a stored flag or by chartsReadied_, and the rest must
// bear being repeated.
void MainViewController::viewDidAppear(bool) {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    if (app) app->setCurrentNavController(navigationController());
    // The home screen is in front again, so the mark that loadGetStartedVC() set no longer holds.
    prompts_->setGetStartedShown(false);
    auto& account = MNAccountService::sharedService();
    // The password is asked of the account's keychain item, never of the defaults. Behind the
    // lock nothing is presented: it would take the lock's place.
    if (!homeLockIsUp() && !defaults().boolForKey(hasShownAccountSignupKey) && account.storedEmail().empty() &&
        account.storedPassword().empty() && app && !app->launchedByLite() && app->freshInstall() && !Period::hasData() &&
        !MNNote2::hasData())
        loadGetStartedVC();

    // The delayed blocks below may run after the controller is gone, so they hold it weakly and
    // check before using it.
    ui::Weak<MainViewController> weak(this);
    foundation::dispatchAfter(kCoverDelay, [weak] {
        if (auto* self = weak.get()) self->uncoverView();
    });
    // Written after the test above has read it. In the other order that test could not pass, and
    // the get-started screen would not be offered on a fresh install.
    defaults().setBool(hasShownAccountSignupKey, true);
    defaults().synchronize();

    if (shouldForceLogin()) {
        // A login function given at construction takes the place of the account service's own
        // login.
        if (login_) login_();
        else account.login();
    }
    // A sign-in that finished before this screen first showed was announced to nobody.
    if (account.accountStatus() == MNAccountStatusActive) accountLinks_->startPartnerLoginFlowIfInvited();
    // A phone in partner mode is asked neither to make a backup nor to look for one online.
    if (!MNApplicationConfiguration::isCompanionMode()) {
        foundation::dispatchAfter(kPromptDelay, [weak] {
            if (auto* self = weak.get()) self->prompts_->promptForBackupIfNeeded();
        });
        foundation::dispatchAfter(kPromptDelay, [weak] {
            if (auto* self = weak.get()) self->prompts_->checkForOnlineBackup();
        });
    }
    foundation::dispatchAfter(kPromptDelay, [weak] {
        if (auto* self = weak.get()) self->prompts_->importFromLiteIfNeeded();
    });
    // Once for each controller, unlike the prompts above, which are scheduled again at later
    // appearances.
    if (!chartsReadied_) {
        chartsReadied_ = true;
        foundation::dispatchAfter(kPromptDelay, [weak] {
            if (auto* self = weak.get()) self->readyChartsAhead();
        });
    }
    // With a passcode enabled the second flag is still false at first, so the action stays
    // pending. enteredCorrectPasscode() sets the flag and dismisses the lock, and the appearance
    // that follows gets here again.
    if (app && app->needToHandleQuickAction() && shouldHandleQuickAction_) handleQuickAction();
    if (!MNApplicationConfiguration::isCompanionMode() && !MNApplicationConfiguration::isDataSharingToPartner())
        ui::Application::shared().setApplicationIconBadgeNumber(0);
    // The handler has two waits, one for this page and one for the passcode. This lifts the first
    // and enteredCorrectPasscode() the second; both then call process() so that what was held back
    // can go on.
    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    handler.setWaitForMainPageAppearance(false);
    handler.process();
}

void MainViewController::viewDidDisappear(bool) {
    accountLinks_->screenDidDisappear();
}

// Scheduled after each appearance, although the cover is added just once, in viewDidLoad(). Later
// runs find it already taken off and the image already released.
void MainViewController::uncoverView() {
    temporaryBackgroundView_->removeFromSuperview();
    optionalCoverImage_ = nullptr;
}

// ---- Skin and tabs ----------------------------------------------------------------------------------

void MainViewController::setSkin() {
    hiRes_ = MNSkin::hiResSuffix();
    // Pairs each picture view with the name of its skin picture. A new skinned picture view needs
    // a row here, or it keeps the old skin's image after a change.
    const std::pair<ui::ImageView*, const char*> pictures[] = {
        {navbarImageView_.get(), "navbar"},         {titleImageView_.get(), "title"},
        {bottomBarImageView_.get(), "bottombar"},   {countdownImageView_.get(), "countdown"},
        {backgroundImageView_.get(), "background"}, {daysLeftImageView_.get(), "daysleft"},
        {topBorderImageView_.get(), "topborder"},   {bottomBorderImageView_.get(), "bottomborder"},
    };
    for (const auto& [view, name] : pictures) view->setImage(MNSkin::picture(name));
    startPeriodButton_->setImage(MNSkin::picture("periodstart"), ui::ControlState::Normal);
    startPeriodButton_->setImage(MNSkin::picture("periodstartpressed"), ui::ControlState::Highlighted);

    const std::string skin = MNSkin::currentName();
    const auto settings = MNSkin::settings(skin);
    // Looks a colour up by its key. Clear stands in when the skin has no settings or lacks the
    // key, so such a text is drawn invisibly and the lookup does not fail.
    auto color = [&](const char* key) {
        if (!settings) return ui::Color::clear();
        auto it = settings->find(key);
        return it == settings->end() ? ui::Color::clear() : MNSkin::colorFromString(it->second);
    };
    // Without settings the bottom text stays as it was; with settings that lack the key it becomes
    // empty.
    if (settings) {
        auto text = settings->find(bottompagetext_key);
        bottomTextLabel_->setText(text == settings->end() ? std::string() : Localized(text->second));
    }
    bottomTextLabel_->setTextColor(color(projectedfontcolor_key));
    estimatedDateLabel_->setTextColor(color(projectedfontcolor_key));
    for (ui::Label* label : {dayLeftLabel_.get(), estimatedWeeksLabel_.get(), dayLeftSubtitleLabel_.get()})
        label->setTextColor(color(daysleftfontcolor_key));
    dayLeftLabel_->setShadowColor(color(daysleftshadowcolor_key));
    for (ui::Label* label : {periodStartLabel_.get(), tapHereLabel_.get()}) {
        label->setTextColor(color(periodstartfontcolor_key));
        label->setShadowColor(color(periodstartshadowcolor_key));
    }
    partnerModeLabel_->setTextColor(color(projectedfontcolor_key));

    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // The app delegate's colour is preferred. MNSkin gives the colour directly when there is no
    // delegate, and the appearance proxies below follow the same rule.
    view()->setBackgroundColor(app ? app->navBarColor() : MNSkin::currentNavBarColor());
    if (app) app->applySkinToAppearanceProxies();
    else MNSkin::applySkinToAppearanceProxies();
}

void MainViewController::displayTabItems() {
    if (MNApplicationConfiguration::isCompanionMode()) displayCompanionTabItems();
    else displayStandardTabItems();
}

namespace {

// One column of a tab row. The label is a key for Localized(), and the icon is the stem of a skin
// picture name: "note" leads to "noteunpressed".
struct TabItem {
    const char* label;
    const char* icon;
};

// Chooses between the two standard tab rows. Drawing and tapping both ask here, so after the
// setting changes the row must be drawn again; otherwise the third and fourth tabs would open
// something other than their labels say.
bool communityLayout() { return IsEnglishLocale() && !defaults().boolForKey(HideSocialTabKey); }

} // namespace

void MainViewController::displayStandardTabItems() {
    static constexpr TabItem community[5] = {{"add note", "note"}, {"calendar", "calendar"}, {"log/charts", "charts"},
                                             {"social", "social"}, {"settings", "settings"}};
    static constexpr TabItem periodLog[5] = {{"add note", "note"}, {"calendar", "calendar"}, {"period log", "log"},
                                             {"charts", "charts"}, {"settings", "settings"}};
    // The rows differ in the third and fourth columns, the same two that tappedStandardTabItem()
    // treats differently.
    const TabItem* items = communityLayout() ? community : periodLog;
    for (int i = 0; i < 5; ++i) {
        const std::string label = Localized(items[i].label);
        tabLabels_[i]->setText(label);
        tabExtendedButtons_[i]->setAccessibilityLabel(label);
        tabButtons_[i]->setImage(MNSkin::picture(std::string(items[i].icon) + "unpressed"), ui::ControlState::Normal);
    }
}

// Keeps the period log row except for its first column, which is labelled messages but still uses
// the note icon. tappedCompanionTabItem() has to match this order.
void MainViewController::displayCompanionTabItems() {
    static constexpr TabItem items[5] = {{"messages", "note"}, {"calendar", "calendar"}, {"period log", "log"},
                                         {"charts", "charts"}, {"settings", "settings"}};
    for (int i = 0; i < 5; ++i) {
        const std::string label = Localized(items[i].label);
        tabLabels_[i]->setText(label);
        tabExtendedButtons_[i]->setAccessibilityLabel(label);
        tabButtons_[i]->setImage(MNSkin::picture(std::string(items[i].icon) + "unpressed"), ui::ControlState::Normal);
    }
}

// Branches on the mode at the moment of the tap, with the same test that displayTabItems() used
// for drawing.
void MainViewController::loadTabItem(ui::Button& sender) {
    if (MNApplicationConfiguration::isCompanionMode()) tappedCompanionTabItem(sender);
    else tappedStandardTabItem(sender);
}

// The tags 1000 to 5000 stand for the columns from left to right. In the community row 3000 opens
// log and charts together and 4000 the social page; in the other row they open the period log and
// the charts.
void MainViewController::tappedStandardTabItem(ui::Button& sender) {
    const bool community = communityLayout();
    switch (sender.tag()) {
    case 1000: loadNotes(); break;
    case 2000: loadCalendar(); break;
    case 3000: community ? loadLogCharts() : loadPeriodLogs(); break;
    case 4000: community ? loadWebBasedSocial() : loadCharts(); break;
    case 5000: loadSettings(); break;
    default: break;
    }
}

void MainViewController::tappedCompanionTabItem(ui::Button& sender) {
    switch (sender.tag()) {
    case 1000: loadMessages(); break;
    case 2000: loadCalendar(); break;
    case 3000: loadPeriodLogs(); break;
    case 4000: loadCharts(); break;
    case 5000: loadSettings(); break;
    default: break;
    }
}

// ---- Screens ----------------------------------------------------------------------------------------

std::shared_ptr<ui::NavigationController>
MainViewController::presentInNavigationController(const std::shared_ptr<ui::ViewController>& root, bool animated) {
    auto nav = std::make_shared<ui::NavigationController>(root);
    // Presents from the navigation controller that holds the home screen. Without one nothing is
    // shown, yet the new controller is still returned, so callers can go on to tint it.
    if (auto* own = navigationController()) own->presentViewController(nav, animated);
    return nav;
}

// Opens the notes on today's date. The flag exists for handleQuickAction(), which passes false so
// that the screen is there at once.
void MainViewController::loadNotesAnimated(bool animated) {
    auto notes = std::make_shared<TabbedNotesViewController>("TopTabViewController");
    notes->setDate(foundation::Clock::now());
    presentInNavigationController(notes, animated);
    logToBoth("view_note_fromhome");
}

void MainViewController::loadCalendarAnimated(bool animated) {
    presentInNavigationController(std::make_shared<CalendarViewController>("CalendarViewController"), animated);
    logToBoth("view_calendar_fromhome");
}

namespace {

// The charts summary of today's note, as each of its openers starts it.
std::shared_ptr<MNChartsSummaryViewController> todaysCharts() {
    // Makes a new controller at each call, so the note is the one for the day on which the screen
    // is opened.
    auto charts = std::make_shared<MNChartsSummaryViewController>();
    charts->setNote(MNNote2::todayNote());
    return charts;
}

// The log and chart screens take the skin's colour and become the current navigation controller.
void tintAndMakeCurrent(const std::shared_ptr<ui::NavigationController>& nav) {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    nav->navigationBar().setBarTintColor(app ? app->navBarColor() : MNSkin::currentNavBarColor());
    if (app) app->setCurrentNavController(nav.get());
}

} // namespace

void MainViewController::loadPeriodLogs() {
    auto log = std::make_shared<EnglishLogViewController>("EnglishLogViewController");
    log->setTitle(Localized("Period Log"));
    tintAndMakeCurrent(presentInNavigationController(log, true));
    logToBoth("view_log_fromhome");
}

void MainViewController::loadCharts() {
    auto charts = todaysCharts();
    // This method serves the tab rows in which the period log has a tab of its own.
    // loadLogCharts() opens the same screen without this setting, for the row that joins the two.
    charts->setDisableLogButtonSelection(true);
    tintAndMakeCurrent(presentInNavigationController(charts, true));
    logToBoth("view_charts_fromhome");
}

// The charts tab's first opening would read, load and draw everything while the person waits:
// the charts screen readies itself once nobody touches home, and not behind the lock.
void MainViewController::readyChartsAhead() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // homeLockIsUp is handed over as a function and not called here, so the lock can be asked
    // about later, when the pieces are due.
    ui::ReadyAhead::add(MNChartsSummaryViewController::readyAheadPieces(homeLockIsUp));
}

void MainViewController::loadLogCharts() {
    auto charts = todaysCharts();
    tintAndMakeCurrent(presentInNavigationController(charts, true));
    logToBoth("view_logcharts_fromhome");
}

void MainViewController::loadSettings() {
    auto& account = MNAccountService::sharedService();
    const auto user = account.currentUserInfo();
    // The companion settings open in partner mode, and also for an active account whose
    // companionStatus is 1. The user record is tested before it is read, because it may be empty.
    const bool companionSettings = MNApplicationConfiguration::isCompanionMode() ||
                                   (account.accountStatus() == MNAccountStatusActive && user && user->companionStatus == 1);
    if (companionSettings)
        presentInNavigationController(std::make_shared<CompanionSettingsTableViewController>(ui::TableViewStyle::Grouped), true);
    else
        presentInNavigationController(std::make_shared<SettingsViewController>("SettingsViewController"), true);
    logToBoth("view_settings_fromhome");
}

void MainViewController::loadMessages() {
    // While the sharing service needs an update, the tap leads to the update prompt instead of the
    // messages, and no view event is logged.
    if (MNDataShareService::sharedService().needsServiceUpdate()) {
        prompts_->dataShareVersionUpdateChanged();
        return;
    }
    analytics::AnalyticsClient::second().logEvent("view_messages_fromhome");
    presentInNavigationController(std::make_shared<MNCompanionMessagesViewController>(), true);
}

// Opened from the tab, so there is no page to go to and the page data is empty.
void MainViewController::loadWebBasedSocial() { communityLink_->loadWebBasedSocialWithOpenPageData(std::nullopt); }

void MainViewController::loadTTCCharts() {
    presentInNavigationController(std::make_shared<TTCChartsViewController>("TTCChartsViewController"), true);
}

void MainViewController::clickPregnancyInfoButton() {
    auto pregnancy = std::make_shared<PregnancyModeViewController>("PregnancyModeViewController");
    pregnancy->setIsFromMain(true);
    presentInNavigationController(pregnancy, true);
}

void MainViewController::loadPregnancyFaqsVC() {
    presentInNavigationController(std::make_shared<MNPregnancyFaqsTableViewController>(ui::TableViewStyle::Grouped), true);
}

// ---- Countdown ----------------------------------------------------------------------------------------

void MainViewController::setPeriodButtonHidden(bool hidden) {
    // The labels are not subviews of the button, so hiding the button alone would leave its text
    // standing on the screen.
    startPeriodButton_->setHidden(hidden);
    periodStartLabel_->setHidden(hidden);
    tapHereLabel_->setHidden(hidden);
}

void MainViewController::setPeriodStartText(const std::string& text) {
    periodStartLabel_->setText(text);
    // The labels lie over the button; the button speaks for them.
    startPeriodButton_->setAccessibilityLabel(text);
}

void MainViewController::updateMainPageDisplay() {
    // Observers are registered in the constructor, so a notification can arrive before loadView()
    // has created the labels. The strip and bubble updates have the same guard.
    if (!isViewLoaded()) return;
    // 2 is the display without a projection, 1 is pregnancy mode, and other values get the usual
    // countdown. Mode 1 with no stored pregnancy turns the setting off and goes on to the usual
    // countdown in the same pass.
    switch (MNDataHelper::countdownDisplayMode()) {
    case 2:
        updateMainPageDisplayWithFreshPeriodData();
        return;
    case 1:
        if (!Period::allPregnancyEndDates().empty()) {
            updateMainPageDisplayWithPregnancyData();
            return;
        }
        // Pregnancy mode without any pregnancy: the setting is stale.
        defaults().setBool(PregnancyModeEnabledKey, false);
        break;
    default:
        break;
    }
    updateMainPageDisplayWithPeriodData();
}

void MainViewController::updateMainPageDisplayWithPeriodData() {
    const foundation::Date now = foundation::Clock::now();
    const foundation::OptionalDate next = Period::nextPeriodDate();
    // 0 stands both for a period expected today and for no prediction. Several helpers below get
    // next as well, from which the two can be told apart.
    const std::int32_t daysLeft = next ? Period::daysLeftUntilNextPeriod() : 0;
    const bool periodDay = isTodayPeriodDayWithoutEnd();
    const bool fertilityMode = defaults().boolForKey(FertilityModeKey);
    const bool stripOff = defaults().boolForKey(disableCDOnHomepageKey);
    const bool companion = MNApplicationConfiguration::isCompanionMode();

    // Comes first because it shows the countdown's container again, which the pregnancy view had
    // hidden.
    removePregnancyView();
    // An update can arrive while the date panel is open. The button then stays hidden and returns
    // when the panel is saved or cancelled.
    setPeriodButtonHidden(datePickerView_.get() != nullptr);
    for (ui::View* v : std::initializer_list<ui::View*>{estimatedWeeksLabel_.get(), pregnancyInfoButton_.get(),
                                                        pregnancyInfoButton2_.get()})
        v->setHidden(true);
    daysLeftImageView_->setHidden(false);
    estimatedDateLabel_->setHidden(false);
    // Line count and font are set again because the display without a projection leaves three
    // lines at 17 points behind.
    dayLeftLabel_->setNumberOfLines(1);
    dayLeftLabel_->setFont(ui::Font::named("Georgia-Bold", 34));

    if (companion) {
        bottomTextLabel_->setHidden(true);
        partnerModeLabel_->setHidden(false);
        setPeriodButtonHidden(true);
        // The label and the plate behind it grow together from 26 to 44 points to hold two lines;
        // the standard branch below sets both back.
        setHeight(*estimatedDateLabel_, kDaysLeftHeightCompanion);
        estimatedDateLabel_->setNumberOfLines(2);
        setHeight(*daysLeftImageView_, kDaysLeftHeightCompanion);
    } else {
        // Shown when the strip is switched off and fertility mode is off, since the text lies
        // where the strip would be drawn.
        bottomTextLabel_->setHidden(fertilityMode || !stripOff);
        partnerModeLabel_->setHidden(true);
        setHeight(*estimatedDateLabel_, kDaysLeftHeight);
        estimatedDateLabel_->setNumberOfLines(1);
        setHeight(*daysLeftImageView_, kDaysLeftHeight);
    }

    // Everything below hangs on the height just set: 26 + 15 puts the plate at 41, and in
    // companion mode 44 + 15 puts it at 59. This line therefore has to follow the branch above.
    const double plateY = estimatedDateLabel_->frame().maxY() + kCountdownGap;
    setY(*countdownImageView_, plateY);
    // The plate picture's height depends on the state, while the label over it keeps the full 64
    // points, so the positions of the subtitle and the flower do not depend on it.
    setHeight(*countdownImageView_, MNDataHelper::daysLeftRegionHeightFor(daysLeft, next, periodDay));
    setY(*dayLeftLabel_, plateY);
    setHeight(*dayLeftLabel_, kCountdownHeight);
    // The subtitle overlaps the label's last 10 points: with the plate at 41 the label ends at 105
    // and the subtitle starts at 95.
    setY(*dayLeftSubtitleLabel_, dayLeftLabel_->frame().maxY() - 10);
    dayLeftSubtitleLabel_->setHidden(MNDataHelper::daysLeftSubtitleHiddenFor(daysLeft, next, periodDay));
    setY(*flowerImageView_, plateY + (kCountdownHeight - flowerImageView_->frame().height) / 2);

    // Predicted days are local midnights: shown in the local zone, a day after a change of the
    // clocks still reads as that day.
    estimatedDateLabel_->setText(MNDataHelper::projectedStartDateStringFor(next, DisplayTimeZone::local(), daysLeft < 0));
    dayLeftLabel_->setText(MNDataHelper::daysLeftStringFor(daysLeft));
    // Passing null is needed too: it clears an earlier flower and gives the text back its full
    // width.
    showFlower(*flowerImageView_, *dayLeftLabel_, *countdownImageView_,
               MNDataHelper::shouldShowFertilityFlowerImageWhenDaysLeft(daysLeft, next)
                   ? gfx::Image::fromFile(MNDataHelper::fertilityFlowerImage())
                   : nullptr);

    if (periodDay) {
        const std::int32_t passed = Period::daysPassedSinceLastPeriod(now);
        // Replaces the countdown text set above with the day of the period. A negative count means
        // no usable start, and the countdown text stays.
        if (passed >= 0) dayLeftLabel_->setText(MNDataHelper::periodDayStringFor(passed));
        // A partner who has received data gets a sentence in the projected line. Returning early
        // skips the button's text, which is not needed because companion mode hides the button.
        if (companion && MNDataShareService::sharedService().hasEverRestoredSharedData()) {
            estimatedDateLabel_->setText(Localized("Your partner is on her period."));
            return;
        }
        // During a period the projected line and its plate go away, and the button offers the end
        // instead of a start.
        daysLeftImageView_->setHidden(true);
        estimatedDateLabel_->setHidden(true);
        setPeriodStartText(Localized("period ended!"));
    } else {
        setPeriodStartText(Localized("period just started!"));
    }
}

// Shows a three-line message on the plate in place of a countdown, for the time when there is
// nothing to project from. The period button stays available except in companion mode or while the
// date panel is open.
void MainViewController::updateMainPageDisplayWithFreshPeriodData() {
    const bool companion = MNApplicationConfiguration::isCompanionMode();
    removePregnancyView();
    setPeriodButtonHidden(datePickerView_.get() != nullptr || companion);
    for (ui::View* v : std::initializer_list<ui::View*>{estimatedWeeksLabel_.get(), bottomTextLabel_.get(),
                                                        pregnancyInfoButton_.get(), pregnancyInfoButton2_.get(),
                                                        daysLeftImageView_.get(), estimatedDateLabel_.get(),
                                                        dayLeftSubtitleLabel_.get()})
        v->setHidden(true);
    showFlower(*flowerImageView_, *dayLeftLabel_, *countdownImageView_, nullptr);
    partnerModeLabel_->setHidden(!companion);

    // The label is hidden here but still gets its height, because the plate's position is taken
    // from its frame. A height of 44 left over from companion mode would put the plate at 59 and
    // not at 41.
    setHeight(*estimatedDateLabel_, kDaysLeftHeight);
    estimatedDateLabel_->setNumberOfLines(1);
    setHeight(*daysLeftImageView_, kDaysLeftHeight);
    const double plateY = estimatedDateLabel_->frame().maxY() + kCountdownGap;
    setY(*countdownImageView_, plateY);
    setHeight(*countdownImageView_, kCountdownHeight);
    // Three lines of 17 points are taller than the ring on the plate: inside it, the label shrinks
    // its font to fit.
    setY(*dayLeftLabel_, plateY + kPlateTextTop);
    setHeight(*dayLeftLabel_, kPlateTextHeight);

    dayLeftLabel_->setText(MNDataHelper::projectionAfterPregnancyString());
    dayLeftLabel_->setNumberOfLines(3);
    dayLeftLabel_->setFont(ui::Font::named("Georgia-Bold", 17));
    setPeriodStartText(Localized("period just started!"));
}

// In English a separate view takes over the middle of the screen. In other languages the
// countdown's own labels are rearranged to show the due date, the days left and the week.
void MainViewController::updateMainPageDisplayWithPregnancyData() {
    if (IsEnglishLocale()) {
        addPregnancyView();
        pregnancyTodayView_->update();
        return;
    }
    const bool companion = MNApplicationConfiguration::isCompanionMode();
    setPeriodButtonHidden(true);
    bottomTextLabel_->setHidden(true);
    showFlower(*flowerImageView_, *dayLeftLabel_, *countdownImageView_, nullptr);
    // Partners can see the pregnancy but not open its settings from here. The info tap in the
    // English view is ignored for them in the same way.
    pregnancyInfoButton_->setHidden(companion);
    pregnancyInfoButton2_->setHidden(companion);
    for (ui::View* v : std::initializer_list<ui::View*>{estimatedDateLabel_.get(), daysLeftImageView_.get(),
                                                        estimatedWeeksLabel_.get()})
        v->setHidden(false);
    partnerModeLabel_->setHidden(!companion);
    dayLeftSubtitleLabel_->setHidden(true);

    dayLeftLabel_->setNumberOfLines(1);
    dayLeftLabel_->setFont(ui::Font::named("Georgia-Bold", 34));
    setHeight(*estimatedDateLabel_, kDaysLeftHeight);
    estimatedDateLabel_->setNumberOfLines(1);
    setHeight(*daysLeftImageView_, kDaysLeftHeight);
    const double plateY = estimatedDateLabel_->frame().maxY() + kCountdownGap;
    setY(*countdownImageView_, plateY);
    setHeight(*countdownImageView_, kCountdownHeight);
    // Pushed down 8 points to make room for the week line, which moves to the plate's top here:
    // with the plate at 41 the week line covers 41 to 59 and the number's label starts at 49.
    setY(*dayLeftLabel_, plateY + 8);
    setHeight(*dayLeftLabel_, kCountdownHeight);
    setY(*estimatedWeeksLabel_, plateY);

    const auto info = Period::pregnancyDueInfo();
    // Positions and visibility are set by now. Without due info the three texts simply keep what
    // they had.
    if (!info) return;
    estimatedDateLabel_->setText(MNDataHelper::projectedPregnancyDueDateStringFor(info->dueDate, info->daysLeftToBaby < 0));
    dayLeftLabel_->setText(MNDataHelper::daysLeftToBabyStringFor(info->daysLeftToBaby));
    estimatedWeeksLabel_->setText(
        LocalizedFormat(info->week == 1 ? "%d Week, Day %d" : "%d Weeks, Day %d",
                        {static_cast<std::int64_t>(info->week), static_cast<std::int64_t>(info->day)}));
}

void MainViewController::addPregnancyView() {
    // Reuses the view if it exists, so repeated updates keep one instance. Its frame is the same
    // as the one in viewWillLayoutSubviews().
    if (!pregnancyTodayView_) {
        const ui::Rect c = contentSubview_->bounds();
        pregnancyTodayView_ = std::make_shared<MNPregnancyTodayView>(
            ui::Rect{c.x, kPregnancyViewTop, c.width, c.height - kPregnancyViewInset});
        pregnancyTodayView_->setDelegate(this);
    }
    if (!pregnancyTodayView_->superview())
        contentSubview_->insertSubviewBelow(pregnancyTodayView_, accountNotificationLabel_.get());
    // What the view covers is hidden too, so that no stale text of it is read out.
    setPeriodButtonHidden(true);
    for (ui::View* v : std::initializer_list<ui::View*>{partnerModeLabel_.get(), periodDetailsContainerView_.get(),
                                                        chooseYourPeriodStartDateLabel_.get(), bottomTextLabel_.get(),
                                                        cycleDayBarChartView_.get(), textBubbleView_.get()})
        v->setHidden(true);
}

void MainViewController::removePregnancyView() {
    // Returns at once when there is no pregnancy view, so the period displays can call this each
    // time. Resetting the pointer matters as much as taking the view off the screen, since the
    // strip, the bubble and the layout test the pointer.
    if (!pregnancyTodayView_) return;
    pregnancyTodayView_->removeFromSuperview();
    pregnancyTodayView_.reset();
    // The other displays set what else they show.
    periodDetailsContainerView_->setHidden(false);
}

void MainViewController::updateCycleDayBarChart() {
    if (!isViewLoaded()) return;
    MNCycleDayBarChartView& strip = *cycleDayBarChartView_;
    // The strip is left out when it is switched off, in companion mode and under the pregnancy
    // view. Testing that pointer is why updateMainPageDisplay() has to run first.
    if (defaults().boolForKey(disableCDOnHomepageKey) || MNApplicationConfiguration::isCompanionMode() ||
        pregnancyTodayView_) {
        strip.setHidden(true);
        return;
    }
    const foundation::OptionalDate date = Period::currentCycleDate();
    // Without a current cycle there is no day to mark, so the strip hides instead of showing old
    // values.
    if (!date) {
        strip.setHidden(true);
        return;
    }
    strip.setHidden(false);
    strip.setAverageCycleLength(Period::averageCycleLength());
    strip.setPeriodDays(Period::getPeriodDaysForDateWithAllowance(date));
    strip.setCurrentCD(Period::currentCycleDay());
    strip.setFertileCDRange(Period::nextFertileCDRange());
    // Drawn once, after all four values have been set, so it does not mix old and new ones.
    strip.redraw();
}

void MainViewController::updateTextBubbleView() {
    if (!isViewLoaded()) return;
    MNTextBubbleView& bubble = *textBubbleView_;
    // The message is not even asked for in companion mode or under the pregnancy view; an empty
    // result hides the bubble in both cases and also when there is no tip.
    const std::optional<std::string> message = MNApplicationConfiguration::isCompanionMode() || pregnancyTodayView_
                                                    ? std::nullopt
                                                    : MNTtcService::sharedService().messageOfTheDay();
    if (!message) {
        bubble.setHidden(true);
        return;
    }
    bubble.setHidden(false);
    bubble.setDelegate(this);
    const double stripY = cycleDayBarChartView_->frame().y;
    // The width has to be in place before the text is measured, because the number of lines
    // depends on it. The final frame then grows upwards: with the strip at 500 and a measured
    // height of 40, the bubble starts at 460.
    bubble.setFrame({10, stripY, contentSubview_->bounds().width - 20, 10});
    bubble.messageLabel().setText(*message);
    const double height = bubble.preferredSize().height;
    bubble.setFrame({10, stripY - height, bubble.frame().width, height});
}

// ---- Period entry -----------------------------------------------------------------------------------

void MainViewController::startPeriods() { loadDatePickerForPeriodType(isTodayPeriodDayWithoutEnd() ? 1 : 0); }

// Type 1 asks for the end of a period, other values for a start. The button stays hidden until the
// panel reports a save or a cancel.
void MainViewController::loadDatePickerForPeriodType(std::int32_t type) {
    setPeriodButtonHidden(true);
    // Remembered until the panel answers, because its save callback brings a date but not what the
    // date was asked for.
    dateEntryForPeriodStart_ = type != 1;
    const std::string title =
        Localized(dateEntryForPeriodStart_ ? "choose your period start date" : "choose your period end date");
    const foundation::Date now = foundation::Clock::now();
    auto panel = std::make_shared<MNDatePickerView>(title, now, this);
    if (!dateEntryForPeriodStart_) {
        // The end of the period under way, within the days the period editor allows it.
        const Period start = Period::startPeriodBeforeOrOnYYYYMMDD(DayKeyFromDate(now)).value_or(Period());
        // The range is worked out from the latest start on or before today, so the picker cannot
        // offer an end outside what that period allows.
        const Period::EndDateRange range = start.endDateRange(now);
        LimitToRecordDays(panel->datePicker(), range.earliest, range.latest);
    } else {
        LimitToRecordDays(panel->datePicker());
    }
    panel->showInView(*view(), viewBottomInset_);
    // Kept as the sign that the panel is open: the period displays leave the button hidden while
    // it is set, and a quick action uses it to cancel the panel.
    datePickerView_ = panel.get();
}

void MainViewController::datePickerViewDidCancel(MNDatePickerView&) {
    // Cleared before the button returns; a pointer left set would make the next display update
    // hide the button again.
    datePickerView_ = nullptr;
    setPeriodButtonHidden(false);
}

void MainViewController::datePickerView(MNDatePickerView&, foundation::Date didSaveDate) {
    // Cleared before saving, because a successful save redraws the countdown, and that redraw
    // hides the button while the pointer is set.
    datePickerView_ = nullptr;
    if (dateEntryForPeriodStart_) startPeriod(didSaveDate);
    else endPeriod(didSaveDate);
    // Needed as well as the redraw, since a rejected date does not lead to one and the button
    // would stay hidden.
    setPeriodButtonHidden(false);
}

AddPeriodStartHandler& MainViewController::periodStartHandler() {
    // Made on first use, because a controller has no navigation controller yet while it is being
    // constructed. The same handler serves later starts.
    if (!addPeriodStartHandler_) addPeriodStartHandler_ = std::make_unique<AddPeriodStartHandler>(navigationController());
    return *addPeriodStartHandler_;
}

void MainViewController::startPeriod(foundation::Date date) {
    ui::Weak<MainViewController> weak(this);
    // The result arrives through a callback, by which time the screen may be gone; the weak
    // reference covers that. A start that was not added logs nothing and changes nothing here.
    periodStartHandler().addDate(date, [weak](bool success) {
        MainViewController* self = weak.get();
        if (!success || !self) return;
        if (contactsSyncPushOn()) self->accountLinks_->syncDataToGContacts();
        // The second client gets two events, one naming the home screen and one general. The first
        // client gets just the home screen's event, so logToBoth() does not fit here.
        analytics::AnalyticsClient::second().logEvent("add_period_start_fromhome");
        analytics::AnalyticsClient::second().logEvent("add_period_start");
        analytics::AnalyticsClient::first().logEvent("add_period_start_fromhome");
        self->updateMainPageDisplay();
        self->updateCycleDayBarChart();
        self->updateTextBubbleView();
    });
}

// Saves the end directly and does not go through the start handler. Validation decides: a rejected
// date is reported to the user and the countdown stays as it is.
void MainViewController::endPeriod(foundation::Date date) {
    Period period;
    period.setType(Period::PeriodEnd);
    period.setDate(date);
    if (period.saveWithValidation()) {
        logToBoth("add_period_end_fromhome");
        // The strip and the bubble wait for the next appearance.
        updateMainPageDisplay();
    } else {
        showPeriodValidationErrors(period);
    }
}

void MainViewController::showPeriodValidationErrors(const Period& period) {
    // The list is tested for being empty before back() reads it. Only the last error is looked at,
    // and code 1 is the one that leads to the alert about a date already logged; other codes show
    // nothing.
    if (period.errors().empty() || period.errors().back().code != 1) return;
    std::make_shared<ui::AlertView>(Localized("Alert"), Localized("That date is already logged."), nullptr,
                                    Localized("OK"), std::vector<std::string>{})
        ->show();
}

// ---- Delegates ----------------------------------------------------------------------------------------

void MainViewController::textBubbleViewDidTap(MNTextBubbleView&) { loadTTCCharts(); }

void MainViewController::pregnancyTodayViewDidSelectPregnancyInfo(MNPregnancyTodayView&) {
    // A partner's tap is ignored, in line with the info buttons that are hidden in companion mode.
    if (!MNApplicationConfiguration::isCompanionMode()) clickPregnancyInfoButton();
}

void MainViewController::pregnancyTodayViewDidSelectPregnancyResourceCenter(MNPregnancyTodayView&) {
    loadPregnancyFaqsVC();
}

// Index 0 is the one item with a title, and splitViewViewForItemAtIndex() returns a view for that
// index alone. A further item would need a branch in both.
std::string MainViewController::splitView(MNSplitView&, long index) { return index == 0 ? Localized("Today") : ""; }

std::shared_ptr<ui::View> MainViewController::splitViewViewForItemAtIndex(MNSplitView&, long index) {
    return index == 0 ? std::static_pointer_cast<ui::View>(pregnancyTodayView_) : nullptr;
}

// ---- Temperature repair -------------------------------------------------------------------------------

void MainViewController::reAdjustTempValues() { repairTemperatureUnits(); }

// ---- Service calls ------------------------------------------------------------------------------------



// ---- Appearance duties and prompts --------------------------------------------------------------------


void MainViewController::loadGetStartedVC() {
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<MNGetStartedViewController>());
    nav->navigationBar().setTranslucent(false);
    // Presented by this controller itself and without animation, unlike the tab screens, which the
    // navigation controller presents. The mark set afterwards holds until viewDidAppear() clears
    // it.
    presentViewController(nav, false);
    prompts_->setGetStartedShown(true);
}











// A login is started when the account has not started yet and its last known status was waiting
// for activation or also not started. After another last status the user is not signed in on their
// behalf.
bool MainViewController::shouldForceLogin() const {
    const auto& account = MNAccountService::sharedService();
    const auto last = account.lastAccountStatus();
    return account.accountStatus() == MNAccountStatusNotStarted &&
           (last == MNAccountStatusWaitingForActivation || last == MNAccountStatusNotStarted);
}





// Types 1 and 2 open the calendar and the notes; 3 and 4 open the date panel for a start and for
// an end. It runs from viewDidAppear(), when the screen can present something.
void MainViewController::handleQuickAction() {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    if (!app) return;
    switch (app->quickActionType()) {
    case 1: loadCalendarAnimated(false); break;
    case 2: loadNotesAnimated(false); break;
    case 3:
    case 4:
        // An open panel is cancelled first, so that a second one does not lie over it and the kind
        // of date asked for is not changed under it.
        if (MNDatePickerView* open = datePickerView_.get()) open->cancel();
        // An end only for the period under way, as the home screen's own button offers it.
        if (app->quickActionType() == 4 && !isTodayPeriodDayWithoutEnd()) {
            std::make_shared<ui::AlertView>(Localized("Alert"), Localized("There is no period under way to end."), nullptr,
                                            Localized("OK"), std::vector<std::string>{})
                ->show();
            // Leaves the switch and not the method, so the request is still marked as handled
            // below.
            break;
        }
        loadDatePickerForPeriodType(app->quickActionType() == 3 ? 0 : 1);
        break;
    default: break;
    }
    // Without this the same action would run again at the next appearance, for example after the
    // calendar it opened was closed.
    app->setNeedToHandleQuickAction(false);
}

void MainViewController::enteredCorrectPasscode() {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    if (!app) return;
    ui::Weak<MainViewController> weak(this);
    // Runs once the lock has been dismissed, since held prompts need a free screen. The app is
    // told first, then the notification handler goes on, and the prompts come last if the
    // controller still exists.
    auto released = [weak] {
        if (MenoliaAppDelegate* a = MenoliaAppDelegate::shared()) a->lockTakenDown();
        auto& handler = MNRemoteNotificationHandler::sharedHandler();
        handler.setWaitForPasscodeEntry(false);
        handler.process();
        if (auto* self = weak.get()) self->prompts_->showHeldPrompts();
    };
    // Opens the way for the quick action and removes the lock without animation. The action itself
    // is left to viewDidAppear(), which tests this flag.
    if (app->needToHandleQuickAction()) {
        shouldHandleQuickAction_ = true;
        if (auto* nav = navigationController()) nav->dismissViewController(false, released);
        return;
    }
    // Without a lock screen there is no dismissal to wait for, so the same steps run at once.
    if (PasscodeViewController* lock = app->passcodeViewController()) lock->dismissViewController(true, released);
    else released();
}

// ---- Account and partner ------------------------------------------------------------------------------

void MainViewController::accountStatusChanged() {
    accountLinks_->accountStatusChanged();
    communityLink_->accountStatusChanged();
}

















// ---- Community ----------------------------------------------------------------------------------------















// ---- Older contacts-based sync ------------------------------------------------------------------------



