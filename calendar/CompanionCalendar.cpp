// The companion form of the calendar: the partner's read-only calendar of the older
// contacts-based sync. It is the root of the partner's installation, so it has "Settings"
// where the standard screen has "Home", and under the grid a line about today.

#include <algorithm>
#include <cmath>

#include "calendar/CalendarDayMarkViews.h"
#include "calendar/CalendarViewController.h"
#include "model/DBInfo.h"
#include "model/DateFunctions.h"
#include "model/Environment.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "partner/CompanionSettingsViewController.h"
#include "partner/ContactsPullImport.h"
#include "partner/GContactsAccount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "views/DisplayTexts.h"
#include "views/Skin.h"

using foundation::Localized;

namespace {

constexpr double kLabelHeight = 24;
constexpr double kFertileWidth = 140;
constexpr double kFertileHeight = 26;
constexpr double kFlowerSize = 22;

// Localizes both texts itself, so callers pass the plain English keys.
void showAlert(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(Localized(title), Localized(message), nullptr, Localized("OK"),
                                    std::vector<std::string>{})
        ->show();
}

// "%d Day Late" for one day, "%d Days Late" for more.
std::string lateText(std::int64_t days) {
    // Expects a positive count; callers negate their negative day difference first.
    return days == 1 ? LocalizedFormat("%d Day Late", {std::int64_t{1}}) : LocalizedFormat("%d Days Late", {days});
}

} // namespace

// Sets up the bar for the partner's screen. The activity indicator is created even without a
// navigation controller, so sync() can start it, but it is visible only when there is a bar to
// hold it.
void CalendarViewController::loadCompanionBar() {
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        Localized("Settings"), ui::BarButtonItemStyle::Bordered, this, &CalendarViewController::loadCompanionSettings));
    progressIndi_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
    progressIndi_->setAccessibilityLabel(Localized("Syncing"));
    if (auto* nav = navigationController()) {
        // The root of the partner's installation: no home screen skins the bars before it.
        ui::NavigationBar& bar = nav->navigationBar();
        bar.setBarTintColor(MNSkin::currentNavBarColor());
        bar.setTintColor(ui::Color::whiteColor());
        bar.setTitleColor(ui::Color::whiteColor());
        bar.refresh();
        ui::Rect f = progressIndi_->frame();
        f.x = 240;
        f.y = 12;
        progressIndi_->setFrame(f);
        bar.addSubview(progressIndi_);
    }
    // The option is read once, when the bar is built; a later change shows only after this runs
    // again.
    if (foundation::UserDefaults::standard().boolForKey(SyncOptionKey)) {
        syncItem_ = ui::BarButtonItem::make(Localized("Sync"), ui::BarButtonItemStyle::Bordered, this,
                                            &CalendarViewController::sync);
        navigationItem().setRightBarButtonItem(syncItem_);
    }
}

// Builds the label and the fertile-day block once. The view starts with height 0 and gets its real
// frame from layoutInfoView() at the end. It takes no touches, as it only displays.
void CalendarViewController::buildInfoView(double W) {
    infoView_ = std::make_shared<ui::View>(ui::Rect{0, 0, W, 0});
    infoView_->setBackgroundColor(ui::Color::clear());
    infoView_->setUserInteractionEnabled(false);

    periodInfoLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 0, W - 20, kLabelHeight}, "");
    periodInfoLabel_->setFont(gfx::Font::boldSystemFont(19));
    periodInfoLabel_->setTextAlignment(ui::TextAlignment::Center);
    periodInfoLabel_->setBackgroundColor(ui::Color::clear());
    infoView_->addSubview(periodInfoLabel_);

    // Centred in the width: 320 gives x = 90. The 22-point flower and a gap of 6 leave 112 points
    // for the text beside it.
    fertileView_ = std::make_shared<ui::View>(ui::Rect{(W - kFertileWidth) / 2, 0, kFertileWidth, kFertileHeight});
    fertileView_->setBackgroundColor(ui::Color::clear());
    flowerImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect{0, (kFertileHeight - kFlowerSize) / 2, kFlowerSize, kFlowerSize});
    flowerImageView_->setContentMode(ui::ContentMode::AspectFit);
    fertileView_->addSubview(flowerImageView_);
    fertileLabel_ = std::make_shared<ui::Label>(
        ui::Rect{kFlowerSize + 6, 0, kFertileWidth - kFlowerSize - 6, kFertileHeight}, "");
    fertileLabel_->setFont(gfx::Font::systemFont(16));
    fertileLabel_->setTextColor(ui::Color::rgb(92, 125, 40));
    fertileLabel_->setBackgroundColor(ui::Color::clear());
    fertileView_->addSubview(fertileLabel_);
    fertileView_->setHidden(true);
    infoView_->addSubview(fertileView_);

    contentSubview_->addSubview(infoView_);
    layoutInfoView();
}

