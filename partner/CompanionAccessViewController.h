#pragma once
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewController.h"

// The legacy switch of the older contacts sync, behind the notice that the former partner
// application is no longer supported.
class CompanionAccessViewController : public ui::ViewController {
public:
    explicit CompanionAccessViewController(std::string interfaceFile = "CompanionAccessViewController") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    static std::string noticeText();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // The switch: off turns the sync off; on leads to the activation screen.
    void enableSync();

    ui::Switch* syncOptionSwitch() const { return syncOptionSwitch_.get(); }

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::View> row_;
    std::shared_ptr<ui::Label> rowLabel_;
    std::shared_ptr<ui::Switch> syncOptionSwitch_;
};
