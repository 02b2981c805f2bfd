/*
 * Shows a warning that no account is set up, with one row to sign up and one to log in. The
 * warning cell measures its two paragraphs to find its own height. The sign-up form is presented
 * over the screen and the log-in form is pushed onto its navigation stack, with the screen as
 * delegate of both. When a form reports back, the screen removes it and then either opens the
 * log-in form or passes the result to its own delegate.
 */
#include "online/MNAccountSetupAlertTableViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Strings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

using foundation::Localized;

namespace {
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);
constexpr double kIconSide = 40;
constexpr double kMargin = 15;
// The text starts below the icon: 15 + 40 + 12 = 67.
constexpr double kMessageTop = kMargin + kIconSide + 12;
constexpr double kParagraphGap = 10;
} // namespace

// ---- Information cell -----------------------------------------------------------------------

std::shared_ptr<MNAccountAlertInfoTableViewCell> MNAccountAlertInfoTableViewCell::make(const std::string& reuseIdentifier) {
    return std::make_shared<MNAccountAlertInfoTableViewCell>(reuseIdentifier);
}

MNAccountAlertInfoTableViewCell::MNAccountAlertInfoTableViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setFrame({0, 0, kMessageWidth + 2 * kMargin, 200});
    iconImage_ = std::make_shared<ui::ImageView>(ui::Rect{kMargin, kMargin, kIconSide, kIconSide});
    appLabel_ = std::make_shared<ui::Label>(ui::Rect{kMargin + kIconSide + 10, kMargin + 1, 200, 19});
    appLabel_->setFont(ui::Font::boldSystemFont(16));
    accountAlertLabel_ = std::make_shared<ui::Label>(ui::Rect{kMargin + kIconSide + 10, kMargin + 21, 200, 18});
    accountAlertLabel_->setFont(ui::Font::systemFont(14));
    accountAlertLabel_->setTextColor(ui::Color::darkGray());
    // Zero lines means no limit, so the text wraps as far as it needs. The height of 60 is
    // provisional; layoutSubviews replaces it with the measured one.
    for (auto* label : {&messageLabel1_, &messageLabel2_}) {
        *label = std::make_shared<ui::Label>(ui::Rect{kMargin, kMessageTop, kMessageWidth, 60});
        (*label)->setFont(ui::Font::systemFont(15));
        (*label)->setNumberOfLines(0);
    }
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{iconImage_, appLabel_, accountAlertLabel_,
                                                                              messageLabel1_, messageLabel2_})
        contentView().addSubview(view);
    // Must come last, because it fills in the views created above.
    awakeFromInterfaceFile();
}

void MNAccountAlertInfoTableViewCell::awakeFromInterfaceFile() {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    appLabel_->setText(Localized("Menolia"));
    accountAlertLabel_->setText(Localized("Account Alert"));
    iconImage_->setImage(ui::Image::named("app_icon"));
    iconImage_->setBorderWidth(1);
    iconImage_->setBorderColor(ui::Color::lightGray());
    iconImage_->setCornerRadius(12);
    // Without clipping, the square image would show outside the rounded corners.
    iconImage_->setClipsToBounds(true);
    messageLabel1_->setText(Localized(
        "You are not signed into an account and your app\u2019s data is not being backed up. If your app gets deleted "
        "or if you get a new phone, you might not be able to restore or transfer your data."));
    messageLabel2_->setText(Localized(
        "Sign up for a free Menolia account and your app will securely and automatically back up your data. Backups "
        "will occur once a month. Your email will be kept private."));
    // Both paragraphs wrap at this width. The measuring calls pass a zero size, so they depend on
    // it, and layoutSubviews reads it back for the frames.
    const double width = messageLabel1_->frame().width;
    messageLabel1_->setPreferredMaxLayoutWidth(width);
    messageLabel2_->setPreferredMaxLayoutWidth(width);
}

// Adds up the same parts that layoutSubviews places, so the two must change together. Paragraphs
// of 72 and 54 give 67 + 72 + 10 + 54 + 15 = 218. A width of zero falls back to the cell's current
// width.
ui::Size MNAccountAlertInfoTableViewCell::sizeThatFits(ui::Size size) const {
    const double first = messageLabel1_->sizeThatFits({0, 0}).height;
    const double second = messageLabel2_->sizeThatFits({0, 0}).height;
    return {size.width > 0 ? size.width : bounds().width, kMessageTop + first + kParagraphGap + second + kMargin};
}

// Measures again rather than keeping heights from sizeThatFits. With paragraphs of 72 and 54 the
// first starts at 67 and the second at 149, ending at 203, one margin above the bottom.
void MNAccountAlertInfoTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double first = messageLabel1_->sizeThatFits({0, 0}).height;
    const double second = messageLabel2_->sizeThatFits({0, 0}).height;
    const double width = messageLabel1_->preferredMaxLayoutWidth();
    messageLabel1_->setFrame({kMargin, kMessageTop, width, first});
    messageLabel2_->setFrame({kMargin, kMessageTop + first + kParagraphGap, width, second});
}

