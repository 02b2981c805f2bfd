/*
 * Fills a one-section form from a pregnancy's delivery record, lets the user edit it, and hands
 * the result to MNPregnancyHelper. Tapping a row either focuses a text control or opens a panel. A
 * panel reports back through its delegate messages, which update the stored values and redraw the
 * affected row. Opening a panel or the keyboard closes its rivals and shrinks the table, and
 * closing it gives the table its full height back. Weight and height are converted on the way in
 * and out, so the members stay in pounds and inches. The pregnancy has to be set before the view
 * loads.
 */
#include "fertility/MNPregnancyDeliveryViewController.h"

#include <algorithm>

#include "fertility/MNPregnancyHelper.h"
#include "model/DateFunctions.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

namespace {

// The order is the row order on screen. A new row also needs a new count in numberOfRows and a
// case in cellForRow, where an unlisted row falls into the note cell.
enum Row { BirthdayRow = 0, NameRow, GenderRow, WeightRow, HeightRow, NoteRow };

// Localizes the name and the unit separately and joins them, for example "Weight (kg)".
std::string unitLabel(const char* name, const char* unit) {
    return Localized(name) + " (" + Localized(unit) + ")";
}

} // namespace

// The controls are built here rather than with the view, so the accessors that dereference them
// work before the view is loaded. As members they also keep their content while table cells come
// and go.
MNPregnancyDeliveryViewController::MNPregnancyDeliveryViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    const double width = ui::Screen::applicationFrame().width;
    // Starts at 140 and leaves 20 on the right: with a width of 320 the field spans 140 to 300.
    nameTextField_ = std::make_shared<ui::TextField>(ui::Rect{140, 10, width - 160, 21});
    nameTextField_->setMinimumFontSize(8);
    nameTextField_->setAdjustsFontSizeToFitWidth(true);
    nameTextField_->setAutocorrectionType(ui::AutocorrectionType::No);
    nameTextField_->setTextAlignment(ui::TextAlignment::Right);
    nameTextField_->setTextColor(ui::Color::white(0.55));

    // The segment order defines the stored gender number, which is the segment index plus one:
    // Girl 1, Boy 2, Both 3. Reordering the segments would change the meaning of saved records.
    genderControl_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{Localized("Girl"), Localized("Boy"), Localized("Both")});

    noteTextView_ = std::make_shared<ui::TextView>(ui::Rect{10, 30, width - 20, 100});
    noteTextView_->setFont(ui::Font::systemFont(17));
    noteTextView_->setTextColor(ui::Color::white(0.55));

    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers hold a weak reference, so a notification that arrives after the screen is gone
    // finds null and does nothing.
    ui::Weak<MNPregnancyDeliveryViewController> weak(this);
    keyboardShowObserver_ = center.addObserver(ui::KeyboardWillShowNotification, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->willShowKeyboard(n);
    });
    keyboardHideObserver_ = center.addObserver(ui::KeyboardWillHideNotification, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->willHideKeyboard(n);
    });
}

