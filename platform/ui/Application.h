#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Geometry.h"
#include "platform/foundation/MainThread.h"
#include "platform/ui/Object.h"

namespace notifications {
struct Delivery;
}

namespace ui {

class Application;
class View;
class ViewController;
class Window;

// Notifications of the application's life cycle, posted on the default centre.
inline const char* const ApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline const char* const ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline const char* const ApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline const char* const ApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline const char* const ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline const char* const ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

enum class ApplicationState { Active, Inactive, Background };
// Whether the device reports pressure-sensitive touches ("3D Touch").
enum class ForceTouchCapability { Unknown = 0, Unavailable = 1, Available = 2 };

// Keys of the launch options.
inline const char* const LaunchOptionsURLKey = "url";
inline const char* const LaunchOptionsSourceApplicationKey = "sourceApplication";
inline const char* const LaunchOptionsRemoteNotificationKey = "remoteNotification";
// A quick action chosen on the icon of an application that was not running (ShortcutItem::toJSON).
inline const char* const LaunchOptionsShortcutItemKey = "shortcutItem";

enum class ShortcutIconType { None, Add, Compose, Date, Search };

// A quick action on the application's icon.
struct ShortcutItem {
    std::string type;
    std::string localizedTitle;
    std::string localizedSubtitle;
    ShortcutIconType icon = ShortcutIconType::None;
    nlohmann::json userInfo; // null when none
    bool operator==(const ShortcutItem&) const = default;
    // As launch options carry it: {"type", "localizedTitle", "localizedSubtitle", "userInfo"}.
    nlohmann::json toJSON() const;
    // None without a text "type".
    static std::optional<ShortcutItem> fromJSON(const nlohmann::json& value);
};

using BackgroundTaskIdentifier = unsigned long;
inline constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;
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
    // A quick action chosen on the icon; the delegate calls `completion` with whether it acted.
    virtual void performActionForShortcutItem(Application&, const ShortcutItem&, std::function<void(bool)> completion) {
        if (completion) completion(false);
    }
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
    // Life cycle, as the host delivers it. launch runs `didFinishLaunching`, then (when the
    // options carry a URL and the delegate answered yes) `openURL`, then becomes active; a
    // quick action in the options is performed after that (when the delegate answered yes).
    void launch(const nlohmann::json& options = nlohmann::json::object());
    void enterBackground();
    // Something covers the active application for a moment (a call, the control centre);
    // enterForeground() makes it active again.
    void resignActive();
    void enterForeground();
    void terminate();
    // A URL opened from outside: from the background the application first comes to the
    // foreground, then gets the URL, then becomes active.
    bool deliverURL(const std::string& url, const nlohmann::json& options = nlohmann::json::object());

    // A quick action chosen on the icon: from the background the application first comes to
    // the foreground and becomes active, then the delegate performs the action. Answers what
    // the delegate passed to its completion.
    bool performShortcutItem(const ShortcutItem& item);

    // The user opened a notification the system showed (a reminder, or a push message when the
    // application was not in front): from the background the application first comes to the
    // foreground, then the notification centre's delegate is told, then it becomes active.
    void openNotification(const notifications::Delivery& delivery);

    // URLs the application asked the system to open (links, other applications). The system
    // opens a URL whose scheme some installed application (or the system) handles: it records
    // it and answers yes; any other it refuses. Where the host hands addresses to a desktop
    // (setURLOpener), the desktop's handlers decide instead, and an address no program takes
    // is said to the person in an alert.
    bool canOpenURL(const std::string& url) const;
    // The address that opens this application's page of the system settings.
    static constexpr const char* OpenSettingsURLString = "app-settings:";
    bool openURL(const std::string& url);
    // As openURL; `completion`, when given, later hears on the main thread whether a program
    // took the address.
    bool openURL(const std::string& url, std::function<void(bool opened)> completion);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // The host's way to the desktop's programs for addresses (none: the system above).
    class URLOpener {
    public:
        virtual ~URLOpener() = default;
        // Whether some program opens addresses of the scheme (lower case).
        virtual bool handlesScheme(const std::string& scheme) const = 0;
        // Hands the address over; `done` is told once, on the main thread, whether it was taken.
        virtual void open(const std::string& url, std::function<void(bool opened)> done)
            REQUIRES(foundation::mainThread) = 0;
    };
    void setURLOpener(std::shared_ptr<URLOpener> opener) { urlOpener_ = std::move(opener); }
    // Schemes of the applications installed beside this one; http, https, mailto, tel and
    // app-settings are the system's own.
    void registerInstalledScheme(const std::string& scheme);
    void unregisterInstalledScheme(const std::string& scheme);

