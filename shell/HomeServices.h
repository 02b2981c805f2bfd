#pragma once
// What the home screen and its pieces (prompts, account links, community link) share: the
// online requests tests replace, and a few questions about the lock and the account.

#include <functional>
#include <memory>
#include <string>

#include "online/MNServiceTask.h"
#include "platform/ui/ViewController.h"

class MNAccountService;

// The requests the home screen makes of the online services, handed to the screen and its pieces
// when they are made. Tests put recording doubles in their place where the real service would
// need a server; an empty member calls the service.
struct HomeServiceCalls {
    std::function<void()> login;
    std::function<void()> checkBackupServiceVersion;
    std::function<void()> autoBackup;
    std::function<std::shared_ptr<MNServiceTask>()> sendHeartBeat;
    // ok: the server took it; failed: it did not.
    std::function<std::shared_ptr<MNServiceTask>(const std::string& email, std::function<void()> ok,
                                                 std::function<void()> failed)>
        resendActivation;
};

// The lock screen is up: nobody has entered the passcode yet.
bool homeLockIsUp();

// Pushes `screen` onto the navigation controller of `home` and shows the bar; false without one.
bool pushShowingBar(ui::ViewController& home, const std::shared_ptr<ui::ViewController>& screen);

// The signed-in user was invited as a partner and has not answered yet.
bool holdsUnacceptedInvitation(const MNAccountService& account);
