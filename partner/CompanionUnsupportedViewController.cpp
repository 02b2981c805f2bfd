/*
 * Shows a fixed notice with a question below it, and a button beside the question that pushes the
 * access screen. The views are made in loadView without positions, and viewDidLayoutSubviews
 * places them from top to bottom.
 */
#include "partner/CompanionUnsupportedViewController.h"

#include <algorithm>

#include "partner/CompanionAccessViewController.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

using foundation::Localized;

std::string CompanionUnsupportedViewController::noticeText() {
    return Localized("Menolia Companion is no longer supported. We apologize for the inconvenience.");
}

std::string CompanionUnsupportedViewController::questionText() {
    return Localized("What do I do with my old companion app?");
}

void CompanionUnsupportedViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    textLabel_ = GContactsSyncLabel(noticeText(), 17);
    root->addSubview(textLabel_);
    questionLabel_ = GContactsSyncLabel(questionText(), 16);
    questionLabel_->setTextColor(ui::Color::rgb(0, 122, 255));
    root->addSubview(questionLabel_);
    accessButton_ = ui::Button::make(ui::ButtonType::DetailDisclosure);
    // The button has no title of its own, so the question serves as its accessibility name.
    accessButton_->setAccessibilityLabel(questionText());
    accessButton_->addTarget(this, &CompanionUnsupportedViewController::accessCompanion, ui::ControlEvent::TouchUpInside);
    root->addSubview(accessButton_);
    setView(root);
}

void CompanionUnsupportedViewController::viewDidLoad() {
    setTitle(Localized("Companion"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}

void CompanionUnsupportedViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const double width = std::max(0.0, view()->bounds().width - 40);
    // Each placed label returns its bottom edge, from which the next position follows; the
    // question starts 28 below the notice.
    double y = GContactsSyncPlaceLabel(*textLabel_, 20, topLayoutGuideLength() + 24, width) + 28;
    const double labelBottom = GContactsSyncPlaceLabel(*questionLabel_, 20, y, width - 44);
    // In a view 375 wide, width is 335: the question ends at 311 and the button spans 319 to 355,
    // leaving a gap of 8. Half its height, 18, centres it on the question.
    accessButton_->setFrame({20 + width - 36, y + (labelBottom - y) / 2 - 18, 36, 36});
}

void CompanionUnsupportedViewController::accessCompanion() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<CompanionAccessViewController>("CompanionAccessViewController"), true);
}
