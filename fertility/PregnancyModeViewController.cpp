/*
 * Shows a grouped table with a switch for pregnancy mode and, while the mode is on, a second
 * section with the delivery date. What the table shows is read afresh from the stored setting and
 * from MNPregnancyHelper at each reload, so a change is made by storing it first and reloading
 * after. Turning the switch on starts a pregnancy at once, while turning it off stores nothing
 * here and opens the reason screen. Tapping the date row opens a picker, whose answer comes back
 * through datePickerView and moves the current pregnancy's date.
 */
#include "fertility/PregnancyModeViewController.h"

#include "fertility/MNPregnancyHelper.h"
#include "fertility/MNTtcService.h"
#include "fertility/PregnancyOffReasonViewController.h"
#include "model/DateFunctions.h"
#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableScreen.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

// The table was given this controller as data source and delegate, and a shared pointer elsewhere
// may keep it alive longer, so both links are cut. The pointer is null when the view was never
// loaded.
PregnancyModeViewController::~PregnancyModeViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

// The stored setting decides, not the switch's position: the two differ between a tap on the
// switch and the next reload.
bool PregnancyModeViewController::modeOn() {
    return foundation::UserDefaults::standard().boolForKey(PregnancyModeEnabledKey);
}

void PregnancyModeViewController::loadView() { tableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void PregnancyModeViewController::viewDidLoad() {
    setTitle(Localized("Pregnancy"));
    // One switch serves every reload, and it must exist before the table asks for the cell of
    // section 0, which uses it unchecked.
    pregnancySwitch_ = std::make_shared<ui::Switch>(ui::Rect{});
    pregnancySwitch_->addTarget(this, &PregnancyModeViewController::enablePregnancyMode, ui::ControlEvent::ValueChanged);
    if (isFromMain_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &PregnancyModeViewController::cancel));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    tableView_->setAlwaysBounceVertical(true);
    // A partner's pregnancy is shown, not changed.
    if (MNApplicationConfiguration::isCompanionMode()) view()->setUserInteractionEnabled(false);
}

void PregnancyModeViewController::viewWillAppear(bool) { tableView_->reloadData(); }

// Again after appearing: the switch may have been left off on the way to the reason screen.
void PregnancyModeViewController::viewDidAppear(bool) { tableView_->reloadData(); }

// Kept for showDatePicker, which passes it on when it places the panel.
void PregnancyModeViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

// Section 0 is the switch and section 1 the delivery date, so with the mode off a count of 1
// leaves the date out.
int PregnancyModeViewController::numberOfSections(ui::TableView&) { return modeOn() ? 2 : 1; }

int PregnancyModeViewController::numberOfRows(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> PregnancyModeViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCell("PregnancySwitchID");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PregnancySwitchID");
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        cell->textLabel()->setText(Localized("Pregnancy Mode"));
        // Puts the switch back to the stored state, for example to on when the person left the
        // reason screen without ending the mode.
        pregnancySwitch_->setOn(modeOn());
        cell->setAccessoryView(pregnancySwitch_);
        return cell;
    }
    auto cell = table.dequeueReusableCell("DeliveryID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "DeliveryID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    cell->textLabel()->setText(Localized("Delivery Date"));
    const std::optional<Period> pregnancy = MNPregnancyHelper::currentPregnancy();
    // Empty both without a current pregnancy and for one without a date; the row then shows no
    // date text.
    const foundation::OptionalDate due = pregnancy ? pregnancy->date() : std::nullopt;
    cell->detailTextLabel()->setText(due ? foundation::DateFormatter("MMM dd, yyyy").stringFromDate(*due) : std::string());
    return cell;
}

std::optional<std::string> PregnancyModeViewController::titleForFooter(ui::TableView&, int section) {
    if (section != 0) return std::nullopt;
    if (modeOn())
        return Localized("If you've delivered, miscarried, or turned on pregnancy mode by mistake, turn the off the "
                         "pregnancy mode switch.");
    return Localized("Turning on pregnancy mode will pause your period countdown and begin a countdown to your "
                     "delivery date instead.");
}

void PregnancyModeViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section != 1) return;
    showDatePicker();
    table.deselectRow(indexPath, true);
}

void PregnancyModeViewController::enablePregnancyMode() {
    // The switch has already moved when this runs, so isOn() is what the person asks for, while
    // modeOn() still gives the earlier state.
    if (!pregnancySwitch_->isOn()) {
        loadPregnancyOffReasonVC();
        return;
    }
    analytics::AnalyticsClient::first().logEvent("add_pregnantmode");
    analytics::AnalyticsClient::second().logEvent("add_pregnantmode");
    const std::vector<Period> starts = Period::allPeriodStartDates();
    // Taking the last element as the newest relies on the starts being ordered from oldest to
    // newest.
    const foundation::OptionalDate newest = starts.empty() ? std::nullopt : starts.back().date();
    // The due date counts from the newest period start. With none recorded it counts from the
    // start of today: asked at 15:40, the base is today's 00:00, not 15:40.
    const foundation::Date base = newest ? *newest : DateStartOfDay(foundation::Clock::now());
    const bool started = MNPregnancyHelper::startPregnancy(DateByAddingDaysKeepingLocalTime(base, kDaysToDueDate));
    // Reloaded whether or not the start was stored, and before the alert, so that the switch and
    // the date section already match the setting behind it.
    tableView_->reloadData();
    if (!started) ShowChangeNotSavedAlert();
}

void PregnancyModeViewController::showDatePicker() {
    const std::optional<Period> pregnancy = MNPregnancyHelper::currentPregnancy();
    const foundation::OptionalDate due = pregnancy ? pregnancy->date() : std::nullopt;
    // The picker opens on the stored due date, or on the present moment when there is none.
    auto panel = std::make_shared<MNDatePickerView>(Localized("Delivery Date"), due.value_or(foundation::Clock::now()), this);
    LimitToRecordDays(panel->datePicker());
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void PregnancyModeViewController::datePickerView(MNDatePickerView&, foundation::Date date) {
    // Read again rather than kept from when the panel opened; if no pregnancy is current by now,
    // the chosen date is dropped.
    std::optional<Period> pregnancy = MNPregnancyHelper::currentPregnancy();
    if (!pregnancy) return;
    // Another pregnancy's day holds its delivery record, which ending this one there would
    // replace or remove.
    if (MNPregnancyHelper::hasOtherPregnancyOnDay(*pregnancy, date)) {
        ShowAlert("Alert", "That date is already logged.");
        return;
    }
    if (!MNPregnancyHelper::updatePregnancy(*pregnancy, date)) ShowChangeNotSavedAlert();
    tableView_->reloadData();
}

void PregnancyModeViewController::loadPregnancyOffReasonVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<PregnancyOffReasonViewController>("PregnancyOffReasonViewController"), true);
}

void PregnancyModeViewController::cancel() { dismissViewController(true); }
