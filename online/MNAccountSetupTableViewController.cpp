/*
 * Runs a short table from which the user signs up or logs in, each in a form presented modally in
 * its own navigation controller. The form reports back through its delegate calls. Each of these
 * first dismisses the form and does the rest in the dismissal's completion, holding this screen
 * only weakly until then. A finished sign-up pops this one screen, while a log-in pops to the root
 * of the stack. The opener hears of both through the weak delegate. The header and the skip button
 * are built once, on first use, from the options set by then.
 */
#include "online/MNAccountSetupTableViewController.h"

#include <algorithm>

#include "online/MNTextFormat.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNTextHeaderView.h"

using foundation::Localized;

namespace {
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);
constexpr double kSkipHeight = 44;
} // namespace

MNAccountSetupTableViewController::MNAccountSetupTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {}

// Only supplies the text: an opener that wants it must pass it to setMessage, as message_ starts
// out empty.
std::string MNAccountSetupTableViewController::getStartedMessage() {
    return Localized("Sign up for a free Menolia account and your app will securely and automatically back up your data "
                     "once a month.\n\nIf you already have a Menolia account, log in to restore your data.");
}

std::shared_ptr<MNTextHeaderView> MNAccountSetupTableViewController::headerView() {
    // The message and the view's width are read once, here; a message set after this does not
    // reach a header already built.
    if (!headerView_) headerView_ = std::make_shared<MNTextHeaderView>(ui::Rect{0, 0, view()->frame().width, 0}, message_);
    return headerView_;
}

std::shared_ptr<ui::Button> MNAccountSetupTableViewController::skipStepButton() {
    if (skipStepButton_) return skipStepButton_;
    skipStepButton_ = ui::Button::make(ui::ButtonType::Custom);
    // The arrow is added by the format, so translators see only the words: in English the title
    // reads "Skip this step >".
    skipStepButton_->setTitle(FillFormat("%@ >", {Localized("Skip this step")}));
    skipStepButton_->setTitleColor(ui::Color::black());
    skipStepButton_->setTitleColor(ui::Color::black().withAlpha(0.3), ui::ControlState::Highlighted);
    skipStepButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    skipStepButton_->titleLabel().setFont(ui::Font::systemFont(15));
    skipStepButton_->addTarget(this, &MNAccountSetupTableViewController::skipStep, ui::ControlEvent::TouchUpInside);
    return skipStepButton_;
}

void MNAccountSetupTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Account"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    table->setTableHeaderView(headerView());
    // As a subview of the table the button lies in the table's own coordinates, which is why
    // viewDidLayoutSubviews has to place it.
    if (showSkipStepOption_) table->addSubview(skipStepButton());
}

void MNAccountSetupTableViewController::viewDidLayoutSubviews() {
    ui::TableViewController::viewDidLayoutSubviews();
    if (!showSkipStepOption_) return;
    auto table = tableView();
    const ui::Rect b = table->bounds();
    // The bounds, unlike the frame, give the part of the table in view. With bounds from y 100,
    // 600 high, and a bottom inset of 34, bottom is 700 - 34 = 666 and the button starts at 666 -
    // 44 = 622.
    const double bottom = b.maxY() - table->safeAreaInsets().bottom;
    // The 10 points taken off keep the right-aligned title clear of the edge. The max keeps the
    // width from going negative: a table still 0 wide gives 0, not -10.
    skipStepButton_->setFrame({0, bottom - kSkipHeight, std::max(0.0, b.width - 10), kSkipHeight});
    table->bringSubviewToFront(skipStepButton_.get());
}

void MNAccountSetupTableViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    if (!hideNavigationBarOnDisappear_) return;
    auto* nav = navigationController();
    if (!nav) return;
    // Only when popped: a screen presented over this one leaves the bar alone.
    const auto& stack = nav->viewControllers();
    const bool inStack = std::any_of(stack.begin(), stack.end(), [this](const auto& c) { return c.get() == this; });
    if (!inStack) nav->setNavigationBarHidden(true, true);
}

std::shared_ptr<ui::TableViewCell> MNAccountSetupTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("AccountSetupID");
    // Both rows share one identifier, so only what they have in common, the disclosure arrow, is
    // set when a cell is made.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AccountSetupID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    // Text and colour are set on every pass, since a reused cell may still carry those of the
    // other row.
    cell->textLabel()->setText(Localized(ip.row == 0 ? "Get a Free Menolia Account" : "Log In"));
    cell->textLabel()->setTextColor(ip.row == 0 ? kBlue : ui::Color::black());
    return cell;
}

void MNAccountSetupTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    ip.row == 0 ? signup() : login();
}

void MNAccountSetupTableViewController::signup() {
    // None of the opener's display options go to this form; only login() hands them on.
    auto form = std::make_shared<MNBackupSignupViewController>(ui::TableViewStyle::Grouped);
    form->setDelegate(this);
    presentViewController(std::make_shared<ui::NavigationController>(form), true);
}

void MNAccountSetupTableViewController::login() {
    auto form = std::make_shared<MNLoginViewController>("MNLoginViewController");
    form->setDelegate(this);
    form->setShowBackupList(showBackupList_);
    // Always on, whereas the backup list and the restore email option follow what the opener set.
    form->setShowBackupSchedule(true);
    form->setShowRestoreEmailOption(showRestoreEmailOption_);
    presentViewController(std::make_shared<ui::NavigationController>(form), true);
}

// Closes the screen without a report to the delegate.
void MNAccountSetupTableViewController::skipStep() { dismissViewController(true); }

void MNAccountSetupTableViewController::sendDidFinish() {
    if (auto* d = delegate_.get()) d->accountSetupTableViewControllerDidFinish(*this);
}

bool MNAccountSetupTableViewController::backupSignupViewControllerDidFinish(MNBackupSignupViewController&) {
    ui::Weak<MNAccountSetupTableViewController> weak(this);
    dismissViewController(false, [weak] {
        auto* self = weak.get();
        if (!self) return;
        // The delegate may drop the screen once it is told; keep it until the report is out.
        auto keep = self->shared_from_this();
        // The pop comes before the report, so the delegate finds the screen already off the stack.
        // The stack's reference goes with it, which is why keep has to be taken first.
        if (auto* nav = self->navigationController()) nav->popViewController(false);
        self->sendDidFinish();
    });
    return true;
}

bool MNAccountSetupTableViewController::backupSignupViewControllerDidCancel(MNBackupSignupViewController&) {
    ui::Weak<MNAccountSetupTableViewController> weak(this);
    dismissViewController(false, [weak] {
        auto* self = weak.get();
        if (!self) return;
        // Nothing touches the screen after this pop, so it needs no keep, and the delegate is not
        // told.
        if (auto* nav = self->navigationController()) nav->popViewController(true);
    });
    return true;
}

bool MNAccountSetupTableViewController::backupSignupViewControllerDidSelectLogin(MNBackupSignupViewController&) {
    ui::Weak<MNAccountSetupTableViewController> weak(this);
    dismissViewController(false, [weak] {
        // The log-in form is presented from this same screen, so it waits until the sign-up form
        // is gone. hideLoginOption_ is not consulted: it removes the row, not this way in.
        if (auto* self = weak.get()) self->login();
    });
    return true;
}

bool MNAccountSetupTableViewController::loginViewControllerDidLogin(MNLoginViewController&) {
    ui::Weak<MNAccountSetupTableViewController> weak(this);
    dismissViewController(false, [weak] {
        auto* self = weak.get();
        if (!self) return;
        auto keep = self->shared_from_this();
        // The one place disabledAnimationOnFinish_ is read; the pops after a sign-up or a declined
        // invitation ignore it.
        if (auto* nav = self->navigationController()) nav->popToRootViewController(!self->disabledAnimationOnFinish_);
        self->sendDidFinish();
    });
    return true;
}

bool MNAccountSetupTableViewController::loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) {
    ui::Weak<MNAccountSetupTableViewController> weak(this);
    dismissViewController(false, [weak] {
        auto* self = weak.get();
        if (!self) return;
        auto keep = self->shared_from_this();
        // Fetched before the report, so the pop goes to the controller that held the screen before
        // the delegate acted.
        auto* nav = self->navigationController();
        auto* d = self->delegate();
        // Whether the delegate answers the report decides the animation.
        const bool answered = d && d->accountSetupTableViewControllerDidDeclineInvitation(*self);
        // Unlike after a plain log-in, the report comes first, because its answer is needed here:
        // true pops without animation, while false or no delegate at all pops with it.
        if (nav) nav->popToRootViewController(!answered);
    });
    return true;
}
