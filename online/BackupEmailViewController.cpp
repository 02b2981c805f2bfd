/*
 * Shows a one-cell table that holds a text field for an e-mail address. The field is made in the
 * constructor, filled from the user defaults once the view has loaded and written back under the
 * same key as the screen goes away. The table asks for its cell through the data source methods,
 * and cellForRow() puts the one shared field into it.
 */
#include "online/BackupEmailViewController.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableViewCell.h"
#include "online/EmailBackup.h"

BackupEmailViewController::BackupEmailViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // In an area 320 wide the field is 300 wide and runs from 15 to 315.
    emailTextField_ = std::make_shared<ui::TextField>(ui::Rect{15, 8, ApplicationFrameSize().width - 20, 30});
}

// The interface file: one grouped table over the whole screen, this screen its data source.
void BackupEmailViewController::loadView() {
    const ui::Size frame = ApplicationFrameSize();
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, frame.width, frame.height}, ui::TableViewStyle::Grouped);
    tableView_->setBackgroundView(nullptr);
    tableView_->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    tableView_->setDataSource(this);
    setView(tableView_);
}

void BackupEmailViewController::viewDidLoad() {
    setTitle(foundation::Localized("Email"));
    emailTextField_->setText(foundation::UserDefaults::standard().stringForKey(backupEmailKey));
    emailTextField_->setClearsOnBeginEditing(false);
    emailTextField_->setAutocorrectionType(ui::AutocorrectionType::No);
    emailTextField_->setAutocapitalizationType(ui::AutocapitalizationType::None);
    emailTextField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    emailTextField_->becomeFirstResponder();
}

void BackupEmailViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Stored without a check of its form, so an empty or half-typed address is kept as well.
    foundation::UserDefaults::standard().setString(backupEmailKey, emailTextField_->text());
}

std::shared_ptr<ui::TableViewCell> BackupEmailViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("backup_email");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "backup_email");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The field outlives a reload of the table, so it is added only where this cell does not hold
    // it yet.
    if (emailTextField_->superview() != &cell->contentView()) cell->contentView().addSubview(emailTextField_);
    return cell;
}