    // The number on the application's icon (kept by the notification centre).
    int applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(int number);

    // Quick actions published on the icon.
    const std::vector<ShortcutItem>& shortcutItems() const { return shortcutItems_; }
    void setShortcutItems(std::vector<ShortcutItem> items) { shortcutItems_ = std::move(items); }
    ForceTouchCapability forceTouchCapability() const { return forceTouch_; }
    void setForceTouchCapability(ForceTouchCapability capability) { forceTouch_ = capability; }

    // Asks for the push token; the answer reaches the notification centre's delegate.
    void registerForRemoteNotifications();
    int remoteNotificationRegistrationRequests() const { return pushRequests_; }

    // Work that may go on for a while after the application entered the background. A task
    // still running kBackgroundTimeAllowed seconds after the application entered the background
    // (or after it began there) gets its expiration handler and is ended.
    static constexpr double kBackgroundTimeAllowed = 180;
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::vector<BackgroundTaskIdentifier> runningBackgroundTasks() const;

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
    // The view the last touch began on, while it lives (a desktop's keys go to it).
    std::shared_ptr<View> lastTouchedView() const { return lastTouched_.lock(); }

    // A shield is a screen that keeps the rest of the application from the user while it is up
    // (a lock screen): touches reach only it, the alerts and action sheets of every other screen
    // wait hidden until it goes, nothing beneath it becomes the first responder (an edit under
    // way waits without a keyboard and ends when the shield goes), and nothing dismisses it or
    // presents over it. Its owner takes it down; it also goes with the screen.
    void raiseShield(ViewController& screen);
    void lowerShield(const ViewController& screen);
    // The shielding screen while it is up.
    ViewController* shield() const;
    // A shield is up and the view is neither part of it nor one of its containers.
    bool isBehindShield(const View& view) const;

    // The end of the process: pending transitions, running animations, alerts and windows close
    // and the delegate goes, so that the screens go while what they call as they close is there.
    void end();
    // Tests: end(), and forgets the life-cycle state, the keyboard and the appearance settings.
    static void resetForTests();

    struct TouchSession;

private:
    Application();
    void setState(ApplicationState state);
    void becomeActive();
    // From the background to inactive, telling the delegate it enters the foreground.
    void leaveBackground();
    void armBackgroundExpiration();
    void expireBackgroundTasks(unsigned long generation);

    struct BackgroundTask {
        BackgroundTaskIdentifier identifier;
        std::function<void()> expiration;
    };

    std::vector<std::shared_ptr<Window>> windows_;
    Weak<Window> key_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    std::vector<std::string> opened_;
    std::vector<std::string> installedSchemes_;
    std::shared_ptr<URLOpener> urlOpener_;
    std::vector<ShortcutItem> shortcutItems_;
    ForceTouchCapability forceTouch_ = ForceTouchCapability::Available;
    int pushRequests_ = 0;
    std::vector<BackgroundTask> backgroundTasks_;
    BackgroundTaskIdentifier nextBackgroundTask_ = 1;
    unsigned long backgroundGeneration_ = 0;
    bool expirationArmed_ = false;
    std::shared_ptr<TouchSession> touch_;
    std::weak_ptr<View> lastTouched_;
    Weak<ViewController> shield_;
    Weak<View> parkedResponder_;
};

} // namespace ui
