#include "views/AppServices.h"

#include "platform/ui/Application.h"

namespace {

// What a screen gets when no application runs (before the launch, or a screen tested alone):
// nothing to navigate, share or open, so each request does nothing and each question answers no.
class NoApplication final : public AppServices {
public:
    ui::NavigationController* currentNavController() const override { return nullptr; }
    void setCurrentNavController(ui::NavigationController*) override {}
    const std::shared_ptr<imagecache::Manager>& objectManager() const override { return noCache_; }
    mail::ComposeDelegate* mailComposeDelegate() override { return nullptr; }
    bool backupDBFromViewController(ui::ViewController*) override { return false; }
    void showMainScreen(ui::NavigationController&) override {}
    void showGeneralSettings(ui::NavigationController&) override {}
    void showPasscodeSetup(ui::NavigationController&) override {}
    bool passcodeLockOn() const override { return false; }
    void switchPasscodeOff() override {}
    void openLinkByPushing(const std::string&, ui::NavigationController*) override {}

private:
    std::shared_ptr<imagecache::Manager> noCache_;
};

} // namespace

AppServices* AppServices::current() {
    if (auto* app = dynamic_cast<AppServices*>(ui::Application::shared().delegate())) return app;
    static NoApplication none;
    return &none;
}
