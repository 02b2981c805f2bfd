#pragma once
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// The launch chooser of the older contacts sync: the partner's read-only calendar or the
// application as usual.
class CompanionLaunch : public ui::ViewController {
public:
    explicit CompanionLaunch(std::string interfaceFile = "CompanionLaunch") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    const ui::Color& navigationBarColor() const { return navigationBarColor_; }
    void setNavigationBarColor(const ui::Color& color) { navigationBarColor_ = color; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void launchMenolia();
    void launchCompanion();

private:
    std::string interfaceFile_;
    ui::Color navigationBarColor_ = ui::Color::rgb(122, 158, 54);
    std::shared_ptr<ui::Label> companionLabel_, originalLabel_;
    std::shared_ptr<ui::Button> companionButton_, originalButton_;
};

// Presents the partner's read-only calendar over `presenter`, in a navigation controller of
// its own.
void PresentCompanionCalendar(ui::ViewController& presenter);
