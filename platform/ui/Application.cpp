/*
 * Runs the single application object: its lifecycle, its windows, the addresses it opens and the
 * touches it receives. Lifecycle steps go through setState, and the delegate hears of them before
 * the matching notification is posted. A touch is hit-tested once when it begins; the session made
 * then carries the view and its gesture recognisers until the touch ends. A raised shield narrows
 * hit testing to one screen, cancels touches beneath it and parks an edit under way. Background
 * tasks share one timer, which a generation counter makes void once the application leaves the
 * background.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/notifications/Center.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ReadyAhead.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

// What one touch works on from beginning to end. The shared pointers keep the view and the
// recognisers alive even if a handler takes them out of the window meanwhile.
struct Application::TouchSession {
    std::shared_ptr<View> view;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
};

namespace {
void postNotification(const char* name) { foundation::NotificationCenter::defaultCenter().post(name); }

// In lower case, because they are compared with the result of schemeOf.
const char* const kSystemSchemes[] = {"http", "https", "mailto", "tel", "app-settings"};

std::string lowercase(std::string text) {
    // std::tolower is undefined for negative values, which a plain char may hold for bytes above
    // 127, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The scheme of an absolute URL in lower case; empty when there is none.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // The first character must be a letter; digits and + - . count only after it. "A3:x" gives
        // "a3", while "3a:x" and "/a:b" give an empty scheme.
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
    }
    return lowercase(url.substr(0, colon));
}
} // namespace

Application::Application() = default;

Application& Application::shared() {
    static Application app;
    return app;
}

Window* Application::keyWindow() const {
    if (Window* w = key_.get()) return w;
    // Without an explicit key window the frontmost visible one of normal level stands in. The list
    // is sorted by rising level, so the search runs from its end.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (!(*it)->isHidden() && (*it)->windowLevel() == Window::LevelNormal) return it->get();
    return nullptr;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
    if (!window) return;
    // A window added twice is kept once, but the list is sorted again, which takes up a level
    // changed since.
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
    sortWindows();
}

void Application::removeWindow(const Window* window) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; }),
                   windows_.end());
    if (key_.get() == window) key_.reset();
}

void Application::makeKey(const Window* window) {
    // Only a window in the list can become key; for any other pointer the key window stays as it
    // was.
    for (auto& w : windows_)
        if (w.get() == window) key_ = w.get();
}

void Application::sortWindows() {
    // The sort must be stable: among windows of one level the later one added stays in front. With
    // levels 0, 0 and 1, a new window of level 0 lands third, over its equals and under the last.
    std::stable_sort(windows_.begin(), windows_.end(),
                     [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
}

void Application::setState(ApplicationState state) {
    state_ = state;
    notifications::Center::shared().setApplicationActive(state == ApplicationState::Active);
    if (state != ApplicationState::Background) {
        // Back in front: work begun in the background may go on.
        ++backgroundGeneration_;
        expirationArmed_ = false;
    }
}

void Application::becomeActive() {
    setState(ApplicationState::Active);
    if (delegate_) delegate_->didBecomeActive(*this);
    postNotification(ApplicationDidBecomeActiveNotification);
}

// The order matters: the delegate finishes launching, then gets a launch URL while still inactive,
// and a shortcut item only once the application is active. When didFinishLaunching returns false
// both are withheld, yet the application becomes active all the same.
void Application::launch(const nlohmann::json& options) {
    setState(ApplicationState::Inactive);
    bool proceed = delegate_ ? delegate_->didFinishLaunching(*this, options) : true;
    postNotification(ApplicationDidFinishLaunchingNotification);
    if (proceed && delegate_ && options.is_object() && options.contains(LaunchOptionsURLKey) &&
        options[LaunchOptionsURLKey].is_string()) {
        nlohmann::json urlOptions = nlohmann::json::object();
        if (options.contains(LaunchOptionsSourceApplicationKey))
            urlOptions[LaunchOptionsSourceApplicationKey] = options[LaunchOptionsSourceApplicationKey];
        delegate_->openURL(*this, options[LaunchOptionsURLKey].get<std::string>(), urlOptions);
    }
    becomeActive();
    if (proceed && options.is_object() && options.contains(LaunchOptionsShortcutItemKey))
        if (auto item = ShortcutItem::fromJSON(options[LaunchOptionsShortcutItemKey])) performShortcutItem(*item);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    // An active application passes through Inactive on the way, and the delegate hears
    // willResignActive while the state is still Active. From Inactive that step is left out.
    if (state_ == ApplicationState::Active) {
        if (delegate_) delegate_->willResignActive(*this);
        postNotification(ApplicationWillResignActiveNotification);
        setState(ApplicationState::Inactive);
    }
    setState(ApplicationState::Background);
    if (delegate_) delegate_->didEnterBackground(*this);
    postNotification(ApplicationDidEnterBackgroundNotification);
    // Covers tasks begun while still in front, for which beginBackgroundTask could not start the
    // timer. If the delegate has just begun one in didEnterBackground, the timer is already armed
    // and this does nothing.
    armBackgroundExpiration();
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    if (delegate_) delegate_->willResignActive(*this);
    postNotification(ApplicationWillResignActiveNotification);
    setState(ApplicationState::Inactive);
}

// Goes only as far as Inactive, so that deliverURL and openNotification can do their work between
// this and becomeActive. In any other state it does nothing.
void Application::leaveBackground() {
    if (state_ == ApplicationState::Background) {
        setState(ApplicationState::Inactive);
        if (delegate_) delegate_->willEnterForeground(*this);
        postNotification(ApplicationWillEnterForegroundNotification);
    }
}

void Application::enterForeground() {
    leaveBackground();
    if (state_ == ApplicationState::Inactive) becomeActive();
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate(*this);
    postNotification(ApplicationWillTerminateNotification);
}

// From the background the delegate gets the address after willEnterForeground and before
// didBecomeActive. An application already active gets it with no change of state.
bool Application::deliverURL(const std::string& url, const nlohmann::json& options) {
    leaveBackground();
    bool handled = delegate_ ? delegate_->openURL(*this, url, options) : false;
    if (state_ != ApplicationState::Active) becomeActive();
    return handled;
}

bool Application::performShortcutItem(const ShortcutItem& item) {
    // Unlike a URL, the item is handed over after the application has been made active.
    enterForeground();
    bool acted = false;
    if (delegate_) delegate_->performActionForShortcutItem(*this, item, [&acted](bool ok) { acted = ok; });
    return acted;
}

void Application::openNotification(const notifications::Delivery& delivery) {
    leaveBackground();
    notifications::Center::shared().open(delivery);
    if (state_ != ApplicationState::Active) becomeActive();
}

nlohmann::json ShortcutItem::toJSON() const {
    nlohmann::json j{{"type", type}, {"localizedTitle", localizedTitle}, {"localizedSubtitle", localizedSubtitle}};
    if (!userInfo.is_null()) j["userInfo"] = userInfo;
    return j;
}

std::optional<ShortcutItem> ShortcutItem::fromJSON(const nlohmann::json& value) {
    // Only a string under "type" is required. Titles that are missing or not strings keep their
    // defaults, and userInfo is taken as it comes.
    if (!value.is_object() || !value.contains("type") || !value["type"].is_string()) return std::nullopt;
    ShortcutItem item;
    item.type = value["type"].get<std::string>();
    if (auto it = value.find("localizedTitle"); it != value.end() && it->is_string()) item.localizedTitle = *it;
    if (auto it = value.find("localizedSubtitle"); it != value.end() && it->is_string()) item.localizedSubtitle = *it;
    if (auto it = value.find("userInfo"); it != value.end()) item.userInfo = *it;
    return item;
}

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    // Once an opener is set it alone decides; the built-in and the registered schemes are not
    // consulted. Without one, "Tel:123" is accepted, since its scheme is compared as "tel".
    if (urlOpener_) return urlOpener_->handlesScheme(scheme);
    for (const char* s : kSystemSchemes)
        if (scheme == s) return true;
    return std::find(installedSchemes_.begin(), installedSchemes_.end(), scheme) != installedSchemes_.end();
}

void Application::registerInstalledScheme(const std::string& scheme) {
    // Stored in lower case to match what schemeOf returns, and only once, so that a single
    // unregister is enough.
    std::string s = lowercase(scheme);
    if (!s.empty() && std::find(installedSchemes_.begin(), installedSchemes_.end(), s) == installedSchemes_.end())
        installedSchemes_.push_back(s);
}

void Application::unregisterInstalledScheme(const std::string& scheme) {
    std::string s = lowercase(scheme);
    installedSchemes_.erase(std::remove(installedSchemes_.begin(), installedSchemes_.end(), s), installedSchemes_.end());
}

int Application::applicationIconBadgeNumber() const { return notifications::Center::shared().applicationIconBadgeNumber(); }

void Application::setApplicationIconBadgeNumber(int number) {
    notifications::Center::shared().setApplicationIconBadgeNumber(number);
}

void Application::registerForRemoteNotifications() {
    ++pushRequests_;
    notifications::Center::shared().registerForRemoteNotifications();
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    BackgroundTaskIdentifier id = nextBackgroundTask_++;
    backgroundTasks_.push_back(BackgroundTask{id, std::move(expirationHandler)});
    // Starts the countdown only in the background and only when none is running. A task begun
    // halfway through another's time therefore has just the remaining half.
    armBackgroundExpiration();
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    backgroundTasks_.erase(std::remove_if(backgroundTasks_.begin(), backgroundTasks_.end(),
                                          [&](const BackgroundTask& t) { return t.identifier == identifier; }),
                           backgroundTasks_.end());
}

std::vector<BackgroundTaskIdentifier> Application::runningBackgroundTasks() const {
    std::vector<BackgroundTaskIdentifier> ids;
    for (auto& t : backgroundTasks_) ids.push_back(t.identifier);
    return ids;
}

void Application::armBackgroundExpiration() {
    // At most one timer is armed per stay in the background, and none without a task to expire.
    if (state_ != ApplicationState::Background || expirationArmed_ || backgroundTasks_.empty()) return;
    expirationArmed_ = true;
    unsigned long generation = backgroundGeneration_;
    foundation::dispatchAfter(kBackgroundTimeAllowed, [generation] { shared().expireBackgroundTasks(generation); });
}

void Application::expireBackgroundTasks(unsigned long generation) {
    // A timer from an earlier stay in the background carries an old generation and must not end
    // the tasks of the present one.
    if (generation != backgroundGeneration_ || state_ != ApplicationState::Background) return;
    // Cleared before the handlers run, so that a task begun inside a handler can arm a timer of
    // its own.
    expirationArmed_ = false;
    // Handlers usually end their task; whatever is left is ended by the system.
    auto expiring = backgroundTasks_;
    // Walks a copy, because handlers call endBackgroundTask, which erases from the list itself.
    // The check against the live list skips the handler of a task that an earlier handler has
    // already ended.
    for (auto& t : expiring) {
        bool running = std::any_of(backgroundTasks_.begin(), backgroundTasks_.end(),
                                   [&](const BackgroundTask& b) { return b.identifier == t.identifier; });
        if (running && t.expiration) t.expiration();
        endBackgroundTask(t.identifier);
    }
}

namespace {
// The person hears of an address that went nowhere; the caller may wait for it.
void sayNotOpened(const std::string& url) {
    // Long addresses are shortened: the alert is for the person, not for the address.
    std::size_t cut = std::min<std::size_t>(url.size(), 200);
    while (cut < url.size() && cut > 0 && (static_cast<unsigned char>(url[cut]) & 0xC0) == 0x80) --cut;
    // By now the cut has moved back over UTF-8 continuation bytes, so no character is split. If a
    // three-byte character fills bytes 199 to 201, the cut goes from 200 to 199 and the whole
    // character is dropped.
    const std::string shown = cut < url.size() ? url.substr(0, cut) + "\u2026" : url;
    std::make_shared<AlertView>(foundation::Localized("Cannot Open Link"),
                                foundation::Localized("No application on this computer opens this address:") + "\n" + shown,
                                nullptr, foundation::Localized("OK"), std::vector<std::string>{})
        ->show();
}
} // namespace

bool Application::openURL(const std::string& url) {
    MENOLIA_ASSERT_MAIN_THREAD();
    return openURL(url, nullptr);
}

// The result says whether the address was accepted, not whether it opened: with an opener set, the
// outcome comes through the completion. Must be called on the main thread.
bool Application::openURL(const std::string& url, std::function<void(bool opened)> completion) {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Posts the answer to the main loop instead of calling the completion from inside openURL. The
    // opener's own callback further down calls it directly.
    auto tell = [completion](bool opened) {
        if (completion) foundation::RunLoop::main().post([completion, opened] { completion(opened); });
    };
    if (!canOpenURL(url)) {
        // On the desktop an address of a scheme no program takes is the person's to know.
        if (urlOpener_ && !schemeOf(url).empty()) sayNotOpened(url);
        tell(false);
        return false;
    }
    // Noted before the opener reports, so the list also holds addresses that then fail to open.
    // Refused ones are not in it.
    opened_.push_back(url);
    if (!urlOpener_) {
        tell(true);
        return true;
    }
    // The callback holds its own copies of the address and the completion, as it may run after
    // openURL has returned.
    urlOpener_->open(url, [url, completion](bool opened) {
        if (!opened) sayNotOpened(url);
        if (completion) completion(opened);
    });
    return true;
}

std::shared_ptr<View> Application::viewAt(Point p) const {
    // While a shield is set, a point that misses it hits nothing at all, and no window below is
    // tried. The same holds when its view is not loaded or its window is hidden.
    if (ViewController* screen = shield_.get()) {
        // Only the shield answers, whatever lies over or under it.
        if (!screen->isViewLoaded()) return nullptr;
        auto cover = screen->view();
        Window* window = cover->window();
        if (!window || window->isHidden()) return nullptr;
        return cover->hitTest(cover->convertFromWindow(p));
    }
    // Goes from front to back; a window whose hit test finds no view lets the point through to the
    // next one.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        Window& w = **it;
        if (w.isHidden()) continue;
        if (auto hit = w.hitTest(w.convertFromWindow(p))) return hit;
    }
    return nullptr;
}

namespace {
// A touch begun on the keyboard's return key: the keyboard is drawn over every window.
bool gOnReturnKey = false;
} // namespace

void Application::sendTouch(TouchPhase phase, Point p) {
    // Frames must be up to date before the point is tested against them.
    View::layoutAllWindows();
    if (phase == TouchPhase::Began) {
        // Under a shield the return key is not asked for, so the touch goes on to the ordinary hit
        // test.
        const auto key = shield_.get() ? std::nullopt : Keyboard::returnKeyFrame();
        gOnReturnKey = key && key->contains(p);
        if (gOnReturnKey) {
            // A touch still open is cancelled first, so that its view is not left waiting for an
            // end.
            if (touch_ && touch_->view) ViewEvents::touchesCancelled(*touch_->view, {Touch{p, 1}});
            touch_.reset();
            return;
        }
    } else if (gOnReturnKey) {
        // Moves are swallowed and the flag stays set, so the finger may leave the key and come
        // back.
        if (phase == TouchPhase::Moved) return;
        gOnReturnKey = false;
        // The frame is asked for again, because the keyboard may have moved or gone since the
        // touch began. The key counts as pressed only if the touch also ends on it.
        const auto key = Keyboard::returnKeyFrame();
        if (phase == TouchPhase::Ended && key && key->contains(p)) Keyboard::pressReturn();
        return;
    }
    std::vector<Touch> touches{Touch{p, 1}};
    if (phase == TouchPhase::Began) {
        if (touch_ && touch_->view) ViewEvents::touchesCancelled(*touch_->view, touches);
        touch_ = std::make_shared<TouchSession>();
        touch_->view = viewAt(p);
        if (!touch_->view) {
            // With no session left, the later phases of this touch are ignored.
            touch_.reset();
            return;
        }
        lastTouched_ = touch_->view;
        // A control's own recognisers only; otherwise those of the view and its superviews.
        bool control = dynamic_cast<Control*>(touch_->view.get()) != nullptr;
        // Collects from the hit view upwards, nearest first. For a Control the walk stops after
        // the control itself, so a tap recogniser on a view around it does not compete with it.
        for (View* v = touch_->view.get(); v; v = v->superview()) {
            for (auto& g : v->gestureRecognizers())
                if (g->shouldReceive(touches.front())) touch_->recognizers.push_back(g);
            if (control) break;
        }
        // Recognisers outlast a touch, so each is reset before it sees the new one, and they all
        // hear of it before the view does.
        for (auto& g : touch_->recognizers) {
            g->reset();
            g->touchesBegan(touches);
        }
        ViewEvents::touchesBegan(*touch_->view, touches);
        return;
    }
    if (!touch_) return;
    // A touch begun before a shield came up goes no further beneath it.
    if (touch_->view && isBehindShield(*touch_->view)) phase = TouchPhase::Cancelled;
    // Keeps the session alive through the handlers below, which may lead to touch_ being cleared
    // or replaced.
    auto session = touch_;
    // Worked out afresh at each call, after the recognisers have seen the event. One that does not
    // cancel touches in its view never takes the touch from that view.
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
        // Once a gesture is recognised the view simply gets no more moves; its cancellation
        // follows when the touch ends.
        if (!recognized()) ViewEvents::touchesMoved(*session->view, touches);
        break;
    case TouchPhase::Ended: {
        // Cleared before any handler runs, so one that sends a new touch does not find this one
        // still open.
        touch_.reset();
        // A gesture already under way (a long press) excludes the others.
        bool underway = std::any_of(session->recognizers.begin(), session->recognizers.end(), [](auto& g) {
            return g->state() == GestureRecognizer::State::Began || g->state() == GestureRecognizer::State::Changed;
        });
        // With a long press in Began and a tap in Possible, only the long press hears the end, and
        // the tap goes straight to its reset.
        for (auto& g : session->recognizers)
            if (!underway || g->state() != GestureRecognizer::State::Possible) g->touchesEnded(touches);
        if (recognized()) ViewEvents::touchesCancelled(*session->view, touches);
        else ViewEvents::touchesEnded(*session->view, touches);
        for (auto& g : session->recognizers) g->reset();
        break;
    }
    case TouchPhase::Cancelled:
        touch_.reset();
        for (auto& g : session->recognizers) g->touchesCancelled(touches);
        ViewEvents::touchesCancelled(*session->view, touches);
        for (auto& g : session->recognizers) g->reset();
        break;
    case TouchPhase::Began: break;
    }
}

void Application::raiseShield(ViewController& screen) {
    if (shield_.get() == &screen) return;
    // Set before the test below, since isBehindShield reads it. That test is false while the
    // screen's view is not loaded, so an edit is parked only if the view is loaded by now.
    shield_ = &screen;
    // An edit under way beneath waits without a keyboard; nothing of it ends yet.
    View* editing = View::firstResponder();
    if (editing && isBehindShield(*editing)) {
        parkedResponder_ = editing;
        View::forgetFirstResponder();
        Keyboard::hide();
    }
    AlertBox::shieldChanged();
}

void Application::lowerShield(const ViewController& screen) {
    // A screen that is no longer the shield cannot lower the one that replaced it.
    if (shield_.get() != &screen) return;
    shield_.reset();
    AlertBox::shieldChanged();
    // The edit that waited ends, as a tap elsewhere would end it.
    if (View* parked = parkedResponder_.get()) {
        // Holds the view through the callback, which may drop the last other reference to it.
        auto keep = parked->weak_from_this().lock();
        parkedResponder_.reset();
        ViewEvents::didResignFirstResponder(*parked);
    }
}

ViewController* Application::shield() const { return shield_.get(); }

bool Application::isBehindShield(const View& view) const {
    ViewController* screen = shield_.get();
    if (!screen || !screen->isViewLoaded()) return false;
    const View* cover = screen->view().get();
    // A view that contains the cover, such as its window, does not count as behind it; nor does
    // anything inside the cover.
    return !view.isDescendantOf(cover) && !cover->isDescendantOf(&view);
}

void Application::end() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Pending work goes first, while the windows still exist. Animation::reset drops the
    // completions without calling them, so none runs into a screen being torn down.
    ViewController::dropTransitions();
    ReadyAhead::clear();
    Animation::reset();
    AlertBox::closeAll();
    // Taken out first: a screen that goes may still ask the application for its windows.
    auto windows = std::move(windows_);
    windows_.clear();
    key_.reset();
    auto delegate = std::move(delegate_);
    delegate_.reset();
    touch_.reset();
    lastTouched_.reset();
    shield_.reset();
    parkedResponder_.reset();
    View::forgetFirstResponder();
    // The windows go before the delegate, so the delegate object is still alive while screens are
    // destroyed, although delegate_ is already empty by then.
    windows.clear();
    delegate.reset();
}

void Application::resetForTests() {
    Application& app = shared();
    app.end();
    // Written directly, not through setState, so the notification center is not told of this
    // change here.
    app.state_ = ApplicationState::Inactive;
    app.statusBarStyle_ = StatusBarStyle::Default;
    app.statusBarHidden_ = false;
    app.networkActivity_ = false;
    app.opened_.clear();
    app.installedSchemes_.clear();
    app.urlOpener_.reset();
    app.shortcutItems_.clear();
    app.forceTouch_ = ForceTouchCapability::Available;
    app.pushRequests_ = 0;
    app.backgroundTasks_.clear();
    app.nextBackgroundTask_ = 1;
    // Raised, not set back to zero: a timer from before the reset could otherwise meet its own
    // number again and expire new tasks.
    ++app.backgroundGeneration_;
    app.expirationArmed_ = false;
    Keyboard::reset();
    Appearance::reset();
}

} // namespace ui
