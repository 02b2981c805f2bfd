#include "shell/PasscodeViewController.h"

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"

using foundation::Localized;

namespace {
constexpr const char* kBoxEmpty = "\u25CB"; // ○
constexpr const char* kBoxSet = "\u25CF";   // ●
constexpr long kBackKeyTag = 10;
} // namespace

PasscodeViewController::PasscodeViewController() = default;

void PasscodeViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);
}

void PasscodeViewController::viewDidLoad() {
    auto v = view();
    const double width = ui::Screen::bounds().width;
    titleView_ = std::make_shared<ui::Label>(ui::Rect{0, 60, width, 30}, Localized("Enter your passcode"));
    titleView_->setTextAlignment(ui::TextAlignment::Center);
    v->addSubview(titleView_);
    messageView_ = std::make_shared<ui::Label>(ui::Rect{0, 95, width, 24});
    messageView_->setTextAlignment(ui::TextAlignment::Center);
    v->addSubview(messageView_);
    for (int i = 0; i < 4; ++i) {
        auto box = std::make_shared<ui::Label>(ui::Rect{width / 2 - 90 + 45.0 * i, 135, 40, 40}, kBoxEmpty);
        box->setTextAlignment(ui::TextAlignment::Center);
        box->setAccessibilityLabel("Passcode box " + std::to_string(i + 1));
        v->addSubview(box);
        boxes_.push_back(box);
    }
    // The keypad: 1-9 in three rows, then an empty key, 0 and the back key.
    const double keyWidth = 80, keyHeight = 60, left = width / 2 - 1.5 * keyWidth - 10, top = 260;
    for (int k = 0; k < 12; ++k) {
        if (k == 9) continue;
        const int row = k / 3, column = k % 3;
        auto key = std::make_shared<ui::Button>(
            ui::Rect{left + column * (keyWidth + 10), top + row * (keyHeight + 10), keyWidth, keyHeight},
            ui::ButtonType::System);
        long digit = k < 9 ? k + 1 : (k == 10 ? 0 : kBackKeyTag);
        key->setTag(digit);
        key->setTitle(digit == kBackKeyTag ? Localized("Delete") : std::to_string(digit));
        key->addTarget(this, &PasscodeViewController::enteredCode, ui::ControlEvent::TouchUpInside);
        v->addSubview(key);
    }
    showCode();
}

void PasscodeViewController::showCode() {
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setText(code_[i] >= 0 ? kBoxSet : kBoxEmpty);
}

void PasscodeViewController::enteredCode(ui::Button& key) {
    if (checking_) return;
    const long tag = key.tag();
    if (tag > 9) {
        for (int i = 3; i >= 0; --i) {
            if (code_[i] >= 0) {
                code_[i] = -1;
                break;
            }
        }
    } else {
        for (auto& digit : code_) {
            if (digit < 0) {
                digit = tag;
                break;
            }
        }
    }
    showCode();
    if (code_[3] >= 0) {
        checking_ = true;
        ui::Weak<PasscodeViewController> weak(this);
        foundation::dispatchAfter(kCheckDelay, [weak] {
            if (auto* self = weak.get()) self->checkPasscode();
        });
    }
}

void PasscodeViewController::checkPasscode() {
    checking_ = false;
    auto& d = foundation::UserDefaults::standard();
    const char* keys[] = {PasscodeKey0, PasscodeKey1, PasscodeKey2, PasscodeKey3};
    bool correct = true;
    for (int i = 0; i < 4; ++i) {
        if (!d.objectForKey(keys[i]).is_number() || d.integerForKey(keys[i]) != code_[i]) correct = false;
    }
    code_ = {-1, -1, -1, -1};
    showCode();
    if (correct) {
        foundation::NotificationCenter::defaultCenter().post(MNEnteredCorrectPasscodeNotification, nullptr,
                                                             static_cast<ui::ViewController*>(this));
    } else {
        ++failedAttempts_;
        std::string text = Localized(failedAttempts_ == 1 ? "1 Failed Passcode Attempt" : "%d Failed Passcode Attempts");
        if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(failedAttempts_));
        messageView_->setText(text);
    }
}
