/*
 * Edits one custom reminder in a grouped table: a text row, four frequency rows and, for a stored
 * reminder, a delete row. One JSON record keeps the reminder as handed in and a second takes the
 * edits; a null first record means a new reminder. Tapping a frequency may swap in a default
 * record, locks the table and opens a picker panel. The panel's callbacks write day and time into
 * the edited record, and its end unlocks the table. Saving adds the text and hands the record to
 * the notification service.
 */
#include "reminders/AlertCustomViewController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "reminders/AlertDaysViewController.h"
#include "reminders/MNNotificationService.h"
#include "reminders/ReminderTableLayout.h"

namespace ni = notification_info;
using foundation::Localized;

namespace {

// The frequency keys in row order.
const char* const kFrequencyKeys[] = {ni::Daily, ni::Weekly, ni::Monthly, ni::EveryXDays};
// Runs parallel to kFrequencyKeys: a row number indexes both arrays, so they must keep the same
// order and length. These are lookup keys for Localized, not final text.
const char* const kFrequencyTitles[] = {"Daily", "Weekly", "Monthly", "Every x Days"};

// Gives -1 for a key that is not in the list; as table rows start at 0, no row then counts as
// chosen.
int rowOfKey(const std::string& key) {
    for (int row = 0; row < 4; ++row)
        if (key == kFrequencyKeys[row]) return row;
    return -1;
}

// Works on its own copy and fills the first "%d" only: "Every %d Days" with 3 gives "Every 3
// Days". A translation without the placeholder comes back unchanged.
std::string fillNumber(std::string format, std::int64_t number) {
    if (auto at = format.find("%d"); at != std::string::npos) format.replace(at, 2, std::to_string(number));
    return format;
}

} // namespace

std::string DailyReminderTimeText(const NotificationInfo& info) {
    const foundation::OptionalDate time = ni::date(info, ni::Time);
    if (!time) return {};
    foundation::DateFormatter formatter(foundation::DateFormatter::Style::None, foundation::DateFormatter::Style::Short);
    // The fixed locale keeps this text the same whatever the user's region; the other frequency
    // rows use ReminderTimeText, which sets no locale.
    formatter.setLocaleIdentifier("en_US_POSIX");
    return formatter.stringFromDate(*time);
}

// The text field is made here and not with its cell, so its text outlives table reloads and can be
// read by canSave at any time. It leaves 20 points on each side: a width of 320 gives a field of
// 280.
AlertCustomViewController::AlertCustomViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    const double width = ApplicationFrameSize().width;
    alertTextField_ = std::make_shared<ui::TextField>(ui::Rect{20, 8, width - 40, 30});
    alertTextField_->setPlaceholder(Localized("Enter alert text"));
    alertTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    alertTextField_->setDelegate(this);
    alertTextField_->addTarget(this, &AlertCustomViewController::textChanged, ui::ControlEvent::EditingChanged);
}

// Both records start equal. From here on the first is the reference for replacing, deleting and
// resetting, and the second takes the changes.
void AlertCustomViewController::setCurrentNotificationInfo(const NotificationInfo& info) {
    currentNotificationInfo_ = info;
    editedNotificationInfo_ = info; // null for a new reminder
}

// A new reminder has a null edited record until a frequency is chosen, so both a frequency and a
// text are needed. The text is not trimmed: a single space counts as text.
bool AlertCustomViewController::canSave() const {
    return !editedNotificationInfo_.is_null() && !alertTextField_->text().empty();
}

// Several methods use tbView_ without a null check, so they need the view to be loaded first.
void AlertCustomViewController::loadView() { tbView_ = ui::loadGroupedTableScreen(*this, this, this); }

void AlertCustomViewController::viewDidLoad() {
    setTitle(Localized("Custom Alert"));
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Plain, this, &AlertCustomViewController::saveNotification));
    SetUpReminderTable(*tbView_);
    // The text goes in before the button is updated, because canSave reads the field and not the
    // record.
    alertTextField_->setText(ni::string(editedNotificationInfo_, ni::Message));
    updateSaveButton();
}

