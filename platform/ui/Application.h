#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Geometry.h"
#include "platform/ui/Object.h"

namespace ui {

class Application;
class View;
class Window;

// Notifications of the application's life cycle, posted on the default centre.
inline const char* const ApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline const char* const ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline const char* const ApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline const char* const ApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline const char* const ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline const char* const ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarStyle { Default, LightContent };
enum class TouchPhase { Began, Moved, Ended, Cancelled };

// The application's delegate: every method is optional.
class ApplicationDelegate : public virtual Object {
public:
    virtual bool didFinishLaunching(Application&, const nlohmann::json& options) { return true; }
    virtual void didBecomeActive(Application&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void willTerminate(Application&) {}
    // A URL opened from outside the application.
    virtual bool openURL(Application&, const std::string& url, const nlohmann::json& options) { return false; }
};

// The application object: its windows, life-cycle state, delegate, status bar and the touch
// dispatch. The host drives the life cycle (launch, background, foreground, opened URLs).
class Application {
public:
    static Application& shared();

    // Windows in drawing order (by level, then by order of showing).
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
    Window* keyWindow() const;
    void addWindow(const std::shared_ptr<Window>& window);
    void removeWindow(const Window* window);
    void makeKey(const Window* window);
    void sortWindows();

    // The delegate lives as long as the application.
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    ApplicationDelegate* delegate() const { return delegate_.get(); }

    ApplicationState state() const { return state_; }
    // Life cycle, as the host delivers it. launch runs `didFinishLaunching` then becomes active.
    void launch(const nlohmann::json& options = nlohmann::json::object());
    void enterBackground();
    void enterForeground();
    void terminate();
    // A URL opened from outside: from the background the application first comes to the
    // foreground, then gets the URL, then becomes active.
    bool deliverURL(const std::string& url, const nlohmann::json& options = nlohmann::json::object());

    // URLs the application asked the system to open (links, other applications); the
    // headless system records them and answers yes.
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened_; }

    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool on) { networkActivity_ = on; }

    // Touch dispatch at a point on the screen: the touched view is found at Began by hit
    // testing the windows from the top; gesture recognisers on it and its superviews see the
    // touch first (only the control's own when a control is touched).
    void sendTouch(TouchPhase phase, Point screenPoint);
    // The view a touch at that point would reach.
    std::shared_ptr<View> viewAt(Point screenPoint) const;

    // Tests: closes every window and alert, forgets the delegate, the first responder, running
    // animations, the keyboard and the appearance settings.
    static void resetForTests();

    struct TouchSession;

private:
    Application();
    void setState(ApplicationState state) { state_ = state; }

    std::vector<std::shared_ptr<Window>> windows_;
    Weak<Window> key_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    std::vector<std::string> opened_;
    std::shared_ptr<TouchSession> touch_;
};

} // namespace ui