MNPregnancyDeliveryViewController::~MNPregnancyDeliveryViewController() {
    // The table is shared and may outlive this screen, so its pointers back to it are cleared. It
    // is null when the view was never loaded.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

bool MNPregnancyDeliveryViewController::kilograms() {
    // Zero stands for pounds and inches. The same setting picks the height unit, as there is no
    // separate one.
    return foundation::UserDefaults::standard().integerForKey(WeightUnitKey) != 0;
}

void MNPregnancyDeliveryViewController::loadView() { tableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void MNPregnancyDeliveryViewController::viewDidLoad() {
    setTitle(Localized("Delivery Info"));
    // The day key packs the date as decimal digits: 20210307 splits into month 20210307 / 100 %
    // 100 = 3, day 20210307 % 100 = 7 and year 20210307 / 10000 = 2021.
    const DayKey key = pregnancy_.yyyymmdd();
    const std::optional<MNNote2> note = MNNote2::noteOnMonth(static_cast<int>(key / 100 % 100),
                                                             static_cast<int>(key % 100), static_cast<int>(key / 10000));
    // The day may have no note at all, or a note without delivery data; in both cases the controls
    // keep their initial empty state.
    const bool hasDelivery = note && note->pregnancyInfoNote();
    if (hasDelivery) {
        const MNPregnancyInfoNote& record = *note->pregnancyInfoNote();
        nameTextField_->setText(record.babyName());
        // Undoes the plus one applied in save(). A stored 0, meaning no gender chosen, becomes -1,
        // which selects no segment.
        genderControl_->setSelectedSegmentIndex(record.babyGender() - 1);
        noteTextView_->setText(record.babyNote());
        babyWeight_ = record.babyWeight();
        babyHeight_ = record.babyHeight();
    }
    // Ending the running pregnancy starts without a birthday; the user picks it.
    if (hasDelivery || !pregnancy_.isCurrentPregnancy()) deliveryDate_ = pregnancy_.date();

    // In companion mode the form is for reading: touches are off and no Save button is made, so
    // saveButton_ stays null and later code has to check it.
    if (MNApplicationConfiguration::isCompanionMode()) {
        view()->setUserInteractionEnabled(false);
    } else {
        saveButton_ = ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Bordered, this,
                                              &MNPregnancyDeliveryViewController::save);
        // Saving needs a birthday. With none yet, the button stays disabled until
        // updateDeliveryDateTo() sets one.
        saveButton_->setEnabled(deliveryDate_.has_value());
        navigationItem().setRightBarButtonItem(saveButton_);
    }
    tableView_->setAlwaysBounceVertical(true);
}

// Remembered at layout time because panels opened later are placed above this inset.
void MNPregnancyDeliveryViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

// ---- The form -------------------------------------------------------------------------------

std::string MNPregnancyDeliveryViewController::weightText() const {
    // The stored value is already in pounds, so this branch needs no conversion.
    if (!kilograms()) return PoundsOuncesString(static_cast<float>(babyWeight_));
    // A weight of 0 means nothing was entered and is shown as 0 without conversion; 7.5 pounds
    // comes out as about 3.4 kilograms.
    return WeightValueString(babyWeight_ > 0 ? PoundsToKilograms(static_cast<float>(babyWeight_)) : 0);
}

std::string MNPregnancyDeliveryViewController::heightText() const {
    if (!kilograms()) return HeightValueString(static_cast<float>(babyHeight_));
    return HeightValueString(babyHeight_ > 0 ? InchesToCentimeters(static_cast<float>(babyHeight_)) : 0);
}

std::optional<std::string> MNPregnancyDeliveryViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Delivery Info");
}

std::optional<double> MNPregnancyDeliveryViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    // The note row holds a label from 10 to 30 and a text view from 30 to 130, so 150 leaves 20
    // below them.
    return indexPath.row == NoteRow ? 150 : 44;
}

std::shared_ptr<ui::TableViewCell> MNPregnancyDeliveryViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Reuses a cell with this identifier or creates one. The style takes effect only on creation,
    // so an identifier must always be paired with the same style.
    auto make = [&table](const char* id, ui::TableViewCellStyle style) {
        auto cell = table.dequeueReusableCell(id);
        if (!cell) cell = std::make_shared<ui::TableViewCell>(style, id);
        return cell;
    };
    switch (indexPath.row) {
    case BirthdayRow: {
        auto cell = make("DeliveryDateID", ui::TableViewCellStyle::Value1);
        cell->textLabel()->setText(Localized("Baby's Birthday"));
        cell->detailTextLabel()->setText(
            deliveryDate_ ? foundation::DateFormatter("MMM dd, yyyy").stringFromDate(*deliveryDate_) : std::string());
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        return cell;
    }
    case NameRow: {
        auto cell = make("DeliveryInfoInputID", ui::TableViewCellStyle::Default);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(Localized("Baby's Name"));
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->setAccessoryView(nameTextField_);
        return cell;
    }
    case GenderRow: {
        auto cell = make("DeliveryInfoSegmentedID", ui::TableViewCellStyle::Default);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(Localized("Gender"));
        cell->setAccessoryView(genderControl_);
        return cell;
    }
    case WeightRow:
    case HeightRow: {
        // Weight and height share one identifier, so a reused cell may still show the other row's
        // texts. Both labels are therefore set on every pass.
        auto cell = make("DeliveryInfoValueID", ui::TableViewCellStyle::Value1);
        const bool kg = kilograms();
        if (indexPath.row == WeightRow) {
            cell->textLabel()->setText(unitLabel("Weight", kg ? "kg" : "lbs oz"));
            cell->detailTextLabel()->setText(weightText());
        } else {
            cell->textLabel()->setText(unitLabel("Height", kg ? "cm" : "inches"));
            cell->detailTextLabel()->setText(heightText());
        }
        return cell;
    }
    default: {
        auto cell = table.dequeueReusableCell("DeliveryInfoNotesID");
        // The label and the text view are added only when the cell is created. A reused cell
        // already contains them, and adding the label again would stack copies.
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "DeliveryInfoNotesID");
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            const double width = ui::Screen::applicationFrame().width;
            auto label = std::make_shared<ui::Label>(ui::Rect{15, 10, width - 30, 20});
            label->setFont(cell->textLabel()->font());
            label->setBackgroundColor(ui::Color::clear());
            label->setText(Localized("Write a Love Note to Your Baby"));
            cell->contentView().addSubview(label);
            cell->contentView().addSubview(noteTextView_);
        }
        return cell;
    }
    }
}

