/*
 * Builds a read-only text screen from localized paragraphs and keeps it clear of the bars.
 * loadView creates the text view, which viewDidLoad and viewWillLayoutSubviews use without a null
 * check, so it has to run first. viewWillAppear decides whether the screen needs its own Done
 * button, whose action closes the presentation through the navigation controller.
 */
#include "views/AboutViewController.h"

#include <algorithm>

#include "platform/device/Device.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

using foundation::Localized;

// Each paragraph's literals join into one string that serves as its lookup key, so changing a word
// here also means changing the key in every translation.
std::string AboutViewController::aboutText() {
    return Localized("Menolia") + " " + device::ApplicationInfo::main().shortVersion() + "\n\n" +
           Localized("Menolia keeps track of your periods, your cycle and how you feel from day to day. "
                     "It predicts your next period and your fertile days from the cycles you record, and "
                     "reminds you when they are near.") +
           "\n\n" +
           Localized("Your records stay on this device. They leave it only when you ask: a backup you send "
                     "yourself, the online backup of your account, or what you choose to share with a "
                     "partner.") +
           "\n\n" +
           Localized("Predictions are estimates drawn from your own history. They are no method of birth "
                     "control and no medical advice; please ask your doctor about any concern.") +
           "\n\n" +
           Localized("Questions and ideas are welcome: open Support in the settings to read the answers to "
                     "frequent questions or to write to us.");
}

void AboutViewController::loadView() {
    // Only a starting size: viewWillLayoutSubviews later sets the text's frame from the view's
    // real bounds.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->setBackgroundColor(ui::Color::whiteColor());
    aboutTextView_ = std::make_shared<ui::TextView>(root->bounds());
    aboutTextView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    aboutTextView_->setEditable(false);
    aboutTextView_->setDetectsLinks(true);
    aboutTextView_->setTextContainerInset({12, 10, 12, 10});
    aboutTextView_->setText(aboutText());
    root->addSubview(aboutTextView_);
    setView(root);
}

void AboutViewController::viewWillAppear(bool) {
    // Presented on its own (the calendar does so) it needs a way back; pushed, it has the back button.
    ui::NavigationController* nav = navigationController();
    // The empty check has to come before front(), which is undefined on an empty vector.
    const bool root = nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() == this;
    // A root that was not presented has nothing to dismiss. The else branch also clears a button
    // set at an earlier appearance.
    if (root && nav->presentingViewController())
        navigationItem().setLeftBarButtonItem(
            ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Plain, this, &AboutViewController::done));
    else
        navigationItem().setLeftBarButtonItem(nullptr);
}

void AboutViewController::viewWillLayoutSubviews() {
    // The text starts below the bars, whatever the bars' translucency lets the view run under.
    const ui::Rect b = view()->bounds();
    // The larger value wins and the two are not added, as both may measure the same bar: 20 and 64
    // give 64, not 84.
    const double top = std::max(view()->safeAreaInsets().top, topLayoutGuideLength());
    const double bottom = std::max(view()->safeAreaInsets().bottom, bottomLayoutGuideLength());
    // Bars taller than the view give a height of 0, never a negative one: 100 - 64 - 49 would be
    // -13.
    aboutTextView_->setFrame({0, top, b.width, std::max(0.0, b.height - top - bottom)});
}

void AboutViewController::done() {
    if (ui::NavigationController* nav = navigationController()) nav->dismissViewController(true);
}

void AboutViewController::viewDidLoad() {
    setTitle(Localized("Menolia"));
    aboutTextView_->setFont(ui::Font::systemFont(16));
    // The frame already leaves out the bars, so an automatic inset would move the text down a
    // second time.
    aboutTextView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    aboutTextView_->setAlwaysBounceVertical(true);
    // Opened at its start, whatever scrolling the text did while it was laid out.
    aboutTextView_->setContentOffset({0, 0});
}
