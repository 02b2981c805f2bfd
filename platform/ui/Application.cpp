#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

struct Application::TouchSession {
    std::shared_ptr<View> view;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
};

namespace {
void postNotification(const char* name) { foundation::NotificationCenter::defaultCenter().post(name); }
} // namespace

Application::Application() = default;

Application& Application::shared() {
    static Application app;
    return app;
}

Window* Application::keyWindow() const {
    if (Window* w = key_.get()) return w;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (!(*it)->isHidden() && (*it)->windowLevel() == Window::LevelNormal) return it->get();
    return nullptr;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
    if (!window) return;
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
    sortWindows();
}

void Application::removeWindow(const Window* window) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; }),
                   windows_.end());
    if (key_.get() == window) key_.reset();
}

void Application::makeKey(const Window* window) {
    for (auto& w : windows_)
        if (w.get() == window) key_ = w.get();
}

void Application::sortWindows() {
    std::stable_sort(windows_.begin(), windows_.end(),
                     [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
}

void Application::launch(const nlohmann::json& options) {
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->didFinishLaunching(*this, options);
    postNotification(ApplicationDidFinishLaunchingNotification);
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
    postNotification(ApplicationDidBecomeActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    if (state_ == ApplicationState::Active) {
        if (delegate_) delegate_->willResignActive(*this);
        postNotification(ApplicationWillResignActiveNotification);
        state_ = ApplicationState::Inactive;
    }
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground(*this);
    postNotification(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ == ApplicationState::Background) {
        state_ = ApplicationState::Inactive;
        if (delegate_) delegate_->willEnterForeground(*this);
        postNotification(ApplicationWillEnterForegroundNotification);
    }
    if (state_ == ApplicationState::Inactive) {
        state_ = ApplicationState::Active;
        if (delegate_) delegate_->didBecomeActive(*this);
        postNotification(ApplicationDidBecomeActiveNotification);
    }
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate(*this);
    postNotification(ApplicationWillTerminateNotification);
}

bool Application::deliverURL(const std::string& url, const nlohmann::json& options) {
    if (state_ == ApplicationState::Background) {
        state_ = ApplicationState::Inactive;
        if (delegate_) delegate_->willEnterForeground(*this);
        postNotification(ApplicationWillEnterForegroundNotification);
    }
    bool handled = delegate_ ? delegate_->openURL(*this, url, options) : false;
    if (state_ != ApplicationState::Active) {
        state_ = ApplicationState::Active;
        if (delegate_) delegate_->didBecomeActive(*this);
        postNotification(ApplicationDidBecomeActiveNotification);
    }
    return handled;
}

bool Application::openURL(const std::string& url) {
    opened_.push_back(url);
    return true;
}

std::shared_ptr<View> Application::viewAt(Point p) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        Window& w = **it;
        if (w.isHidden()) continue;
        if (auto hit = w.hitTest(w.convertFromWindow(p))) return hit;
    }
    return nullptr;
}

void Application::sendTouch(TouchPhase phase, Point p) {
    View::layoutAllWindows();
    std::vector<Touch> touches{Touch{p, 1}};
    if (phase == TouchPhase::Began) {
        if (touch_ && touch_->view) touch_->view->touchesCancelled(touches);
        touch_ = std::make_shared<TouchSession>();
        touch_->view = viewAt(p);
        if (!touch_->view) {
            touch_.reset();
            return;
        }
        // A control's own recognisers only; otherwise those of the view and its superviews.
        bool control = dynamic_cast<Control*>(touch_->view.get()) != nullptr;
        for (View* v = touch_->view.get(); v; v = v->superview()) {
            for (auto& g : v->gestureRecognizers())
                if (g->shouldReceive(touches.front())) touch_->recognizers.push_back(g);
            if (control) break;
        }
        for (auto& g : touch_->recognizers) {
            g->reset();
            g->touchesBegan(touches);
        }
        touch_->view->touchesBegan(touches);
        return;
    }
    if (!touch_) return;
    auto session = touch_;
    auto recognized = [&] {
        return std::any_of(session->recognizers.begin(), session->recognizers.end(), [](auto& g) {
            auto s = g->state();
            return g->cancelsTouchesInView() &&
                   (s == GestureRecognizer::State::Began || s == GestureRecognizer::State::Changed ||
                    s == GestureRecognizer::State::Ended);
        });
    };
    switch (phase) {
    case TouchPhase::Moved:
        for (auto& g : session->recognizers) g->touchesMoved(touches);
        if (!recognized()) session->view->touchesMoved(touches);
        break;
    case TouchPhase::Ended: {
        touch_.reset();
        // A gesture already under way (a long press) excludes the others.
        bool underway = std::any_of(session->recognizers.begin(), session->recognizers.end(), [](auto& g) {
            return g->state() == GestureRecognizer::State::Began || g->state() == GestureRecognizer::State::Changed;
        });
        for (auto& g : session->recognizers)
            if (!underway || g->state() != GestureRecognizer::State::Possible) g->touchesEnded(touches);
        if (recognized()) session->view->touchesCancelled(touches);
        else session->view->touchesEnded(touches);
        for (auto& g : session->recognizers) g->reset();
        break;
    }
    case TouchPhase::Cancelled:
        touch_.reset();
        for (auto& g : session->recognizers) g->touchesCancelled(touches);
        session->view->touchesCancelled(touches);
        for (auto& g : session->recognizers) g->reset();
        break;
    case TouchPhase::Began: break;
    }
}

void Application::resetForTests() {
    Application& app = shared();
    ViewController::dropTransitions();
    AlertView::dismissAllForTests();
    auto windows = app.windows_;
    app.windows_.clear();
    app.key_.reset();
    app.delegate_.reset();
    app.state_ = ApplicationState::Inactive;
    app.statusBarStyle_ = StatusBarStyle::Default;
    app.statusBarHidden_ = false;
    app.networkActivity_ = false;
    app.opened_.clear();
    app.touch_.reset();
    View::forgetFirstResponder();
    Animation::reset();
    Keyboard::reset();
    Appearance::reset();
    windows.clear();
}

} // namespace ui
