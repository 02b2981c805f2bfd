#pragma once
#include <memory>
#include <string>

#include "partner/GContactsSyncScreens.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// Step 3 of the set-up of the older contacts sync: stores the choices; the pull side moves to
// the partner's database and read-only calendar.
class LastStepViewController : public ui::ViewController {
public:
    explicit LastStepViewController(std::shared_ptr<GContactsSignIn> signIn = std::make_shared<GContactsSignIn>(),
                                    std::string interfaceFile = "LastStepViewController")
        : interfaceFile_(std::move(interfaceFile)), signIn_(std::move(signIn)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }
    const std::shared_ptr<GContactsSignIn>& signIn() const { return signIn_; }

    static std::string stepText();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // "Save".
    void save();

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::Label> stepLabel_;
    std::shared_ptr<GContactsSignIn> signIn_;
};
