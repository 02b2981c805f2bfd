/*
 * Builds the tappable footer as a clear container view holding one label with a tap recognizer.
 */
#include "health/MNGoalFooter.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

MNGoalFooter MakeGoalFooter(double height, std::function<void()> onTap) {
    const double width = ui::Screen::applicationFrame().width;
    MNGoalFooter footer;
    footer.view = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
    footer.view->setBackgroundColor(ui::Color::clear());
    // Leaves a 15-point margin on the right: a 320-wide frame gives a 305-wide label.
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, width - 15, 20});
    label->setFont(ui::Font::systemFont(15));
    label->setTextColor(ui::Color::gray());
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setBackgroundColor(ui::Color::clear());
    label->setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addAction([onTap = std::move(onTap)](ui::GestureRecognizer&) {
        if (onTap) onTap();
    });
    label->addGestureRecognizer(tap);
    // A plain pointer: the view added below keeps the label alive, so use it only while
    // footer.view exists.
    footer.label = label.get();
    footer.view->addSubview(label);
    return footer;
}
