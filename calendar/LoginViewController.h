/*
 * Lets the set-up screen act as data source and delegate for its own table, text fields and sync
 * manager, so typing, the "Next" step and the manager's answer all arrive at one object. The
 * answer comes back through one of the two syncManager messages, not as a result of next(). The
 * sign-in is held by shared pointer, so it can outlive this screen, while the manager belongs to
 * the screen alone.
 */
#pragma once
#include <memory>
#include <string>

#include "partner/GContactsSyncManager.h"
#include "partner/GContactsSyncScreens.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

// Step 1 of the set-up of the older contacts sync: the login, verified with a manager of the
// screen's own and handed to the later steps in the sign-in they share.
class LoginViewController : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::TextFieldDelegate,
                            public GContactsSyncManagerDelegate {
public:
    // The default argument is evaluated at each call, so a screen built without a sign-in gets a
    // fresh one. Pass an existing pointer to continue a sign-in that others already hold.
    explicit LoginViewController(std::shared_ptr<GContactsSignIn> signIn = std::make_shared<GContactsSignIn>(),
                                 std::string interfaceFile = "LoginViewController")
        : interfaceFile_(std::move(interfaceFile)), signIn_(std::move(signIn)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }
    // What the steps of this sign-in share.
    const std::shared_ptr<GContactsSignIn>& signIn() const { return signIn_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // "Next": the step-1 check.
    void next();

    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldReturn(ui::TextField& field) override;
    void syncManagerDidFinishVerification(GContactsSyncManager&) override;
    void syncManagerDidFailToVerify(GContactsSyncManager&, const foundation::Error&) override;

    // These four getters lend plain pointers without ownership. Each gives null until its member
    // has been filled, so check before use.
    ui::TextField* usernameField() const { return usernameField_.get(); }
    ui::TextField* passwordField() const { return passwordField_.get(); }
    ui::ActivityIndicator* activityIndicator() const { return activity_.get(); }
    GContactsSyncManager* syncManager() const { return manager_.get(); }

private:
    void pushStep2();

    std::string interfaceFile_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::Label> stepLabel_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::TextField> usernameField_, passwordField_;
    std::shared_ptr<ui::ActivityIndicator> activity_;
    // Sole owner: the manager is destroyed with the screen or when this pointer is replaced.
    std::unique_ptr<GContactsSyncManager> manager_;
    std::shared_ptr<GContactsSignIn> signIn_;
};
