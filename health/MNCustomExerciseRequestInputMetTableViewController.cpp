/*
 * Edits a number and a free-text note in two rows and hands both to the delegate when the screen
 * goes away. viewDidLoad creates the two inputs from met_ and metNote_, so these must be set
 * before the view loads. cellForRow only places those same inputs in cells, and viewWillDisappear
 * reads them back. What is typed lives in the inputs alone; met_ and metNote_ keep their starting
 * values.
 */
#include "health/MNCustomExerciseRequestInputMetTableViewController.h"

#include <algorithm>

#include "health/MNLifestyleTexts.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

void MNCustomExerciseRequestInputMetTableViewController::viewDidLoad() {
    setTitle(Localized("MET"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    // The controller owns the field, not the cell, so typed text survives when the table builds
    // the row again.
    metTextField_ = std::make_shared<ui::TextField>(ui::Rect{0, 0, 180, 21});
    metTextField_->setKeyboardType(ui::KeyboardType::DecimalPad);
    metTextField_->setTextAlignment(ui::TextAlignment::Right);
    metTextField_->setTextColor(ui::Color::gray());
    metTextField_->setPlaceholder(Localized("i.e. 5"));
    // 0 stands for no value and leaves the field empty, so the placeholder shows; 3.5 is shown as
    // "3.50".
    metTextField_->setText(met_ != 0 ? FillFloatFormat("%.2f", met_) : "");
    const double inset = tableView()->separatorInset().left;
    const double width = std::max(0.0, ApplicationFrameSize().width - 2 * inset);
    noteTextView_ = std::make_shared<ui::TextView>(ui::Rect{inset, 60, width, 100});
    noteTextView_->setFont(ui::Font::systemFont(17));
    noteTextView_->setTextColor(ui::Color::white(0.55));
    noteTextView_->setText(metNote_.value_or(""));
}

void MNCustomExerciseRequestInputMetTableViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    if (metTextField_) metTextField_->becomeFirstResponder();
}

void MNCustomExerciseRequestInputMetTableViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // An empty field reports nothing: the request keeps the value and note it had.
    if (!metTextField_ || metTextField_->text().empty()) return;
    // The delegate is weak: if the host is gone, the entries are dropped.
    if (auto* delegate = delegate_.get())
        delegate->customExerciseRequestInputMetTableViewControllerDidSetMET(*this, TypedDecimalValue(metTextField_->text()),
                                                                           noteTextView_ ? noteTextView_->text() : "");
}

std::shared_ptr<ui::TableViewCell> MNCustomExerciseRequestInputMetTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.row == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "MetCellID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(Localized("MET"));
        cell->setAccessoryView(metTextField_);
        return cell;
    }
    // A new cell is made each time, and addSubview moves the one note view out of any earlier cell
    // into this one.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "MetNoteCellID");
    const double inset = table.separatorInset().left;
    const double width = std::max(0.0, ApplicationFrameSize().width - 2 * inset);
    // The caption spans 10 to 60, where the note view begins; that view ends at 160, within the
    // row's height of 180.
    auto label = std::make_shared<ui::Label>(ui::Rect{inset, 10, width, 50});
    label->setNumberOfLines(2);
    label->setFont(cell->textLabel()->font());
    label->setBackgroundColor(ui::Color::clear());
    label->setText(Localized("Please share where MET calculations are from."));
    cell->contentView().addSubview(label);
    cell->contentView().addSubview(noteTextView_);
    return cell;
}

void MNCustomExerciseRequestInputMetTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // A tap beside the text view, on the caption for example, also starts editing the note.
    if (indexPath.row == 1 && noteTextView_) noteTextView_->becomeFirstResponder();
}