void MNPregnancyDeliveryViewController::endTextEditing() {
    nameTextField_->resignFirstResponder();
    noteTextView_->resignFirstResponder();
}

void MNPregnancyDeliveryViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    switch (indexPath.row) {
    case BirthdayRow:
        // The picker is already open, so a second tap leaves it alone. Leaving by break rather
        // than return still reaches the deselect at the end.
        if (datePickerView_) break;
        endTextEditing();
        unloadNumericKeyboard();
        unloadWeightPoundsOuncesPicker();
        // Opening the picker without a birthday takes the current moment at once. The row shows it
        // and Save becomes enabled even if the user never moves the wheels.
        if (!deliveryDate_) updateDeliveryDateTo(foundation::Clock::now());
        loadDatePicker();
        break;
    case NameRow:
        nameTextField_->becomeFirstResponder();
        unloadDatePicker();
        unloadNumericKeyboard();
        unloadWeightPoundsOuncesPicker();
        break;
    case WeightRow:
        // Weight has two possible panels, the keypad for kilograms and the wheels for pounds and
        // ounces, so both are checked. The keypad counts only with the weight tag, since height
        // uses the same member.
        if ((numericKeyboardView_ && numericKeyboardView_->tag() == kWeightKeypadTag) || weightValuePickerView_) break;
        endTextEditing();
        unloadDatePicker();
        unloadNumericKeyboard();
        loadWeightPicker();
        break;
    case HeightRow:
        // A keypad open for weight does not match this tag; it is closed below and replaced by one
        // for height.
        if (numericKeyboardView_ && numericKeyboardView_->tag() == kHeightKeypadTag) break;
        endTextEditing();
        unloadDatePicker();
        unloadNumericKeyboard();
        unloadWeightPoundsOuncesPicker();
        loadHeightPicker();
        break;
    case NoteRow:
        noteTextView_->becomeFirstResponder();
        unloadDatePicker();
        unloadNumericKeyboard();
        unloadWeightPoundsOuncesPicker();
        // Brings the tall note row to the bottom edge of the table, which shrinks when the
        // keyboard appears.
        table.scrollToRow({0, NoteRow}, ui::TableViewScrollPosition::Bottom, true);
        break;
    default:
        break;
    }
    table.deselectRow(indexPath, true);
}

// ---- Panels ---------------------------------------------------------------------------------

