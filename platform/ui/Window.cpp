/*
 * A window that hosts one root controller's view at the back of its subviews and tells that
 * controller when it appears and disappears. Swapping roots sends these events while the window is
 * visible and key; otherwise makeKeyAndVisible sends the root its appearance when it unhides the
 * window.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace ui {

// Starting hidden lets the first makeKeyAndVisible see a change and send the root its appearance.
Window::Window() : View(Screen::bounds()) { setHidden(true); }

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    ViewController::completeTransitions();
    bool showing = !isHidden() && isKeyWindow();
    auto old = root_;
    if (old && showing) old->beginAppearanceTransition(false, false);
    root_ = std::move(controller);
    if (root_) {
        auto v = root_->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleSize);
        // Index 0 keeps other subviews in front of the root's view.
        insertSubview(v, 0);
    }
    // The superview check spares a view that has meanwhile moved to another parent.
    if (old && old->isViewLoaded() && old->view()->superview() == this) old->view()->removeFromSuperview();
    if (old && showing) old->endAppearanceTransition();
    if (root_ && showing) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible() {
    auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
    if (!self) return; // a window is always held by a std::shared_ptr
    Application::shared().addWindow(self);
    Application::shared().makeKey(this);
    bool wasHidden = isHidden();
    setHidden(false);
    if (wasHidden && root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
    setNeedsLayout();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setWindowLevel(double level) {
    level_ = level;
    Application::shared().sortWindows();
}

EdgeInsets Window::safeAreaInsets() const {
    return {Application::shared().isStatusBarHidden() ? 0.0 : Screen::statusBarHeight(), 0, 0, 0};
}

} // namespace ui
