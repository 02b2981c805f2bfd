/*
 * Declares a set-up screen that turns a two-way picture choice into a setting on a sign-in object
 * shared with the screen that follows. The control exists only after loadView, and next() reads
 * it, so the view must be loaded first.
 */
#pragma once
#include <memory>
#include <string>

#include "partner/GContactsSyncScreens.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "views/ImageSegmentedControl.h"

// Step 2 of the set-up of the older contacts sync: the tracking user (female, pushes) or the
// partner (male, pulls).
class PushPullViewController : public ui::ViewController {
public:
    // The default argument starts a fresh sign-in; pass the existing one to carry its state
    // through this step.
    explicit PushPullViewController(std::shared_ptr<GContactsSignIn> signIn = std::make_shared<GContactsSignIn>(),
                                    std::string interfaceFile = "PushPullViewController")
        : interfaceFile_(std::move(interfaceFile)), signIn_(std::move(signIn)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }
    const std::shared_ptr<GContactsSignIn>& signIn() const { return signIn_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // "Next": the step-2 check.
    void next();

    ImageSegmentedControl* segmentedControl() const { return control_.get(); }

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::Label> stepLabel_;
    std::shared_ptr<ImageSegmentedControl> control_;
    // Shared with the pushed last step, so both work on one object.
    std::shared_ptr<GContactsSignIn> signIn_;
};