// The check for empty text keeps the field from taking the focus again when the screen reappears
// with text already typed.
void AlertCustomViewController::viewDidAppear(bool) {
    // A new reminder starts with its text.
    if (currentNotificationInfo_.is_null() && alertTextField_->text().empty()) alertTextField_->becomeFirstResponder();
}

void AlertCustomViewController::viewWillLayoutSubviews() {
    // Kept from the last layout because each picker panel is given this inset when it is shown.
    viewBottomInset_ = LayoutReminderTable(*this, *tbView_);
}

void AlertCustomViewController::updateSaveButton() {
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(canSave());
}

void AlertCustomViewController::textChanged() {
    // The screen may be gone when the delay ends; the weak reference then yields null and nothing
    // is done. Each change queues its own check, and as every check reads the text of that moment,
    // several in a row do no harm.
    ui::Weak<AlertCustomViewController> weak(this);
    foundation::dispatchAfter(kSaveReevaluationDelay, [weak] {
        if (auto* self = weak.get()) self->updateSaveButton();
    });
}

bool AlertCustomViewController::shouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// ---- Table -------------------------------------------------------------------------------------

int AlertCustomViewController::numberOfSections(ui::TableView&) { return currentNotificationInfo_.is_null() ? 2 : 3; }

// The last case is the single delete row, which numberOfSections offers only when a stored
// reminder is being edited.
int AlertCustomViewController::numberOfRows(ui::TableView&, int section) {
    switch (section) {
    case 0: return 1;
    case 1: return 4;
    default: return 1;
    }
}

std::optional<std::string> AlertCustomViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 1) return Localized("Choose alert frequency");
    return std::nullopt;
}

// Called for the chosen row only, since the fields read here belong to the frequency in the edited
// record. In English, a day of month of 15 gives "Day 15, " followed by the time.
std::string AlertCustomViewController::detailForRow(int row) const {
    const NotificationInfo& info = editedNotificationInfo_;
    switch (row) {
    case 0: return DailyReminderTimeText(info);
    case 1: {
        const auto names = foundation::DateFormatter().weekdayNames();
        const auto day = ni::integer(info, ni::DayOfWeek);
        // The stored day is a zero-based index into the names. With seven names, 6 gives the last
        // one, while 7 or -1 falls back to the first.
        const std::string name = day >= 0 && static_cast<size_t>(day) < names.size() ? names[static_cast<size_t>(day)] : names.front();
        return name + ", " + ReminderTimeText(info);
    }
    case 2: return Localized("Day") + " " + std::to_string(ni::integer(info, ni::DayOfMonth)) + ", " + ReminderTimeText(info);
    default: return fillNumber(Localized("Every %d Days"), ni::integer(info, ni::DayInterval)) + ", " + ReminderTimeText(info);
    }
}

std::shared_ptr<ui::TableViewCell> AlertCustomViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TextCell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // Each newly made text cell receives the same field object, so what was typed stays
        // visible after a reload.
        cell->contentView().addSubview(alertTextField_);
        return cell;
    }
    if (ip.section == 2) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "DeleteCell");
        cell->textLabel()->setText(Localized("Delete Alert"));
        cell->textLabel()->setTextColor(ui::Color::redColor());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        return cell;
    }
    auto cell = table.dequeueReusableCell("FrequencyCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "FrequencyCell");
    cell->textLabel()->setText(Localized(kFrequencyTitles[std::clamp(ip.row, 0, 3)]));
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setMinimumScaleFactor(0.5);
    cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->detailTextLabel()->setMinimumScaleFactor(0.5);
    // The null test comes first, so a new reminder without a frequency shows no checkmark on any
    // row.
    const bool chosen = !editedNotificationInfo_.is_null() && rowOfKey(ni::string(editedNotificationInfo_, ni::Key)) == ip.row;
    if (chosen) {
        cell->setAccessoryView(ReminderCheckmarkView());
        cell->detailTextLabel()->setText(detailForRow(ip.row));
    } else {
        // A reused cell may still carry the checkmark and detail of another row, so both are
        // cleared here.
        cell->setAccessoryView(nullptr);
        cell->detailTextLabel()->setText("");
    }
    return cell;
}

void AlertCustomViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) return;
    alertTextField_->resignFirstResponder();
    if (ip.section == 2) {
        table.deselectRow(ip, true);
        deleteAlert();
        return;
    }
    // The row indexes kFrequencyKeys next, so anything outside 0 to 3 has to stop here.
    if (ip.row < 0 || ip.row > 3) return;
    const std::string key = kFrequencyKeys[ip.row];
    // Tapping the frequency already chosen keeps its edited day and time and just reopens the
    // panel. Going from weekly to monthly and back gives the weekly defaults, because the record
    // was replaced each time.
    if (editedNotificationInfo_.is_null() || ni::string(editedNotificationInfo_, ni::Key) != key) {
        // Another frequency starts from its defaults under a new identity; the text stays.
        editedNotificationInfo_ = MNNotificationService::sharedService().defaultNotificationInfoForCustomWithKey(key);
    }
    updateSaveButton();
    // Stays locked while the panel is open, so that the frequency cannot change under it and its
    // callbacks write into the matching record. datePickerView or intervalTimePickerViewDidFinish
    // unlocks it.
    table.setUserInteractionEnabled(false);
    switch (ip.row) {
    case 0: showTimePicker(); break;
    case 1: showWeeklyDatePicker(); break;
    case 2: showMonthlyDatePicker(); break;
    default: showEveryXDaysDatePicker(); break;
    }
    // The whole table is reloaded because the checkmark may leave one row and appear on another;
    // later changes of day or time touch a single row.
    table.reloadData();
    table.deselectRow(ip, true);
}

void AlertCustomViewController::reloadFrequencyRow(int row) { tbView_->reloadRows({{1, row}}, ui::TableViewRowAnimation::None); }

// ---- Panels ------------------------------------------------------------------------------------

namespace {
// A record without a time opens the panel at a default-constructed date; the record itself is not
// changed by this.
foundation::Date editedTime(const NotificationInfo& info) { return ni::date(info, ni::Time).value_or(foundation::Date()); }
int editedInt(const NotificationInfo& info, const char* key) { return static_cast<int>(ni::integer(info, key)); }
} // namespace

