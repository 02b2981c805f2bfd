/*
 * Shows the temperature, its time and the disregard switch as three table rows and writes each
 * change at once into the note behind note_. The first two rows open a panel and lock the table;
 * the panel's closing message stores the value, unlocks the table and reloads the rows. Keypad
 * input also sets didUpdateTemperature_, which decides whether the delegate hears of it when the
 * screen goes away. Without a note the rows are built from zeros and edits are not stored.
 */
#include "calendar/MNEditTemperatureViewController.h"

#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/TextValues.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "platform/ui/TableViewCell.h"
#include "views/TemperatureEntry.h"

using foundation::Localized;

MNEditTemperatureViewController::MNEditTemperatureViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {}

void MNEditTemperatureViewController::loadView() { tableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void MNEditTemperatureViewController::viewDidLoad() { setTitle(Localized("Temperature")); }

// Kept for the two panels, which are shown with this inset; they use the value of the latest
// layout.
void MNEditTemperatureViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

// The flag is set by keypad input alone, so a changed time or switch does not cause this message.
// It is never cleared, so after a keypad edit each later disappearance reports again, in addition
// to the message sent when the keypad finishes.
void MNEditTemperatureViewController::viewWillDisappear(bool) {
    if (!didUpdateTemperature_) return;
    if (auto* d = delegate_.get()) d->editTemperatureViewControllerDidUpdate(*this);
}

int MNEditTemperatureViewController::numberOfRows(ui::TableView&, int) { return 3; }

// Each row has its own reuse identifier, so a reused cell already has the right style and, in the
// last row, the switch.
std::shared_ptr<ui::TableViewCell> MNEditTemperatureViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.row == 0) {
        auto cell = table.dequeueReusableCell("TempValueID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "TempValueID");
        cell->textLabel()->setText(Localized("Temperature"));
        cell->detailTextLabel()->setText(TemperatureDisplayString(note_ ? note_->temperature() : 0));
        return cell;
    }
    if (indexPath.row == 1) {
        auto cell = table.dequeueReusableCell("TempTimeID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "TempTimeID");
        cell->textLabel()->setText(Localized("Time"));
        const foundation::OptionalDate time = DateFromTimeKey(note_ ? note_->temphhmmss() : 0);
        // A time key that yields no date leaves the detail text blank; otherwise only the time is
        // shown, in the short style.
        cell->detailTextLabel()->setText(
            time ? foundation::DateFormatter::localizedString(*time, foundation::DateFormatter::Style::None,
                                                              foundation::DateFormatter::Style::Short)
                 : "");
        return cell;
    }
    auto cell = table.dequeueReusableCell("ShowPillSwitchID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "ShowPillSwitchID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // Made only with a new cell. A reused one keeps its switch and target, so one change is
        // not reported twice.
        auto sw = std::make_shared<ui::Switch>();
        sw->setTag(kDisregardSwitchTag);
        sw->addTarget(this, &MNEditTemperatureViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(sw);
    }
    cell->textLabel()->setText(Localized("Disregard"));
    // Set on each pass, since a reused cell still shows its earlier state. Without a note the
    // switch is off.
    if (auto* sw = dynamic_cast<ui::Switch*>(cell->accessoryView().get())) sw->setOn(note_ && note_->tempDisregarded() != 0);
    return cell;
}

// The table is locked before a panel opens, so a second tap cannot open another one; the panel's
// closing message unlocks it. The switch row opens nothing.
void MNEditTemperatureViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.row == 0) {
        table.setUserInteractionEnabled(false);
        loadTemperaturePicker();
    } else if (indexPath.row == 1) {
        table.setUserInteractionEnabled(false);
        showDatePicker();
    }
    table.deselectRow(indexPath, true);
}

void MNEditTemperatureViewController::loadTemperaturePicker() {
    // The keypad starts from the text the row shows, not from the stored number.
    auto keypad = std::make_shared<MNNumericKeyboardView>(TemperatureDisplayString(note_ ? note_->temperature() : 0), this);
    keypad->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNEditTemperatureViewController::showDatePicker() {
    const foundation::OptionalDate time = DateFromTimeKey(note_ ? note_->temphhmmss() : 0);
    // Starts at the recorded time, or at midnight if there is none; a default date is the last
    // resort should midnight yield nothing.
    auto panel = std::make_shared<MNDatePickerView>("", time.value_or(DateFromHourMinuteSecond(0, 0, 0).value_or(foundation::Date())),
                                                    0, false, this);
    panel->setSaveOptionTitle(Localized("Done"));
    // datePickerView is the only message from this panel handled here, and it is what unlocks the
    // table again.
    panel->hideCancelOption();
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNEditTemperatureViewController::updateTemperatureWithValue(float value) {
    if (note_) note_->setTemperature(TemperatureFromDisplayValue(value));
}

// Runs while the keypad is still open. It puts the typed text straight into the visible cell and
// leaves the table locked; the row may have no cell at the moment, hence the check.
void MNEditTemperatureViewController::numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) {
    if (auto cell = tableView_->cellForRow({0, 0})) {
        cell->detailTextLabel()->setText(panel.stringValue());
        cell->setNeedsLayout();
    }
    updateTemperatureWithValue(panel.value());
    didUpdateTemperature_ = true;
}

void MNEditTemperatureViewController::numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) {
    // Stored once more, so the note holds the final value even if no update message came before.
    // The reload below then replaces the typed text with the formatted temperature.
    updateTemperatureWithValue(panel.value());
    didUpdateTemperature_ = true;
    tableView_->setUserInteractionEnabled(true);
    tableView_->reloadSections({0}, ui::TableViewRowAnimation::None);
    // Sent last, when the note and the row are up to date.
    if (auto* d = delegate_.get()) d->editTemperatureViewControllerDidUpdate(*this);
}

void MNEditTemperatureViewController::datePickerView(MNDatePickerView&, foundation::Date date) {
    if (note_) note_->setTemphhmmss(static_cast<int>(TimeKeyFromDate(date)));
    tableView_->setUserInteractionEnabled(true);
    tableView_->reloadSections({0}, ui::TableViewRowAnimation::None);
}

void MNEditTemperatureViewController::switchValueChanged(ui::Switch& sender) {
    if (sender.tag() == kDisregardSwitchTag && note_) note_->setTempDisregarded(sender.isOn() ? 1 : 0);
}
