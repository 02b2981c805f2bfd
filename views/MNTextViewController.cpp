/*
 * Shows a stored text in a read-only text view. The text is handed over once, in viewDidLoad, so
 * it has to be set before the view loads.
 */
#include "views/MNTextViewController.h"

#include "platform/ui/View.h"

void MNTextViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->setBackgroundColor(ui::Color::whiteColor());
    textView_ = std::make_shared<ui::TextView>(root->bounds());
    // Keeps the text view filling the root when that is resized from its starting 375 by 647.
    textView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    textView_->setEditable(false);
    textView_->setFont(ui::Font::systemFont(15));
    root->addSubview(textView_);
    setView(root);
}

void MNTextViewController::viewDidLoad() {
    textView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    textView_->setAlwaysBounceVertical(true);
    textView_->setTextContainerInset({10, 10, 10, 10});
    textView_->setText(content_);
}