// ---- Screen -----------------------------------------------------------------------------

void MNAccountSetupAlertTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Account"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    // Both identifiers are registered here because cellForRow dequeues by them and creates no
    // cells itself.
    table->registerCell(kActionIdentifier, [] {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kActionIdentifier);
    });
    table->registerCell(kInfoIdentifier, [] { return MNAccountAlertInfoTableViewCell::make(kInfoIdentifier); });
    // Rows take their height from their cells, which the long warning needs; 44 serves only as the
    // estimate.
    table->setRowHeight(ui::TableView::kAutomaticDimension);
    table->estimatedRowHeight = 44;
}

// Section 0 holds the warning. In the other section row 0 is sign-up and any other row is log-in,
// an order that didSelectRow repeats.
std::shared_ptr<ui::TableViewCell> MNAccountSetupAlertTableViewController::cellForRow(ui::TableView& table,
                                                                                     ui::IndexPath ip) {
    if (ip.section == 0) return table.dequeueReusableCell(kInfoIdentifier, ip);
    auto cell = table.dequeueReusableCell(kActionIdentifier, ip);
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setText(Localized(ip.row == 0 ? "Sign Up For a Free Account" : "Login"));
    cell->textLabel()->setTextColor(kBlue);
    return cell;
}

void MNAccountSetupAlertTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // The warning in section 0 does not react to taps.
    if (ip.section != 1) return;
    table.deselectRow(ip, true);
    if (ip.row == 0)
        loadSignupVC();
    else
        loadSignInVC();
}

// The form gets a navigation controller of its own, since it is presented over this screen and not
// pushed.
void MNAccountSetupAlertTableViewController::loadSignupVC() {
    auto form = std::make_shared<MNBackupSignupViewController>(ui::TableViewStyle::Grouped);
    form->setDelegate(this);
    presentViewController(std::make_shared<ui::NavigationController>(form), true);
}

void MNAccountSetupAlertTableViewController::loadSignInVC() {
    auto form = std::make_shared<MNSettingsAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    form->setDelegate(this);
    // Without a navigation controller there is nowhere to push, and the tap has no effect.
    if (auto* nav = navigationController()) nav->pushViewController(form, true);
}

// Returns false and leaves the form open when there is no delegate to take the result.
bool MNAccountSetupAlertTableViewController::backupSignupViewControllerDidFinish(MNBackupSignupViewController&) {
    if (!delegate()) return false;
    // The screen may be gone by the time the dismissal completes, so the callback holds it weakly
    // and then does nothing.
    ui::Weak<MNAccountSetupAlertTableViewController> weak(this);
    dismissViewController(false, [weak] {
        if (auto* self = weak.get()) self->sendAccountSetupAlertTableViewControllerDidFinish();
    });
    return true;
}

bool MNAccountSetupAlertTableViewController::backupSignupViewControllerDidSelectLogin(MNBackupSignupViewController&) {
    ui::Weak<MNAccountSetupAlertTableViewController> weak(this);
    // The log-in form is pushed only after the sign-up form has gone, so the two transitions do
    // not overlap.
    dismissViewController(false, [weak] {
        if (auto* self = weak.get()) self->loadSignInVC();
    });
    return true;
}

void MNAccountSetupAlertTableViewController::settingsAccountSetupTableViewControllerDidFinish(
    MNSettingsAccountSetupTableViewController&) {
    // The form is removed without animation before the delegate hears of it, so the delegate can
    // change screens at once.
    if (auto* nav = navigationController()) nav->popViewController(false);
    sendAccountSetupAlertTableViewControllerDidFinish();
}

// Takes the same path as finishing, but reports the declined invitation so that the delegate can
// tell the two apart.
void MNAccountSetupAlertTableViewController::settingsAccountSetupTableViewControllerDidDeclineInvitation(
    MNSettingsAccountSetupTableViewController&) {
    if (auto* nav = navigationController()) nav->popViewController(false);
    sendAccountSetupAlertTableViewControllerDidDeclineInvitation();
}

void MNAccountSetupAlertTableViewController::sendAccountSetupAlertTableViewControllerDidFinish() {
    // The delegate is looked up at the moment of the call; if there is none, the result is
    // dropped.
    if (auto* d = delegate_.get()) d->accountSetupAlertTableViewControllerDidFinish(*this);
}

void MNAccountSetupAlertTableViewController::sendAccountSetupAlertTableViewControllerDidDeclineInvitation() {
    if (auto* d = delegate_.get()) d->accountSetupAlertTableViewControllerDidDeclineInvitation(*this);
}
