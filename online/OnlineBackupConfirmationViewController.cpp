/*
 * Tells the user, after a sign-up, that an activation link was mailed and waits for Done. loadView
 * builds one label in a content view, viewDidLoad fills it with the stored backup email, and
 * viewDidLayoutSubviews fits it to its text. Done offers the end to the delegate first and
 * dismisses the screen if it is not taken.
 */
#include "online/OnlineBackupConfirmationViewController.h"

#include <algorithm>

#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;


void OnlineBackupConfirmationViewController::loadView() {
    const auto frame = ApplicationFrameSize();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    root->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    root->addSubview(contentSubview_);
    confirmationMessageLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 20, frame.width - 40, 200});
    confirmationMessageLabel_->setFont(ui::Font::systemFont(17));
    // Zero lets the text wrap over as many lines as it needs.
    confirmationMessageLabel_->setNumberOfLines(0);
    confirmationMessageLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    confirmationMessageLabel_->setBackgroundColor(ui::Color::clear());
    contentSubview_->addSubview(confirmationMessageLabel_);
    setView(root);
}

void OnlineBackupConfirmationViewController::viewDidLoad() {
    // With the back button hidden, Done is the way on that the bar offers.
    navigationItem().setHidesBackButton(true, false);
    setTitle(Localized("Almost There!"));
    // Read once, when the view loads, so the email has to be stored before the screen is shown.
    const std::string email =
        foundation::UserDefaults::standard().stringForKey(onlineBackupEmailKey);
    const std::string first = FillFormat(
        Localized("We emailed an activation link to %@. You will need to click on the link to activate your account."),
        {email});
    // The first sentence already has its address filled in; this second step only joins it to the
    // spam hint with a blank line between.
    confirmationMessageLabel_->setText(FillFormat(
        "%@\n\n%@", {first, Localized("*If you do not see the activation email, please check your spam folder.")}));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
        Localized("Done"), ui::BarButtonItemStyle::Plain, this, &OnlineBackupConfirmationViewController::done));
}

void OnlineBackupConfirmationViewController::viewDidLayoutSubviews() {
    const auto bounds = view()->bounds();
    const double top = topLayoutGuideLength();
    contentSubview_->setFrame({0, top, bounds.width, std::max(0.0, bounds.height - top)});
    // Leaves 20 at each side: a view 320 wide gives a label 280 wide.
    const double width = bounds.width - 40;
    // The font must be the one loadView gave the label, or the measured height will not fit the
    // text.
    const double height = TextSizeForLabel(confirmationMessageLabel_->text(), ui::Font::systemFont(17), 0, width).height;
    // The 4 extra points are slack over the measured height, so a text measured at 120 gets 124.
    // The height set in loadView is only a starting value.
    confirmationMessageLabel_->setFrame({20, 20, width, height + 4});
}

void OnlineBackupConfirmationViewController::done() {
    // With no delegate, or one that answers false, the screen closes itself.
    if (auto* d = delegate(); d && d->onlineBackupConfirmationViewControllerDidFinish(*this)) return;
    dismissViewController(true);
}
