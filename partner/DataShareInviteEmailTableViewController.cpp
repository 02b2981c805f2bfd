/*
 * Shows a single row with an e-mail field and passes what was typed on to the names screen.
 * viewDidLoad() makes the text field and a disabled Next button, and cellForRow() puts that same
 * field into the cell. Each edit schedules enableDisableRightBarItem(), which enables Next while
 * the field holds text. next() then pushes a new names screen with the address in its invite info.
 */
#include "partner/DataShareInviteEmailTableViewController.h"

#include "model/UIFunctions.h"
#include "online/MNBackupSignupViewController.h"
#include "partner/DataShareInviteNamesTableViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

void DataShareInviteEmailTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Invite Your Partner"));
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    nextItem_ = ui::BarButtonItem::make(Localized("Next"), ui::BarButtonItemStyle::Bordered, this,
                                        &DataShareInviteEmailTableViewController::next);
    // The field starts empty, and its placeholder does not count as text, so Next waits for the
    // first edit.
    nextItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(nextItem_);
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));

    // The field is made here rather than with the cell, so that next() and the button check can
    // read it whatever the table does. With a frame width of 320 it is 150 wide and ends at 300,
    // leaving a margin of 20.
    emailTextField_ = std::make_shared<ui::TextField>(ui::Rect{150, 12, ApplicationFrameSize().width - 170, 21});
    emailTextField_->setAutocapitalizationType(ui::AutocapitalizationType::None);
    emailTextField_->setAutocorrectionType(ui::AutocorrectionType::No);
    emailTextField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    emailTextField_->setPlaceholder(MNBackupSignupViewController::kSampleEmail);
    emailTextField_->setAdjustsFontSizeToFitWidth(true);
    emailTextField_->setDelegate(this);
}

std::shared_ptr<ui::TableViewCell> DataShareInviteEmailTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    // A reused cell already holds the label and field from its first use, so nothing is added
    // again. That works because the table has just one row.
    if (auto reused = table.dequeueReusableCell("EmailCell")) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "EmailCell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto label = std::make_shared<ui::Label>(ui::Rect{15, 11, 130, 22}, Localized("Partner's Email"));
    label->setFont(ui::Font::boldSystemFont(17));
    label->setAdjustsFontSizeToFitWidth(true);
    // The bold 17 point label may shrink to 8.5 points, so a longer translation can still fit into
    // its 130 points.
    label->setMinimumScaleFactor(0.5);
    cell->contentView().addSubview(label);
    cell->contentView().addSubview(emailTextField_);
    return cell;
}

// Built on first use and then kept. The table's questions for height and view both come here, so
// the two answers agree whichever is asked first.
std::shared_ptr<ui::View> DataShareInviteEmailTableViewController::footerView() {
    if (!footerView_) {
        // Before the table has been laid out its width may be 0, and the frame width stands in for
        // it. The width is fixed from then on, since the footer is not rebuilt.
        const double width = tableView()->bounds().width > 0 ? tableView()->bounds().width : ApplicationFrameSize().width;
        const std::string text =
            Localized("Please use your partner\u2019s real email address. We will use this email address to email them "
                      "an invitation and to help them create a Menolia Companion account that is linked to yours. We "
                      "will keep their email private.");
        const auto font = ui::Font::systemFont(15);
        // The text is measured at the label's own width, 20 less on either side. If it measures 90
        // high, the label gets 91 and the footer 107, which leaves 8 above and 8 below.
        const double height = TextSizeForLinkLabel(text, font, 0, width - 40).height + 1;
        auto label = std::make_shared<ui::Label>(ui::Rect{20, 8, width - 40, height}, text);
        label->setFont(font);
        label->setTextColor(ui::Color::gray());
        label->setNumberOfLines(0);
        footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, height + 16});
        footerView_->addSubview(label);
    }
    return footerView_;
}

std::optional<double> DataShareInviteEmailTableViewController::heightForFooter(ui::TableView&, int) {
    return footerView()->frame().height;
}

std::shared_ptr<ui::View> DataShareInviteEmailTableViewController::viewForFooter(ui::TableView&, int) {
    return footerView();
}

void DataShareInviteEmailTableViewController::didSelectRow(ui::TableView&, ui::IndexPath) {
    emailTextField_->becomeFirstResponder();
}

// This is asked before the edit reaches the field, so text() would still give the old content. The
// button is therefore checked a little later, and the weak reference covers a screen closed in the
// meantime. Every edit is let through.
bool DataShareInviteEmailTableViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    ui::Weak<DataShareInviteEmailTableViewController> weak(this);
    foundation::dispatchAfter(kEnableDelay, [weak] {
        if (auto* self = weak.get()) self->enableDisableRightBarItem();
    });
    return true;
}

bool DataShareInviteEmailTableViewController::shouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void DataShareInviteEmailTableViewController::enableDisableRightBarItem() {
    // Any text will do, even a single blank or an incomplete address; the form of the address is
    // not judged here.
    if (nextItem_) nextItem_->setEnabled(!emailTextField_->text().empty());
}

void DataShareInviteEmailTableViewController::next() { loadDataShareInviteNamesVC(); }

void DataShareInviteEmailTableViewController::loadDataShareInviteNamesVC() {
    auto names = std::make_shared<DataShareInviteNamesTableViewController>(ui::TableViewStyle::Grouped);
    // The inner pair starts with a string, so the JSON library makes an object with the one key
    // partnerEmail, not an array.
    names->setInviteInfo({{"partnerEmail", emailTextField_->text()}});
    // The names screen is new on every push, so names typed there are gone if the user comes back
    // here and presses Next again.
    if (auto* nav = navigationController()) nav->pushViewController(names, true);
}