void AlertCustomViewController::showTimePicker() {
    auto panel = std::make_shared<MNDatePickerView>("", editedTime(editedNotificationInfo_), 0, false, this);
    panel->datePicker().setMinuteInterval(5);
    panel->setSaveOptionTitle(Localized("Done"));
    // Unlocking the table depends on datePickerView being called, so the panel is set up with Done
    // as its way out.
    panel->hideCancelOption();
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void AlertCustomViewController::showWeeklyDatePicker() {
    // The panel starts from the edited record, not the stored one, so reopening it shows changes
    // that are not saved yet.
    MNIntervalTimePickerView::withDayOfWeek(editedInt(editedNotificationInfo_, ni::DayOfWeek), editedTime(editedNotificationInfo_), this)
        ->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void AlertCustomViewController::showMonthlyDatePicker() {
    MNIntervalTimePickerView::withDayOfMonth(editedInt(editedNotificationInfo_, ni::DayOfMonth), editedTime(editedNotificationInfo_), this)
        ->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void AlertCustomViewController::showEveryXDaysDatePicker() {
    MNIntervalTimePickerView::withDayInterval(editedInt(editedNotificationInfo_, ni::DayInterval),
                                              editedTime(editedNotificationInfo_), this)
        ->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void AlertCustomViewController::datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) {
    // Writing a key into a null JSON value would turn it into an object, and canSave would then
    // accept a record that has no frequency.
    if (editedNotificationInfo_.is_null()) return;
    editedNotificationInfo_[ni::Time] = ni::dateValue(date);
    reloadFrequencyRow(0);
}

void AlertCustomViewController::datePickerView(MNDatePickerView&, foundation::Date) { tbView_->setUserInteractionEnabled(true); }

bool AlertCustomViewController::intervalTimePickerViewDidSelectDayOfWeek(MNIntervalTimePickerView&, int dayOfWeek,
                                                                        foundation::Date time) {
    if (editedNotificationInfo_.is_null()) return true;
    // Time and day are written together before the reload, so that the row's detail is built from
    // a matching pair.
    editedNotificationInfo_[ni::Time] = ni::dateValue(time);
    editedNotificationInfo_[ni::DayOfWeek] = dayOfWeek;
    reloadFrequencyRow(1);
    return true;
}

bool AlertCustomViewController::intervalTimePickerViewDidSelectDayOfMonth(MNIntervalTimePickerView&, int dayOfMonth,
                                                                         foundation::Date time) {
    if (editedNotificationInfo_.is_null()) return true;
    editedNotificationInfo_[ni::Time] = ni::dateValue(time);
    editedNotificationInfo_[ni::DayOfMonth] = dayOfMonth;
    reloadFrequencyRow(2);
    return true;
}

bool AlertCustomViewController::intervalTimePickerViewDidSelectDayInterval(MNIntervalTimePickerView&, int dayInterval,
                                                                          foundation::Date time) {
    if (editedNotificationInfo_.is_null()) return true;
    editedNotificationInfo_[ni::Time] = ni::dateValue(time);
    editedNotificationInfo_[ni::DayInterval] = dayInterval;
    reloadFrequencyRow(3);
    return true;
}

void AlertCustomViewController::intervalTimePickerViewDidFinish(MNIntervalTimePickerView&) {
    tbView_->setUserInteractionEnabled(true);
}

// ---- Saving and deleting -----------------------------------------------------------------------

void AlertCustomViewController::saveNotification() {
    // Checked again although the button is disabled when saving is not possible: the button
    // follows the text with a delay and may still be enabled just after the text was cleared.
    if (!canSave()) return;
    // The text enters the record only now, which is why replacing the record on a change of
    // frequency cannot lose it.
    editedNotificationInfo_[ni::Message] = alertTextField_->text();
    editedNotificationInfo_[ni::Enabled] = true;
    // For every x days this is the first day of the series.
    editedNotificationInfo_[ni::Date] = ni::dateValue(foundation::Clock::now());
    auto& service = MNNotificationService::sharedService();
    // A stored reminder is replaced in one step, so a refusal can never lose it.
    const int result = currentNotificationInfo_.is_null()
                           ? service.scheduleNotificationWithInfo(editedNotificationInfo_)
                           : service.replaceNotificationWithInfo(currentNotificationInfo_, editedNotificationInfo_);
    // This screen is also passed as the alert delegate; didDismissWithButtonIndex handles the
    // limit alert by its tag.
    FinishReminderSave(result, *this, this);
}

void AlertCustomViewController::deleteAlert() {
    auto alert = std::make_shared<ui::AlertView>("", Localized("Do you want to delete this alert?"), this, Localized("Cancel"),
                                                 std::vector<std::string>{Localized("OK")});
    // The tag tells this alert from the limit alert when it is dismissed. Cancel has button index
    // 0 and OK has 1, and only 1 deletes.
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void AlertCustomViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() == kLimitAlertTag) {
        // Nothing stored changed; a stored reminder shows its stored values again, while the
        // text field keeps what was typed.
        if (!currentNotificationInfo_.is_null()) {
            editedNotificationInfo_ = currentNotificationInfo_;
            tbView_->reloadData();
        }
    } else if (alert.tag() == kDeleteAlertTag && buttonIndex == 1) {
        // The reminder is deleted by its stored record, not the edited one, whose identity may
        // have changed with the frequency. If that fails, the screen stays open with an alert; it
        // is popped only after success.
        if (!MNNotificationService::sharedService().deleteNotificationWithNotificationInfo(currentNotificationInfo_)) {
            ShowReminderRefusedAlert(MNScheduleNotSaved, this);
            return;
        }
        if (auto* nav = navigationController()) nav->popViewController(true);
    }
}
