/*
 * Builds the chooser screen in code, with a label and a button for either choice, and acts on the
 * tap. loadView creates the views, viewDidLayoutSubviews stacks them once the real width is known,
 * and the two button actions leave the screen in different ways: one hands this screen's
 * navigation controller to AppServices, the other presents the calendar through
 * PresentCompanionCalendar, which LastStepViewController uses as well.
 */
#include "calendar/CompanionLaunch.h"

#include <algorithm>

#include "calendar/CalendarViewController.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "views/AppServices.h"

using foundation::Localized;

void PresentCompanionCalendar(ui::ViewController& presenter) {
    auto calendar = std::make_shared<CalendarViewController>("CompCalendarViewController");
    // The flag is set before the presentation, so the calendar already has its mode when it comes
    // on screen.
    calendar->setIsCompanion(true);
    presenter.presentViewController(std::make_shared<ui::NavigationController>(calendar), true);
}

void CompanionLaunch::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    auto button = [&](const std::string& title, void (CompanionLaunch::*action)()) {
        auto b = ui::Button::make(ui::ButtonType::Custom);
        b->setTitle(title);
        // The colour is read while the view is being built, so a later setNavigationBarColor does
        // not reach these buttons.
        b->setBackgroundColor(navigationBarColor_);
        b->setCornerRadius(8);
        b->addTarget(this, action, ui::ControlEvent::TouchUpInside);
        root->addSubview(b);
        return b;
    };
    companionLabel_ = GContactsSyncLabel(Localized("Launch as Companion (pull mode)"), 17);
    companionLabel_->setTextAlignment(ui::TextAlignment::Center);
    originalLabel_ = GContactsSyncLabel(Localized("Launch as Menolia Original"), 17);
    originalLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(companionLabel_);
    root->addSubview(originalLabel_);
    companionButton_ = button(Localized("Companion"), &CompanionLaunch::launchCompanion);
    companionButton_->setAccessibilityLabel(Localized("Launch as Companion (pull mode)"));
    originalButton_ = button(Localized("Menolia"), &CompanionLaunch::launchMenolia);
    originalButton_->setAccessibilityLabel(Localized("Launch as Menolia Original"));
    setView(root);
}

void CompanionLaunch::viewDidLoad() {
    setTitle(Localized("Menolia"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}

void CompanionLaunch::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const double width = std::max(0.0, view()->bounds().width - 40);
    double y = topLayoutGuideLength() + 40;
    // The next position is taken from the placed label, so a label that wraps pushes the rest
    // down. If the call returns 100, the button goes at 110 and the second label at 110 + 48 + 40
    // = 198.
    y = GContactsSyncPlaceLabel(*companionLabel_, 20, y, width) + 10;
    companionButton_->setFrame({20, y, width, 48});
    y += 48 + 40;
    y = GContactsSyncPlaceLabel(*originalLabel_, 20, y, width) + 10;
    originalButton_->setFrame({20, y, width, 48});
}

void CompanionLaunch::launchMenolia() {
    // Without a navigation controller the tap does nothing.
    if (auto* nav = navigationController()) AppServices::current()->showMainScreen(*nav);
}

void CompanionLaunch::launchCompanion() {
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    PresentCompanionCalendar(*this);
}