// Fills the space between the grid and kInfoAreaBottom, starting one point below the grid. It uses
// the grid's height at the time of the call, so it has to run again when that height changes.
void CalendarViewController::layoutInfoView() {
    if (!infoView_ || !calendarView_) return;
    const double gridHeight = calendarView_->getHeight();
    ui::Rect f = infoView_->frame();
    f.y = gridHeight + 1;
    f.height = kInfoAreaBottom - gridHeight;
    infoView_->setFrame(f);
}

// Resets the line to empty, black, and without the fertile block. Both update methods call it
// first, so an early return leaves a blank line and not the previous text.
void CalendarViewController::placeInfoLabel() {
    fertileView_->setHidden(true);
    ui::Rect f = periodInfoLabel_->frame();
    // Centres the label in the view's height less 65 points, but never above kInfoLineHighest.
    // With a view height of 165 and a label of 24 the formula gives 50 - 12 = 38.
    f.y = std::max(kInfoLineHighest, (infoView_->frame().height - 65) / 2 - f.height / 2);
    periodInfoLabel_->setFrame(f);
    periodInfoLabel_->setText("");
    periodInfoLabel_->setTextColor(ui::Color::black());
    flowerImageName_.clear();
}

// Pregnancy mode and the period countdown share the same label, so exactly one of them writes it.
void CalendarViewController::updateCompanionLine() {
    if (!infoView_) return;
    if (foundation::UserDefaults::standard().boolForKey(PregnancyModeEnabledKey))
        updateMainPageDisplayWithPregnancyData();
    else
        updatePeriodInfoForDate(foundation::Clock::now());
}

// Tries the cases in order: a period day, then a late period, then the countdown, to which the
// fertile block may be added. The first two return at once, so the block never appears with them.
void CalendarViewController::updatePeriodInfoForDate(foundation::Date) {
    if (!infoView_) return;
    placeInfoLabel();
    const foundation::Date today = foundation::Clock::now();
    if (Period::isDatePeriodDay(today)) {
        // The count starts at 0 on the first day, so 1 is added: 2 days passed reads "Period Day
        // 3". A negative count falls through to the countdown.
        const std::int32_t passed = Period::daysPassedSinceLastPeriod(today);
        if (passed >= 0) {
            periodInfoLabel_->setText(
                LocalizedFormat("%@ %d", {Localized("Period Day"), static_cast<std::int64_t>(passed) + 1}));
            return;
        }
    }
    // Nothing pulled yet: there is no next period to count to.
    if (!Period::lastPeriod()) return;
    const std::int64_t d = Period::daysLeftUntilNextPeriod();
    // A negative count means the expected day has passed: -2 reads "2 Days Late". Zero is not late
    // and goes on to the countdown.
    if (d < 0) {
        periodInfoLabel_->setText(lateText(-d));
        return;
    }
    periodInfoLabel_->setText(d == 1 ? LocalizedFormat("%d Day Until Next Period", {std::int64_t{1}})
                                     : LocalizedFormat("%d Days Until Next Period", {d}));
    // The setting read through the bounded table: a stored index outside it counts as the
    // default, as everywhere else.
    const std::int64_t ov = DBInfo::defaultOvulationDays();
    // The block shows for seven values of d. With a setting of 14 these are 19 down to 13, and 13,
    // the last one, is the ovulation day.
    if (d < ov - 1 || d > ov + 5) return;
    // The label moves up by 10 points, within the same upper limit, and the fertile block goes
    // directly beneath it.
    ui::Rect label = periodInfoLabel_->frame();
    label.y = std::max(kInfoLineHighest, label.y - 10);
    periodInfoLabel_->setFrame(label);
    ui::Rect fertile = fertileView_->frame();
    fertile.y = label.y + label.height;
    fertileView_->setFrame(fertile);
    fertileView_->setHidden(false);
    const bool ovulation = d == ov - 1;
    fertileLabel_->setText(Localized(ovulation ? "Ovulation" : "Fertile Day"));
    flowerImageName_ = ovulation ? "page1_icon.png" : "calendaricon.png";
    flowerImageView_->setImage(gfx::Image::named(flowerImageName_));
}

