#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// Posted with the lock screen as object after a correct entry.
inline constexpr const char* MNEnteredCorrectPasscodeNotification = "MNEnteredCorrectPasscodeNotification";

// Settings of the passcode lock.
inline constexpr const char* PasscodeEnabledKey = "PasscodeEnabledKey";
inline constexpr const char* TouchIDEnabledKey = "TouchIDEnabledKey";
inline constexpr const char* DeletePassCodeKey = "DeletePassCodeKey";
inline constexpr const char* PasscodeAttempts = "PasscodeAttempts";
inline constexpr const char* LastPasscodeAttemptDate = "LastPasscodeAttemptDate";
inline constexpr const char* LastPasscodeAttemptDateInSeconds = "LastPasscodeAttemptDateInSeconds";
inline constexpr const char* PasscodeRebootCount = "PasscodeRebootCount";
// The four digits of the passcode, first to last.
inline constexpr const char* PasscodeKey0 = "PasscodeKey0";
inline constexpr const char* PasscodeKey1 = "PasscodeKey1";
inline constexpr const char* PasscodeKey2 = "PasscodeKey2";
inline constexpr const char* PasscodeKey3 = "PasscodeKey3";

// The lock screen: a keypad and four boxes. So far it unlocks (operation mode 0): four digits
// that match the stored passcode post MNEnteredCorrectPasscodeNotification; others clear the
// boxes for another try (counted on screen only). The lock-out, biometric unlock and setting a passcode come with the
// passcode issue.
class PasscodeViewController : public ui::ViewController {
public:
    // Delay between the fourth digit and the check.
    static constexpr double kCheckDelay = 0.1;

    PasscodeViewController();

    long operationMode() const { return operationMode_; }
    void setOperationMode(long mode) { operationMode_ = mode; }

    void loadView() override;
    void viewDidLoad() override;

    // When the lock is shown at launch and when the application comes back to the foreground.
    void resume() {}
    // A key: its tag is the digit 0-9, the back key's is above 9.
    void enteredCode(ui::Button& key);
    void checkPasscode();

    // The digits typed, -1 for an empty box.
    const std::array<std::int64_t, 4>& code() const { return code_; }

private:
    void showCode();

    long operationMode_ = 0;
    std::array<std::int64_t, 4> code_{-1, -1, -1, -1};
    bool checking_ = false;
    int failedAttempts_ = 0;
    std::shared_ptr<ui::Label> titleView_;
    std::shared_ptr<ui::Label> messageView_;
    std::vector<std::shared_ptr<ui::Label>> boxes_;
};
