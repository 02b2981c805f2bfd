/*
 * Shows a fixed, read-only text about companion mode with a Done button. aboutText supplies the
 * words, loadView puts them in the text view, and viewDidLoad sets the font and the bar item,
 * which relies on loadView having made the view. doneAbout then closes the page from two levels up
 * the controller chain.
 */
#include "partner/CompanionAboutViewController.h"

#include <algorithm>

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

using foundation::Localized;

// The three paragraphs are localized one by one and joined by blank lines here, so the breaks do
// not depend on a translation.
std::string CompanionAboutViewController::aboutText() {
    return Localized("Companion mode lets you follow your partner's cycle on this device. Your partner's app keeps a "
                     "copy of her period dates and cycle settings in a contact entry of your shared account, and this "
                     "app reads that entry each time it syncs.") +
           "\n\n" +
           Localized("While companion mode is on, the calendar and predictions show your partner's data. Nothing you "
                     "see here can be changed on this device: your partner's app stays the one place where her data "
                     "is entered.") +
           "\n\n" +
           Localized("To stop following your partner, turn companion mode off in Settings. Your own data on this "
                     "device is left as it was.");
}

void CompanionAboutViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->setBackgroundColor(ui::Color::whiteColor());
    aboutTextView_ = std::make_shared<ui::TextView>(ui::Rect{10, 0, 355, 647});
    aboutTextView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    aboutTextView_->setEditable(false);
    aboutTextView_->setText(aboutText());
    root->addSubview(aboutTextView_);
    setView(root);
}

void CompanionAboutViewController::viewDidLoad() {
    setTitle(Localized("Menolia"));
    aboutTextView_->setFont(ui::Font::systemFont(16));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Done, this,
                                                                   &CompanionAboutViewController::doneAbout));
}

void CompanionAboutViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Below the bars, with a margin at the sides.
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    // At 375 wide the text gets 355, with 10 free on both sides; the lower bound of zero keeps a
    // very small view from giving a negative size.
    aboutTextView_->setFrame({10, top, std::max(0.0, b.width - 20), std::max(0.0, b.height - top)});
}

void CompanionAboutViewController::doneAbout() {
    // The dismissal is asked of the parent's parent, so the page has to sit two levels below it;
    // with either level absent, Done does nothing.
    auto* parent = parentViewController();
    auto* grandparent = parent ? parent->parentViewController() : nullptr;
    if (grandparent) grandparent->dismissViewController(true);
}