void MNPregnancyDeliveryViewController::loadDatePicker() {
    auto panel = std::make_shared<MNDatePickerView>(Localized("Delivery Date"),
                                                    deliveryDate_.value_or(foundation::Clock::now()), this);
    LimitToRecordDays(panel->datePicker());
    panel->setSaveOptionTitle(Localized("Done"));
    panel->hideCancelOption();
    datePickerView_ = panel;
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNPregnancyDeliveryViewController::unloadDatePicker() {
    // The local copy keeps the panel alive during the call. Its messages come back to this object
    // and reset the member, which could otherwise destroy the panel inside its own method.
    if (auto panel = datePickerView_) panel->cancel();
}

void MNPregnancyDeliveryViewController::loadWeightPicker() {
    // Kilograms are typed as one decimal number on the keypad; pounds and ounces are two whole
    // numbers and get wheels.
    if (kilograms()) loadWeightKgPicker();
    else loadWeightPoundsOuncesPicker();
}

void MNPregnancyDeliveryViewController::loadWeightKgPicker() {
    const float pounds = static_cast<float>(babyWeight_);
    // The keypad works in the user's unit, so a stored weight is converted before it is shown.
    // Zero passes through unchanged.
    const bool convert = foundation::UserDefaults::standard().integerForKey(WeightUnitKey) == 1 && pounds > 0;
    loadNumericKeyboardViewWithStringValue(WeightValueString(convert ? PoundsToKilograms(pounds) : pounds), kWeightKeypadTag);
}

void MNPregnancyDeliveryViewController::pickerRowsForWeight(double pounds, int* poundsRow, int* ouncesRow) {
    // Both stay 0 when no weight is stored, which selects the first row of each column.
    int wholePounds = 0, ounces = 0;
    if (pounds > 0) SplitPoundsOunces(static_cast<float>(pounds), &wholePounds, &ounces);
    // The split can round the ounces up to 16, for which there is no row. 7 pounds 16 ounces
    // becomes 8 pounds 0 ounces. The carry comes before the clamp, so 25 pounds 16 ounces becomes
    // 26 and 0, and ends on rows 25 and 0.
    if (ounces >= 16) {
        wholePounds += ounces / 16;
        ounces %= 16;
    }
    *poundsRow = std::clamp(wholePounds, 0, kMaxPickerPounds);
    *ouncesRow = std::clamp(ounces, 0, 15);
}

void MNPregnancyDeliveryViewController::loadWeightPoundsOuncesPicker() {
    // Both lists start at 0, so a row index is also its number of pounds or ounces;
    // valuePickerView() relies on that.
    std::vector<std::vector<std::string>> columns = {
        NumberedLabelList(0, kMaxPickerPounds, Localized("%d lb"), Localized("%d lbs")),
        NumberedLabelList(0, 15, Localized("%d oz"), Localized("%d oz")),
    };
    // The stored weight stays as it is until a row is picked.
    int poundsRow = 0, ouncesRow = 0;
    pickerRowsForWeight(babyWeight_, &poundsRow, &ouncesRow);
    // The picker reports one column at a time and the other is taken from these members. Without
    // this start, changing just the ounces would combine them with old pounds.
    babyWeightPounds_ = poundsRow;
    babyWeightOunces_ = ouncesRow;
    auto panel = std::make_shared<MNValuePickerView>(std::move(columns), std::vector<int>{poundsRow, ouncesRow}, this);
    weightValuePickerView_ = panel;
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNPregnancyDeliveryViewController::unloadWeightPoundsOuncesPicker() {
    // As with the date picker, the copy holds the panel while hide() leads to messages that reset
    // the member.
    if (auto panel = weightValuePickerView_) panel->hide();
}

void MNPregnancyDeliveryViewController::loadHeightPicker() {
    const float inches = static_cast<float>(babyHeight_);
    // The weight unit setting decides here too: with kilograms chosen, a stored 20 inches opens as
    // 50.8 centimetres.
    const bool convert = foundation::UserDefaults::standard().integerForKey(WeightUnitKey) == 1 && inches > 0;
    loadNumericKeyboardViewWithStringValue(HeightValueString(convert ? InchesToCentimeters(inches) : inches), kHeightKeypadTag);
}

void MNPregnancyDeliveryViewController::loadNumericKeyboardViewWithStringValue(const std::string& value, long tag) {
    auto keypad = std::make_shared<MNNumericKeyboardView>(value, this);
    // The tag must be set before the keypad is shown, because the will-show message reads it to
    // choose the row to scroll to.
    keypad->setTag(tag);
    numericKeyboardView_ = keypad;
    keypad->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNPregnancyDeliveryViewController::unloadNumericKeyboard() {
    // Copied for the same reason as in the other unload methods: the hide and finish messages
    // reset the member.
    if (auto keypad = numericKeyboardView_) keypad->cancel();
}

// ---- Values ---------------------------------------------------------------------------------

void MNPregnancyDeliveryViewController::updateDeliveryDateTo(foundation::Date date) {
    deliveryDate_ = date;
    // The button is missing in companion mode and before the view is loaded.
    if (saveButton_) saveButton_->setEnabled(true);
    tableView_->reloadRows({{0, BirthdayRow}}, ui::TableViewRowAnimation::None);
}

void MNPregnancyDeliveryViewController::updateWeightWithValue(float value) {
    // The value arrives in the user's unit and is stored in pounds, so 3.4 typed as kilograms is
    // kept as about 7.5. Zero or a value in pounds is stored as it is.
    babyWeight_ = value > 0 && foundation::UserDefaults::standard().integerForKey(WeightUnitKey) == 1
                      ? KilogramsToPounds(value)
                      : value;
}

void MNPregnancyDeliveryViewController::updateHeightWithValue(float value) {
    // Mirrors the weight: 50 typed as centimetres is kept as about 19.7 inches.
    babyHeight_ = value > 0 && foundation::UserDefaults::standard().integerForKey(WeightUnitKey) == 1
                      ? CentimetersToInches(value)
                      : value;
}

// ---- Panel messages -------------------------------------------------------------------------

void MNPregnancyDeliveryViewController::datePickerView(MNDatePickerView&, foundation::Date date) {
    updateDeliveryDateTo(date);
    datePickerView_.reset();
}

void MNPregnancyDeliveryViewController::datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) {
    // Takes over the date while the picker is still open, so the row follows it and a later cancel
    // keeps the last reported date.
    updateDeliveryDateTo(date);
}

// Only the panel is dropped; deliveryDate_ is not rolled back.
void MNPregnancyDeliveryViewController::datePickerViewDidCancel(MNDatePickerView&) { datePickerView_.reset(); }

void MNPregnancyDeliveryViewController::datePickerViewWillShow(MNDatePickerView& panel) {
    // didSelectRow() has closed these already, but loadDatePicker() can also be called directly,
    // and two panels must not share the space.
    unloadNumericKeyboard();
    unloadWeightPoundsOuncesPicker();
    shrinkTableForPanel(panel.frame().height, BirthdayRow);
}

void MNPregnancyDeliveryViewController::datePickerViewWillHide(MNDatePickerView&) { restoreTableHeight(); }

// Component 0 is the pounds column, the other the ounces. With 7 pounds standing and ounces row 10
// picked, the weight becomes 7 + 10 / 16 = 7.625 pounds.
void MNPregnancyDeliveryViewController::valuePickerView(MNValuePickerView&, int index, int component) {
    if (component == 0) babyWeightPounds_ = index;
    else babyWeightOunces_ = index;
    babyWeight_ = PoundsOuncesToPounds(babyWeightPounds_, babyWeightOunces_);
    tableView_->reloadRows({{0, WeightRow}}, ui::TableViewRowAnimation::Automatic);
}

void MNPregnancyDeliveryViewController::valuePickerViewDidFinish(MNValuePickerView&) { weightValuePickerView_.reset(); }

void MNPregnancyDeliveryViewController::valuePickerViewWillShow(MNValuePickerView& panel) {
    unloadDatePicker();
    unloadNumericKeyboard();
    shrinkTableForPanel(panel.frame().height, WeightRow);
}

void MNPregnancyDeliveryViewController::valuePickerViewViewWillHide(MNValuePickerView&) {
    // The finish message resets the member too; a second reset of an empty pointer does nothing,
    // so their order does not matter.
    weightValuePickerView_.reset();
    restoreTableHeight();
}

void MNPregnancyDeliveryViewController::numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) {
    const bool weight = panel.tag() == kWeightKeypadTag;
    // Shown as typed while typing; formatted again after Done.
    if (auto cell = tableView_->cellForRow({0, weight ? WeightRow : HeightRow})) {
        // Writes into the visible cell instead of reloading the row, since a reload would format
        // the stored number and replace half-typed input. The layout pass fits the label to its
        // new text.
        cell->detailTextLabel()->setText(panel.stringValue());
        cell->setNeedsLayout();
    }
    // Stored on every key press, so saving with the keypad still open includes what was typed.
    if (weight) updateWeightWithValue(panel.value());
    else updateHeightWithValue(panel.value());
}

void MNPregnancyDeliveryViewController::numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) {
    // The tag is read before the member is reset below. That reset may release the last reference
    // to the panel, so the panel must not be used after it.
    const bool weight = panel.tag() == kWeightKeypadTag;
    if (weight) updateWeightWithValue(panel.value());
    else updateHeightWithValue(panel.value());
    numericKeyboardView_.reset();
    tableView_->reloadRows({{0, weight ? WeightRow : HeightRow}}, ui::TableViewRowAnimation::None);
}