// Counts from the start of today to the date of the last entry in the list of pregnancy end dates.
void CalendarViewController::updateMainPageDisplayWithPregnancyData() {
    if (!infoView_) return;
    placeInfoLabel();
    const std::vector<Period> pregnancies = Period::allPregnancyEndDates();
    // Pregnancy mode without a pregnancy event has no due date to count to: the line stays empty.
    if (pregnancies.empty()) return;
    const foundation::OptionalDate due = pregnancies.back().date();
    const foundation::OptionalDate today = DateStartOfDay(foundation::Clock::now());
    if (!due || !today) return;
    // Rounding absorbs days that are not 24 hours long: across a clock change one day is 23 or 25
    // hours, about 0.96 or 1.04, and both give 1.
    const std::int64_t days = static_cast<std::int64_t>(std::round(due->timeIntervalSince(*today) / 86400));
    if (days < 0) {
        periodInfoLabel_->setText(lateText(-days));
        return;
    }
    periodInfoLabel_->setText(days == 1 ? LocalizedFormat("%d Day to Baby", {std::int64_t{1}})
                                        : LocalizedFormat("%d Days to Baby", {days}));
}

void CalendarViewController::loadCompanionSettings() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<CompanionSettingsViewController>("CompanionSettingsViewController"), true);
}

// Starts a pull if nothing stands in the way. Only a missing connection is reported; the other
// checks return silently. All of them come before any state is changed, so those returns have
// nothing to undo.
void CalendarViewController::sync() {
    GContactsSyncHolder* app = GContactsSyncHolder::current();
    if (!app) return;
    GContactsSyncManager* manager = app->contactManager().get();
    if (manager && manager->isSyncing()) return;
    // A pull replaces every start of the open file: only the partner's own copy may take it.
    if (!ContactsPullImport::pullAllowed()) return;
    if (!IsInternetReachable()) {
        showAlert("Sync Failed", "No Internet Connection");
        return;
    }
    if (!manager) return;
    // From here on the manager counts as busy and further taps are ignored. endPull() must run on
    // every way out, or sync stays blocked.
    manager->setSyncing(true);
    pulling_ = true;
    if (progressIndi_) progressIndi_->startAnimating();
    // The account's accessor, which also moves a password kept in the defaults by older
    // releases into the keychain.
    const GContactsAccount account = GContactsAccount::load();
    manager->setUsername(account.username);
    manager->setPassword(account.password);
    // The answer arrives in syncManagerDidPull() or syncManagerDidFailToPull(), both of which end
    // in endPull().
    manager->pullSyncData(this);
}

// Undoes what sync() set. The holder and its manager are looked up again and checked, since either
// may be absent by now.
void CalendarViewController::endPull() {
    pulling_ = false;
    if (progressIndi_) progressIndi_->stopAnimating();
    if (GContactsSyncHolder* app = GContactsSyncHolder::current())
        if (auto& manager = app->contactManager()) manager->setSyncing(false);
}

// Checks again that this file may take the pull, imports it, and refreshes the grid according to
// the result. Every branch reaches endPull(), directly or through the failure handler.
void CalendarViewController::syncManagerDidPull(GContactsSyncManager& manager, const nlohmann::json& pull) {
    // The open file may have changed while the pull ran.
    if (!ContactsPullImport::pullAllowed()) {
        endPull();
        return;
    }
    const ContactsPullImport::Result result = ContactsPullImport::import(pull);
    switch (result) {
    case ContactsPullImport::Result::Refused:
    case ContactsPullImport::Result::WriteFailed:
        // A refused or unwritten import ends like a failed pull, including the alert. The empty
        // error is enough because the handler does not read it.
        syncManagerDidFailToPull(manager, foundation::Error{});
        return;
    case ContactsPullImport::Result::EventsOnly:
        endPull();
        // The emptied events show at once.
        if (calendarView_) calendarView_->update();
        return;
    case ContactsPullImport::Result::Replaced:
        break;
    }
    if (calendarView_) {
        // With the starts replaced, the grid also returns to today before it is redrawn; after
        // EventsOnly it keeps the date it was showing.
        calendarView_->setDate(foundation::Clock::now());
        calendarView_->update();
    }
    endPull();
}

void CalendarViewController::syncManagerDidFailToPull(GContactsSyncManager&, const foundation::Error&) {
    // The busy state ends before the alert appears, so the user can sync again once it is
    // dismissed.
    endPull();
    showAlert("Sync Error", " Please verify username and password if correct and try again.");
}
