#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "shell/PasscodeCommand.h"
#include "shell/PasscodeEntryViewController.h"
#include "shell/PasscodeTransitionView.h"

class MNServiceTask;

// Posted with the lock screen as object after a correct entry or a biometric unlock.
inline constexpr const char* MNEnteredCorrectPasscodeNotification = "MNEnteredCorrectPasscodeNotification";

// Settings of the passcode lock.
inline constexpr const char* PasscodeEnabledKey = "PasscodeEnabledKey";
inline constexpr const char* TouchIDEnabledKey = "TouchIDEnabledKey";
inline constexpr const char* DeletePassCodeKey = "DeletePassCodeKey";
inline constexpr const char* PasscodeAttempts = "PasscodeAttempts";
inline constexpr const char* LastPasscodeAttemptDate = "LastPasscodeAttemptDate";
inline constexpr const char* LastPasscodeAttemptDateInSeconds = "LastPasscodeAttemptDateInSeconds";
inline constexpr const char* PasscodeRebootCount = "PasscodeRebootCount";
// Where older versions kept the four digits in the clear; read once, to turn them into the hash
// (PasscodeStore), and never written.
inline constexpr const char* PasscodeKey0 = "PasscodeKey0";
inline constexpr const char* PasscodeKey1 = "PasscodeKey1";
inline constexpr const char* PasscodeKey2 = "PasscodeKey2";
inline constexpr const char* PasscodeKey3 = "PasscodeKey3";

// The keypad screen. Operation mode 0 unlocks the application: four digits that match the stored
// passcode post MNEnteredCorrectPasscodeNotification (the home screen takes the lock down); wrong
// ones count failed attempts, and from the sixth on the keypad waits, longer each time. When the
// stored passcode is missing or cannot be read, an entry counts nothing and the lock stays up,
// saying how to get back in. Mode 1 sets a new passcode, typed twice, and pops itself once it is
// stored.
//
// The wait is measured on the wall clock, and where a wall clock set forward would end it early,
// on the boot clock; a restart ends it until five restarts have been counted, after which only the
// server's time can.
class PasscodeViewController : public ui::ViewController, public PasscodeTransitionViewDelegate {
public:
    // Delay between the fourth digit and the check.
    static constexpr double kCheckDelay = 0.1;
    static constexpr double kTransitionDuration = 0.25;
    static constexpr double kAttemptTimerInterval = 1.0;
    static constexpr long kBackKeyTag = 10;

    explicit PasscodeViewController(std::string interfaceFile = "PasscodeViewController");
    ~PasscodeViewController() override;

    long operationMode() const { return operationMode_; }
    void setOperationMode(long mode) { operationMode_ = mode; }
    long setPassMode() const { return setPassMode_; }
    bool forTouchIDFallback() const { return forTouchIDFallback_; }
    void setForTouchIDFallback(bool on) { forTouchIDFallback_ = on; }
    bool isFaceID() const { return isFaceID_; }
    void setIsFaceID(bool on) { isFaceID_ = on; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // When the lock is shown at launch and when the application comes back to the foreground.
    void resume();
    // A key: its tag is the digit 0-9, the back key's is above 9.
    void enteredCode(ui::Button& key);
    void checkPasscode();
    void verifyNewPasscode();
    void loadVerificationView();
    void performActionAfterSuccessfulEntry();
    void performActionAfterFailedEntry();
    // An entry that could not be checked: no stored passcode could be read.
    void performActionAfterUncheckedEntry();

    void startPasscodeAttemptTimer();
    void stopPasscodeAttemptTimer();
    void passcodeAttemptTimerHandler();
    void updatePasscodeAttemptUI();
    bool passcodeAttemptTimerRunning() const { return passcodeAttemptTimer_ != nullptr; }

    // Lock-out rules.
    long waitingTimeForNextPasscodeAttempt() const;
    double secondsLeftUntilNextPasscodeAttempt() const;
    bool canAttemptPasscodeEntry() const;
    std::string passcodeEntryTitle() const;
    std::string passcodeEntryMessage() const;
    // What the lock says after an entry found no readable passcode; empty otherwise.
    std::string recordProblemMessage() const;

    void unlockThroughTouchID();
    void getServerTime();
    const std::optional<foundation::Date>& serverDate() const { return serverDate_; }
    bool serverTimeRequestRunning() const { return getServerTimeTask_ != nullptr; }
    // Whole seconds of the boot clock; -1 when it cannot be read.
    static std::int64_t uptime();

    // The attempt records in the user defaults.
    long passcodeAttempts() const;
    void setPasscodeAttempts(long attempts);
    std::optional<foundation::Date> lastPasscodeAttemptDate() const;
    void setLastPasscodeAttemptDate(std::optional<foundation::Date> date);
    std::int64_t lastPasscodeAttemptDateInSeconds() const;
    void setLastPasscodeAttemptDateInSeconds(std::int64_t seconds);
    long passcodeRebootCount() const;
    void setPasscodeRebootCount(long count);

    // The digits typed, -1 for an empty box.
    const std::array<std::int64_t, 4>& code() const { return code_; }
    PasscodeEntryViewController* passcodeEntryViewController() const { return passcodeEntryViewController_.get(); }
    PasscodeTransitionView* entryView() const { return entryView_.get(); }
    ui::View* numbersContainer() const { return numbersContainer_.get(); }
    ui::View* contentSubview() const { return contentSubview_.get(); }
    ui::SelectableLabel* recordProblemView() const { return recordProblemView_.get(); }
    ui::Button* key(long tag) const;

    void passcodeTransitionViewDidFinish(PasscodeTransitionView&) override;
    void passcodeTransitionViewDidCancel(PasscodeTransitionView&) override;

private:
    void applicationDidEnterBackground();
    std::string entryTitleForNewPasscode() const;
    // The entry view being typed into: the one coming in, else the one in place.
    PasscodeEntryViewController& currentEntry();
    // A fresh entry view brought in from the right.
    PasscodeEntryViewController& bringInEntryView();
    void setServerTimeTask(std::shared_ptr<MNServiceTask> task);

    std::string interfaceFile_;
    long operationMode_ = 0;
    long setPassMode_ = 0;
    bool forTouchIDFallback_ = false;
    bool isFaceID_ = false;
    std::array<std::int64_t, 4> code_{-1, -1, -1, -1};
    std::array<std::int64_t, 4> newCode_{-1, -1, -1, -1};
    bool checking_ = false;
    bool noReadableRecord_ = false;
    std::shared_ptr<PasscodeEntryViewController> passcodeEntryViewController_;
    std::shared_ptr<PasscodeEntryViewController> verificationPasscodeEntryViewController_;
    std::shared_ptr<PasscodeTransitionView> entryView_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::View> numbersContainer_;
    std::shared_ptr<ui::SelectableLabel> recordProblemView_;
    std::array<std::shared_ptr<ui::Button>, 12> keys_;
    std::shared_ptr<ui::ImageView> imageViewBack_;
    std::shared_ptr<foundation::Timer> passcodeAttemptTimer_;
    std::shared_ptr<MNServiceTask> getServerTimeTask_;
    std::optional<foundation::Date> serverDate_;
    foundation::ObserverToken backgroundObserver_;
};