void MNPregnancyDeliveryViewController::numericKeyboardViewWillShow(MNNumericKeyboardView& panel) {
    // The numeric keypad is not closed here, because it is the very panel that is about to appear.
    unloadDatePicker();
    unloadWeightPoundsOuncesPicker();
    shrinkTableForPanel(panel.frame().height, panel.tag() == kWeightKeypadTag ? WeightRow : HeightRow);
}

void MNPregnancyDeliveryViewController::numericKeyboardViewWillHide(MNNumericKeyboardView&) {
    numericKeyboardView_.reset();
    restoreTableHeight();
}

// ---- Room for panels and the keyboard -----------------------------------------------------------

void MNPregnancyDeliveryViewController::shrinkTableForPanel(double panelHeight, int rowToShow) {
    ui::Animation::animate(kPanelAnimationDuration, [this, panelHeight, rowToShow] {
        // Starts from the full bounds rather than the table's current frame, so shrinking twice in
        // a row does not add up. A view 480 high with a panel of 260 leaves a table of 220.
        ui::Rect f = view()->bounds();
        f.height = std::max(0.0, f.height - panelHeight);
        tableView_->setFrame(f);
        tableView_->scrollToRow({0, rowToShow}, ui::TableViewScrollPosition::Bottom, true);
    });
}

