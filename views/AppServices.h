#pragma once
// What the screens ask of the running application: the navigation they are shown in, the
// shared managers, the backup, and the screens of the shell (home, settings, passcode, links).
// The application delegate implements it; screens reach it through `current()` and so never
// include the shell.

#include <memory>
#include <string>

namespace imagecache {
class Manager;
}
namespace mail {
class ComposeDelegate;
}
namespace ui {
class NavigationController;
class ViewController;
}

class AppServices {
public:
    // The services of the running application: its delegate, or services that do nothing while
    // none runs. Never null, so a screen asks without checking.
    static AppServices* current();

    virtual ~AppServices() = default;

    // The navigation controller of the screen in front.
    virtual ui::NavigationController* currentNavController() const = 0;
    virtual void setCurrentNavController(ui::NavigationController* controller) = 0;
    // The picture cache behind profile pictures.
    virtual const std::shared_ptr<imagecache::Manager>& objectManager() const = 0;
    // Tells how a mail written from a screen ended (the mail program, or the saved file).
    virtual mail::ComposeDelegate* mailComposeDelegate() = 0;
    // The e-mail backup of the database, presented from `from`; whether the mail screen came up.
    virtual bool backupDBFromViewController(ui::ViewController* from) = 0;

    // ---- Screens of the shell ----
    // Pushes the home screen.
    virtual void showMainScreen(ui::NavigationController& nav) = 0;
    // Pushes the settings, without their home action, with their general settings open above.
    virtual void showGeneralSettings(ui::NavigationController& nav) = 0;
    // Pushes the screen that sets a new passcode.
    virtual void showPasscodeSetup(ui::NavigationController& nav) = 0;
    // The passcode lock's setting, and turning the lock off.
    virtual bool passcodeLockOn() const = 0;
    virtual void switchPasscodeOff() = 0;
    // Opens a link of the application by pushing its screen onto `nav`.
    virtual void openLinkByPushing(const std::string& url, ui::NavigationController* nav) = 0;
};
