/*
 * Lets the user edit one name, or a first and a last name, in text fields placed in table rows.
 * Loading the view makes the fields from the stored strings, drawing a row moves its field into a
 * cell, and leaving the screen copies the typed text back into the strings before the delegate is
 * told. The mode and the starting names must therefore be set before the view loads.
 */
#include "online/MNEditProfileNameViewController.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {
// The field's dark blue.
const ui::Color kFieldText{0.098, 0.298, 0.498, 1};
} // namespace

MNEditProfileNameViewController::MNEditProfileNameViewController(std::string interfaceFile)
    : ui::TableViewController(ui::TableViewStyle::Grouped), interfaceFile_(std::move(interfaceFile)) {
    footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, ApplicationFrameSize().width, 44});
    footerView_->setBackgroundColor(ui::Color::clear());
}

void MNEditProfileNameViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Name"));
    // The fields are made once, so that text typed stays when a row is drawn again.
    if (forCompanionProfile_) {
        firstNameField_ = makeField(companionName_, false);
    } else {
        firstNameField_ = makeField(firstName_, true);
        lastNameField_ = makeField(lastName_, true);
        tableView()->setTableFooterView(footerView_);
    }
}

// `required` changes only the placeholder; the text itself is not checked here.
std::shared_ptr<ui::TextField> MNEditProfileNameViewController::makeField(const std::string& text, bool required) const {
    auto field = std::make_shared<ui::TextField>(ui::Rect{15, 8, ApplicationFrameSize().width - 30, 30});
    field->setFont(ui::Font::systemFont(17));
    field->setAdjustsFontSizeToFitWidth(true);
    field->setMinimumFontSize(8);
    field->setAutocapitalizationType(ui::AutocapitalizationType::Words);
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    field->setKeyboardType(ui::KeyboardType::Default);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setTextColor(kFieldText);
    if (required) field->setPlaceholder("Required");
    field->setText(text);
    return field;
}

std::optional<std::string> MNEditProfileNameViewController::titleForHeader(ui::TableView&, int section) {
    if (forCompanionProfile_) return std::string("Name");
    return std::string(section == 0 ? "First Name" : "Last Name");
}

std::shared_ptr<ui::TableViewCell> MNEditProfileNameViewController::cellForRow(ui::TableView&, ui::IndexPath indexPath) {
    // Section 1 exists only with two names, so a partner profile gets firstNameField_ here.
    const bool last = indexPath.section == 1;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, last ? "LastNameCell" : "FirstNameCell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    if (auto field = last ? lastNameField_ : firstNameField_) {
        // The cell is new on each call while the field is kept, so the field leaves its former
        // cell before it joins this one.
        field->removeFromSuperview();
        cell->contentView().addSubview(field);
    }
    return cell;
}

void MNEditProfileNameViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    if (auto* d = delegate_.get()) {
        // The strings are filled before the call so that the delegate can read them from the
        // controller. With "Ann" typed for a partner profile, firstName() and companionName() both
        // give "Ann" and lastName() is empty, as there is no second field. Without a delegate the
        // strings keep their old values.
        const std::string first = firstNameField_ ? firstNameField_->text() : std::string();
        firstName_ = first;
        companionName_ = first;
        lastName_ = lastNameField_ ? lastNameField_->text() : std::string();
        d->editProfileNameViewControllerDidFinish(*this);
    }
    if (firstNameField_) firstNameField_->resignFirstResponder();
    if (lastNameField_) lastNameField_->resignFirstResponder();
}