void MNPregnancyDeliveryViewController::restoreTableHeight() {
    ui::Animation::animate(kPanelAnimationDuration, [this] { tableView_->setFrame(view()->bounds()); });
}

void MNPregnancyDeliveryViewController::willShowKeyboard(const foundation::Notification& n) {
    // The observers exist from construction on, so a keyboard raised for another screen can arrive
    // here before the table exists.
    if (!isViewLoaded()) return;
    unloadDatePicker();
    unloadNumericKeyboard();
    unloadWeightPoundsOuncesPicker();
    const ui::Rect end = ui::Keyboard::frameFromJSON(n.userInfo.json().value(ui::KeyboardFrameEndKey, nlohmann::json()));
    // The keyboard frame is in window coordinates and has to be converted, as the view need not
    // start at the top of the window.
    const double top = view()->convertFromWindow({end.x, end.y}).y;
    // Only the part that overlaps the view counts: with a height of 480 and the keyboard's top at
    // 264 it is 216, and with the top below the view it is 0.
    const double keyboardHeight = std::max(0.0, view()->bounds().height - top);
    ui::Animation::animate(kPanelAnimationDuration, [this, keyboardHeight] {
        ui::Rect f = view()->bounds();
        f.height = std::max(0.0, f.height - keyboardHeight);
        tableView_->setFrame(f);
    });
}

void MNPregnancyDeliveryViewController::willHideKeyboard(const foundation::Notification&) {
    if (!isViewLoaded()) return;
    restoreTableHeight();
}

// ---- Saving ---------------------------------------------------------------------------------

void MNPregnancyDeliveryViewController::save() {
    // The disabled button prevents this case on screen, but save() is public and the date is
    // dereferenced below.
    if (!deliveryDate_) return;
    // A returned text is the reason the date is not accepted. It is shown and nothing is written.
    if (auto refusal = MNPregnancyHelper::endDateRefusal(pregnancy_, *deliveryDate_)) {
        ShowAlert("Alert", *refusal);
        return;
    }
    const int segment = genderControl_->selectedSegmentIndex();
    // No selection is reported as a negative index and stored as 0, which viewDidLoad() turns back
    // into no selection. Weight and height go out in pounds and inches whatever the user's unit.
    const nlohmann::json info = MNPregnancyHelper::babyInfo(nameTextField_->text(), noteTextView_->text(),
                                                            segment >= 0 ? segment + 1 : 0, babyWeight_, babyHeight_);
    // A running pregnancy is ended with this date, while one that has already ended just has its
    // delivery data rewritten.
    const bool saved = pregnancy_.isCurrentPregnancy()
                           ? MNPregnancyHelper::turnOffPregnancy(pregnancy_, *deliveryDate_, info)
                           : MNPregnancyHelper::updatePregnancy(pregnancy_, *deliveryDate_, info);
    // The form stays open with what was entered, for another try.
    if (!saved) {
        ShowChangeNotSavedAlert();
        return;
    }
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}
