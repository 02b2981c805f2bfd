/*
 * Declares the login screen that hands the typed account to the shared sync manager. The screen is
 * itself the manager's delegate, so a check begun by save() ends in one of the two overrides,
 * which store whether the sync is on. Its views are made in loadView, so the view accessors return
 * null before that.
 */
#pragma once
#include <memory>
#include <string>

#include "partner/GContactsSyncManager.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

// The login of the older contacts sync: verified with the shared sync manager, it turns the
// sync on for the pushing side.
class GmailAccountViewController : public ui::ViewController, public GContactsSyncManagerDelegate {
public:
    explicit GmailAccountViewController(std::string interfaceFile = "GmailAccountViewController") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    static std::string enabledMessage();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // "Save": the login check.
    void save();

    void syncManagerDidFinishVerification(GContactsSyncManager&) override;
    void syncManagerDidFailToVerify(GContactsSyncManager&, const foundation::Error&) override;

    ui::TextField* usernameField() const { return usernameField_.get(); }
    ui::TextField* passwordField() const { return passwordField_.get(); }
    ui::View* verificationStatusView() const { return statusView_.get(); }

private:
    // Kept as given and handed back by interfaceFile(); loadView builds the views in code.
    std::string interfaceFile_;
    std::shared_ptr<ui::Label> promptLabel_;
    std::shared_ptr<ui::TextField> usernameField_, passwordField_;
    // Holds the spinner and the status label, and is visible while a check runs.
    std::shared_ptr<ui::View> statusView_;
    std::shared_ptr<ui::ActivityIndicator> statusSpinner_;
    std::shared_ptr<ui::Label> statusLabel_;
};
