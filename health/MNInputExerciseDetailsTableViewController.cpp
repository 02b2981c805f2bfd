/*
 * Runs a two-row form in which the minutes typed drive the calories, and puts the result into a
 * note on Done. viewDidLoad copies the starting figures into two text fields; from then on the
 * fields' text is what counts. In mode 0 an edit of the minutes leads, after a short delay, to
 * updateCaloriesBurned, while in mode 1 the calories are open for typing. The weight behind the
 * calculation is looked up whenever the screen appears. The note is changed in memory first, and
 * the notification follows the dismissal.
 */
#include "health/MNInputExerciseDetailsTableViewController.h"

#include "health/MNActivateCalorieCalculatorTableViewController.h"
#include "health/MNExerciseCalculator.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "model/MNNote2.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {

// Seconds to wait after a keystroke before the field's new text is read.
constexpr double kTypingDelay = 0.3;

std::shared_ptr<ui::TextField> MakeNumberField(const std::string& placeholder) {
    auto field = std::make_shared<ui::TextField>(ui::Rect{0, 0, 80, 21});
    field->setKeyboardType(ui::KeyboardType::NumberPad);
    field->setTextAlignment(ui::TextAlignment::Right);
    field->setTextColor(ui::Color::gray());
    field->setPlaceholder(placeholder);
    return field;
}

// Zero gives an empty text, so the field shows its placeholder and not a typed-looking figure.
std::string CaloriesFieldText(float calories) { return calories > 0 ? FillFloatFormat("%.0f", calories) : ""; }

} // namespace

void MNInputExerciseDetailsTableViewController::viewDidLoad() {
    setTitle(Localized("Input Exercise"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
        Localized("Done"), ui::BarButtonItemStyle::Done, this, &MNInputExerciseDetailsTableViewController::done));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        Localized("Cancel"), ui::BarButtonItemStyle::Plain, this, &MNInputExerciseDetailsTableViewController::cancel));

    minutesTextField_ = MakeNumberField(Localized("e.g. 40"));
    minutesTextField_->setText(minutes_ > 0 ? FillFloatFormat("%.0f", minutes_) : "");
    minutesTextField_->setDelegate(this);
    caloriesTextField_ = MakeNumberField("0");
    caloriesTextField_->setText(CaloriesFieldText(calories_));
    caloriesTextField_->setDelegate(this);
    caloriesTextField_->setEnabled(calculationMode_ == 1);

    footerView_ = std::make_shared<ui::View>();
    footerView_->setBackgroundColor(ui::Color::clear());
    infoLabel_ = std::make_shared<ui::Label>();
    infoLabel_->setFont(ui::Font::systemFont(15));
    infoLabel_->setTextColor(ui::Color::gray());
    infoLabel_->setNumberOfLines(0);
    infoLabel_->setBackgroundColor(ui::Color::clear());
    calculationModeSwitch_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{Localized("Auto"), Localized("Manual")});
    // The segment index is the mode itself: 0 is Auto, 1 is Manual. Changing the order of the
    // titles would change what the modes mean.
    calculationModeSwitch_->setSelectedSegmentIndex(static_cast<int>(calculationMode_));
    calculationModeSwitch_->addTarget(this, &MNInputExerciseDetailsTableViewController::calculationModeChanged,
                                      ui::ControlEvent::ValueChanged);
    footerView_->addSubview(infoLabel_);
    footerView_->addSubview(calculationModeSwitch_);
    updateDoneButton();
    layoutFooter();
}

void MNInputExerciseDetailsTableViewController::layoutFooter() {
    if (!footerView_) return;
    infoLabel_->setText(Localized(calculationMode_ == 0
                                      ? "Calories burned is calculated using your current weight, the number of minutes "
                                        "spent and the MET of the activity."
                                      : "Calories burned can be manually inputted."));
    const double inset = tableView()->separatorInset().left;
    const double width = ApplicationFrameSize().width;
    const double labelWidth = std::max(0.0, width - 2 * inset);
    // The height depends on the text set above, so the text has to come first. With a width of
    // 390, an inset of 16 and a label 36 high, the label is 358 wide, the switch sits at x 204 and
    // y 46, and the footer is 85 high.
    const double labelHeight = TextSizeForLabel(infoLabel_->text(), ui::Font::systemFont(15), 0, labelWidth).height;
    infoLabel_->setFrame({inset, 0, labelWidth, labelHeight});
    calculationModeSwitch_->setFrame({width - inset - 170, labelHeight + 10, 170, 29});
    footerView_->setFrame({0, 0, width, labelHeight + 10 + 29 + 10});
    tableView()->setTableFooterView(footerView_);
}

void MNInputExerciseDetailsTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // Looked up on each appearance, so a weight entered on the calculator screen counts after the
    // return. It must precede updateCaloriesBurned, which multiplies nothing itself but passes
    // this value on. In Auto the calories set by the caller are replaced here.
    latestWeight_ = note_ ? ExerciseCalculatorWeight(*note_) : 0;
    if (calculationMode_ == 0) updateCaloriesBurned();
    shouldPromptForWeight_ = latestWeight_ <= 0;
}

std::optional<std::string> MNInputExerciseDetailsTableViewController::titleForHeader(ui::TableView&, int) {
    return Localized(exercise_.name());
}

std::shared_ptr<ui::TableViewCell> MNInputExerciseDetailsTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // The rows have separate identifiers because each carries its own text field as accessory; a
    // cell reused for the other row would have to swap fields.
    const char* identifier = indexPath.row == 0 ? "MinutesCellID" : "CaloriesCellID";
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->textLabel()->setText(Localized(indexPath.row == 0 ? "Minutes Performed" : "Calories Burned"));
    cell->setAccessoryView(indexPath.row == 0 ? minutesTextField_ : caloriesTextField_);
    return cell;
}

void MNInputExerciseDetailsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row == 0 && minutesTextField_) minutesTextField_->becomeFirstResponder();
}

bool MNInputExerciseDetailsTableViewController::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string&) {
    if (&field != minutesTextField_.get()) return true;
    // The field changes after this answer; what follows it runs a moment later.
    ui::Weak<MNInputExerciseDetailsTableViewController> weak(this);
    // Held weakly, since the screen may be dismissed before the delay is over.
    foundation::dispatchAfter(kTypingDelay, [weak] {
        if (auto* self = weak.get()) self->updateDoneButton();
    });
    if (calculationMode_ != 0) return true;
    // Without a weight the first edit brings the prompt in place of a calculation; later edits
    // calculate as usual. The flag is set before the delay, so a second key pressed within 0.3
    // seconds does not raise a second alert.
    if (shouldPromptForWeight_ && !hasPromptedForWeight_) {
        hasPromptedForWeight_ = true;
        foundation::dispatchAfter(kTypingDelay, [weak] {
            auto* self = weak.get();
            if (!self) return;
            auto alert = std::make_shared<ui::AlertController>(
                "", Localized("Input your weight to auto-calculate calories burned from this exercise."),
                ui::AlertControllerStyle::Alert);
            alert->addAction({Localized("Cancel"), ui::AlertActionStyle::Cancel, {}});
            alert->addAction({Localized("OK"), ui::AlertActionStyle::Default, [weak] {
                                  if (auto* s = weak.get()) s->loadActivateCalorieCalculatorVC();
                              }});
            self->presentViewController(alert, true);
        });
    } else {
        foundation::dispatchAfter(kTypingDelay, [weak] {
            // The mode is asked again because the user may have switched to Manual during the
            // delay, and a figure typed there must not be overwritten.
            if (auto* self = weak.get(); self && self->calculationMode_ == 0) self->updateCaloriesBurned();
        });
    }
    return true;
}

// Tests for empty text and not for zero: "0" has to leave Done enabled, as it is the way to remove
// an entry.
void MNInputExerciseDetailsTableViewController::updateDoneButton() {
    if (auto item = navigationItem().rightBarButtonItem())
        item->setEnabled(minutesTextField_ && !minutesTextField_->text().empty());
}

void MNInputExerciseDetailsTableViewController::updateCaloriesBurned() {
    // Reads the field and not minutes_, which keeps its starting value while the user types.
    calories_ = ExerciseCaloriesForMinutesText(exercise_.met(), minutesTextField_ ? minutesTextField_->text() : "", latestWeight_);
    if (caloriesTextField_) caloriesTextField_->setText(CaloriesFieldText(calories_));
}

void MNInputExerciseDetailsTableViewController::calculationModeChanged(ui::SegmentedControl& sender) {
    // A negative index, meaning no selection, would turn into a huge unsigned number, so it counts
    // as Auto. Going to Auto replaces a typed figure at once; going to Manual leaves the
    // calculated one as a starting point.
    calculationMode_ = static_cast<std::uint64_t>(std::max(0, sender.selectedSegmentIndex()));
    if (caloriesTextField_) caloriesTextField_->setEnabled(calculationMode_ == 1);
    if (calculationMode_ == 0) updateCaloriesBurned();
    // The two modes have different info texts, so the footer is measured again.
    layoutFooter();
}

void MNInputExerciseDetailsTableViewController::loadActivateCalorieCalculatorVC() {
    auto* nav = navigationController();
    if (!nav) return;
    auto screen = std::make_shared<MNActivateCalorieCalculatorTableViewController>(ui::TableViewStyle::Grouped);
    screen->setNote(note_);
    // The next screen gets the same note and the caller's save handler; this screen does not call
    // the handler itself.
    screen->setSaveNoteHandler(saveNoteHandler_);
    nav->pushViewController(screen, true);
}

void MNInputExerciseDetailsTableViewController::done() {
    const auto m = static_cast<float>(TextLongValue(minutesTextField_ ? minutesTextField_->text() : ""));
    const auto c = static_cast<float>(TextLongValue(caloriesTextField_ ? caloriesTextField_->text() : ""));
    if (note_) {
        // A negative index adds an entry, and only then is the calculation mode passed along. With
        // index 2, "45" updates the third entry and "0" removes it. An index past the end changes
        // nothing, yet the screen still closes and posts its notification.
        if (exerciseNoteIndex_ < 0) {
            note_->addExercise(exercise_, m, c, std::string(), calculationMode_);
        } else if (static_cast<std::size_t>(exerciseNoteIndex_) < note_->exercises().size()) {
            const auto index = static_cast<std::size_t>(exerciseNoteIndex_);
            // 0 minutes is how an entry of the day is deleted.
            if (m != 0) note_->updateExerciseNoteAtIndex(index, m, c);
            else note_->removeExerciseNoteAtIndex(index);
        }
    }
    // Kept until the dismissal is over: the notification names this screen.
    auto keep = shared_from_this();
    dismissViewController(true, [keep] {
        // The pointer is stored as ui::ViewController*, and std::any gives it back only under
        // exactly that type, so observers must cast to it.
        foundation::NotificationCenter::defaultCenter().post(MNExerciseNoteChangedNotification, nullptr,
                                                             std::any(static_cast<ui::ViewController*>(
                                                                 dynamic_cast<MNInputExerciseDetailsTableViewController*>(keep.get()))));
    });
}

// Typed figures live in the text fields until done, so closing here leaves them out of the note.
void MNInputExerciseDetailsTableViewController::cancel() { dismissViewController(true); }
