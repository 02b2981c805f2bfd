/*
 * Runs the keypad screen in its two modes, unlocking and setting a passcode. A tap lands in
 * enteredCode, which fills code_; after the fourth digit and a short delay, operationMode_ and
 * setPassMode_ choose between checkPasscode, loadVerificationView and verifyNewPasscode. Failed
 * entries are recorded in the user defaults, and secondsLeftUntilNextPasscodeAttempt works out the
 * wait from those records, so it carries over to a new controller. updatePasscodeAttemptUI turns
 * that wait into title, messages and keypad state, and a repeating timer calls it while the wait
 * lasts. applicationDidEnterBackground stops the timer and the server request; resume starts them
 * again where needed.
 */
#include "shell/PasscodeViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "online/MNServiceTask.h"
#include "online/MNWebService.h"
#include "platform/biometrics/Biometrics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/PasscodeStore.h"

using foundation::Localized;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// An empty box is -1 because 0 is a digit that can be typed.
constexpr std::array<std::int64_t, 4> kEmptyCode{-1, -1, -1, -1};

// "%.0lf" (or "%d") filled with one number.
std::string formatted(const std::string& format, double value) {
    char buffer[160];
    // The argument must have the type the format names, an int for "%d" and a double for "%.0lf";
    // a mismatch is undefined behaviour. Text beyond 159 characters is cut off.
    if (format.find("%d") != std::string::npos)
        std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    return buffer;
}

} // namespace

PasscodeViewController::PasscodeViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    // The observer holds the controller weakly, so a notification that comes after its end does
    // nothing.
    ui::Weak<PasscodeViewController> weak(this);
    backgroundObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationDidEnterBackgroundNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->applicationDidEnterBackground();
        });
}

PasscodeViewController::~PasscodeViewController() {
    // Neither the repeating timer nor the request should go on for a screen that is gone. Their
    // callbacks hold weak references as well, so a late one finds nothing to call.
    if (passcodeAttemptTimer_) passcodeAttemptTimer_->invalidate();
    if (getServerTimeTask_) getServerTimeTask_->cancel();
}

// ---- Attempt records ------------------------------------------------------------------------------

long PasscodeViewController::passcodeAttempts() const { return defaults().integerForKey(PasscodeAttempts); }

void PasscodeViewController::setPasscodeAttempts(long attempts) {
    defaults().setInteger(PasscodeAttempts, attempts);
    defaults().synchronize();
}

// Empty when no failure is on record, which secondsLeftUntilNextPasscodeAttempt takes as no wait.
std::optional<foundation::Date> PasscodeViewController::lastPasscodeAttemptDate() const {
    return defaults().dateForKey(LastPasscodeAttemptDate);
}

void PasscodeViewController::setLastPasscodeAttemptDate(std::optional<foundation::Date> date) {
    if (date) defaults().setDate(LastPasscodeAttemptDate, *date);
    else defaults().removeObjectForKey(LastPasscodeAttemptDate);
    defaults().synchronize();
}

std::int64_t PasscodeViewController::lastPasscodeAttemptDateInSeconds() const {
    return defaults().integerForKey(LastPasscodeAttemptDateInSeconds);
}

void PasscodeViewController::setLastPasscodeAttemptDateInSeconds(std::int64_t seconds) {
    defaults().setInteger(LastPasscodeAttemptDateInSeconds, static_cast<long>(seconds));
    defaults().synchronize();
}

long PasscodeViewController::passcodeRebootCount() const { return defaults().integerForKey(PasscodeRebootCount); }

void PasscodeViewController::setPasscodeRebootCount(long count) {
    defaults().setInteger(PasscodeRebootCount, count);
    defaults().synchronize();
}

std::int64_t PasscodeViewController::uptime() {
    const double boot = foundation::Clock::bootTime();
    // Written as a negated test so that NaN ends here too, not only zero and negative values.
    if (!(boot > 0)) return -1;
    return static_cast<std::int64_t>(std::floor(boot));
}

// ---- Screen ---------------------------------------------------------------------------------------

void PasscodeViewController::loadView() {
    // The frames given here are only starting values; viewWillLayoutSubviews sets the real ones
    // from the screen size and the safe area.
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    contentSubview_->setBackgroundColor(ui::Color::rgb(244, 244, 246));
    root->addSubview(contentSubview_);

    entryView_ = std::make_shared<PasscodeTransitionView>(ui::Rect{0, 0, root->bounds().width, 240});
    entryView_->setClipsToBounds(true);
    contentSubview_->addSubview(entryView_);

    // The way back names a command to type: it can be selected and copied.
    recordProblemView_ = std::make_shared<ui::SelectableLabel>(ui::Rect{20, 0, root->bounds().width - 40, 10});
    recordProblemView_->setTextAlignment(ui::TextAlignment::Center);
    recordProblemView_->setFont(gfx::Font::systemFont(15));
    recordProblemView_->setTextColor(ui::Color::white(0.2));
    recordProblemView_->setNumberOfLines(0);
    recordProblemView_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    recordProblemView_->setHidden(true);
    contentSubview_->addSubview(recordProblemView_);

    numbersContainer_ = std::make_shared<ui::View>(ui::Rect{0, 0, root->bounds().width, 260});
    numbersContainer_->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_->addSubview(numbersContainer_);
    // 1-9 in three rows, then the blank key, 0 and the back key.
    for (int k = 0; k < 12; ++k) {
        auto key = ui::Button::make(ui::ButtonType::Custom, {0, 0, 10, 10});
        const bool plain = k < 9 || k == 10;
        key->setBackgroundImage(ui::Image::named(plain ? "passcode_key" : "passcode_key_dark"));
        key->setBackgroundImage(ui::Image::named("passcode_key_pressed"), ui::ControlState::Highlighted);
        if (k < 9 || k == 10) {
            // The tag carries the digit to enteredCode: k = 0 gives 1, k = 8 gives 9 and k = 10
            // gives 0.
            const long digit = k < 9 ? k + 1 : 0;
            key->setTag(digit);
            key->setTitle(std::to_string(digit));
            key->setTitleColor(ui::Color::white(0.15));
            key->titleLabel().setFont(gfx::Font::systemFont(30));
            key->addTarget(this, &PasscodeViewController::enteredCode, ui::ControlEvent::TouchUpInside);
        } else if (k == 11) {
            key->setTag(kBackKeyTag);
            key->setAccessibilityLabel(Localized("Delete"));
            key->addTarget(this, &PasscodeViewController::enteredCode, ui::ControlEvent::TouchUpInside);
        } else {
            // A negative tag keeps the blank key apart from the 0 key when key() searches by tag,
            // and enteredCode ignores it.
            key->setTag(-1);
            key->setEnabled(false);
        }
        numbersContainer_->addSubview(key);
        keys_[static_cast<std::size_t>(k)] = key;
    }
    imageViewBack_ = std::make_shared<ui::ImageView>(ui::Image::named("passcode_back"));
    // The picture lies on top of the back key; it must take no touches, so that a tap on it
    // reaches the button.
    imageViewBack_->setUserInteractionEnabled(false);
    keys_[11]->addSubview(imageViewBack_);
    setView(root);
}

// The controller keeps ownership of the button returned. The null test covers calls made before
// loadView has filled keys_, when the answer is null for every tag.
ui::Button* PasscodeViewController::key(long tag) const {
    for (const auto& k : keys_)
        if (k && k->tag() == tag) return k.get();
    return nullptr;
}

void PasscodeViewController::viewWillLayoutSubviews() {
    auto v = view();
    const ui::Rect b = v->bounds();
    const ui::EdgeInsets safe = v->safeAreaInsets();
    contentSubview_->setFrame({0, safe.top, b.width, b.height - safe.top - safe.bottom});

    const ui::Rect frame = ui::Screen::applicationFrame();
    const double W = frame.width, H = frame.height;
    // Keys keep a 108 to 56 shape. With W = 324 a key is 108 wide and 56 high, and the four rows
    // take 224.
    const double keyWidth = W / 3, keyHeight = (W / 3) * 56 / 108;
    const double padHeight = 4 * keyHeight;
    numbersContainer_->setFrame({0, contentSubview_->bounds().height - padHeight, W, padHeight});
    for (int k = 0; k < 12; ++k)
        keys_[static_cast<std::size_t>(k)]->setFrame({(k % 3) * keyWidth, (k / 3) * keyHeight, keyWidth, keyHeight});
    // Centres the picture at its own size within the back key.
    if (auto image = imageViewBack_->image()) {
        const ui::Size s = image->size();
        imageViewBack_->setFrame({(keyWidth - s.width) / 2, (keyHeight - s.height) / 2, s.width, s.height});
    }
    entryView_->setFrame({0, 0, W, H - padHeight});
    // The entry view's subviews are resized by hand here, including both of them when a swap is
    // under way.
    for (const auto& sub : entryView_->subviews()) sub->setFrame(entryView_->bounds());
    // Below the attempts message, in the room left above the keypad.
    double top = entryView_->frame().maxY() / 2;
    if (passcodeEntryViewController_) top = passcodeEntryViewController_->messageView().frame().maxY() + 12;
    // Leaves 8 above the keypad. On a low screen the difference can fall below zero, and the label
    // then gets no height instead of a negative one.
    const double room = std::max(0.0, numbersContainer_->frame().y - top - 8);
    recordProblemView_->setFrame({20, top, W - 40, room});
}

void PasscodeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Until the right code nothing beneath answers, whoever asks.
    if (operationMode_ == 0) ui::Application::shared().raiseShield(*this);
}

void PasscodeViewController::viewDidLoad() {
    code_ = kEmptyCode;
    passcodeEntryViewController_ = std::make_shared<PasscodeEntryViewController>();
    entryView_->addSubview(passcodeEntryViewController_->view());
    passcodeEntryViewController_->view()->setFrame(entryView_->bounds());
    // The swaps made while setting a passcode are reported back here, and that report makes the
    // incoming entry view the current one.
    entryView_->setDelegate(this);
    passcodeEntryViewController_->titleView().setText(entryTitleForNewPasscode());
    // The rest concerns the lock only. There updatePasscodeAttemptUI also replaces the title set
    // above.
    if (operationMode_ != 0) return;

    ui::Label& message = passcodeEntryViewController_->messageView();
    message.setBackgroundColor(ui::Color::rgb(190, 29, 40));
    message.setTextColor(ui::Color::whiteColor());
    message.setCornerRadius(15);
    message.setClipsToBounds(true);
    message.setHidden(true);
    // A lock over a passcode that cannot be read says so before anyone types.
    if (PasscodeStore::record() == PasscodeStore::Record::None) PasscodeStore::migrateLegacyDigits();
    // Asked again after the migration, so old digits that were just turned into a record do not
    // count as a problem.
    noReadableRecord_ = PasscodeStore::record() != PasscodeStore::Record::Sound;
    updatePasscodeAttemptUI();
    // The records outlive the screen, so a wait may already be running when it loads and the
    // countdown has to start without a new failure.
    if (!canAttemptPasscodeEntry()) startPasscodeAttemptTimer();
}

std::string PasscodeViewController::entryTitleForNewPasscode() const {
    if (!forTouchIDFallback_) return Localized("Enter your new passcode");
    std::string text = Localized("Enter a passcode to use in case Touch ID fails");
    if (isFaceID_) {
        const std::string touch = Localized("Touch ID"), face = Localized("Face ID");
        // The search goes on behind the inserted text, so a replacement that itself contained the
        // words searched for could not keep the loop running for ever.
        for (auto at = text.find(touch); at != std::string::npos; at = text.find(touch, at + face.size()))
            text.replace(at, touch.size(), face);
    }
    return text;
}

// ---- Typing ---------------------------------------------------------------------------------------

void PasscodeViewController::enteredCode(ui::Button& key) {
    // The four digits must stay as they are until the delayed check has read them, so digits and
    // the back key are both ignored meanwhile.
    if (checking_) return;
    const long tag = key.tag();
    if (tag > 9) {
        // Clears the last filled box. From {4, 7, -1, -1} the search downward stops at index 1 and
        // leaves {4, -1, -1, -1}; with no digit typed it changes nothing.
        for (int i = 3; i >= 0; --i) {
            if (code_[static_cast<std::size_t>(i)] >= 0) {
                code_[static_cast<std::size_t>(i)] = -1;
                currentEntry().resetCode(i);
                break;
            }
        }
        return;
    }
    if (tag < 0) return;
    int filled = -1;
    // Takes the first empty box. As the back key removes from the end, the digits stay together on
    // the left and filled == 3 means the code is complete.
    for (int i = 0; i < 4; ++i) {
        if (code_[static_cast<std::size_t>(i)] < 0) {
            code_[static_cast<std::size_t>(i)] = tag;
            currentEntry().setCode(i);
            filled = i;
            break;
        }
    }
    if (filled != 3) return;
    checking_ = true;
    // updatePasscodeAttemptUI gives the keypad back after a failed or unchecked entry, if no wait
    // applies. After a match it stays off.
    if (operationMode_ == 0) numbersContainer_->setUserInteractionEnabled(false);
    ui::Weak<PasscodeViewController> weak(this);
    // The screen may be gone before the delay ends, so the callback asks the weak reference first.
    foundation::dispatchAfter(kCheckDelay, [weak] {
        auto* self = weak.get();
        if (!self) return;
        // Cleared before the branch, so that typing can go on in whatever state the chosen method
        // leaves.
        self->checking_ = false;
        if (self->operationMode_ == 0) self->checkPasscode();
        else if (self->setPassMode_ == 0) self->loadVerificationView();
        else self->verifyNewPasscode();
    });
}

void PasscodeViewController::checkPasscode() {
    // Digits an older version left in the defaults become the hash before the first check; an
    // unreadable record is left as it is.
    if (PasscodeStore::record() == PasscodeStore::Record::None) PasscodeStore::migrateLegacyDigits();
    // Only a real mismatch counts as a failed attempt. A missing record and an unreadable one are
    // handled alike, since neither says anything about the digits.
    switch (PasscodeStore::check(code_)) {
    case PasscodeStore::Check::Matches: performActionAfterSuccessfulEntry(); break;
    case PasscodeStore::Check::DoesNotMatch: performActionAfterFailedEntry(); break;
    case PasscodeStore::Check::NoRecord:
    case PasscodeStore::Check::Unreadable: performActionAfterUncheckedEntry(); break;
    }
}

// Used for a typed code and for a biometric unlock alike. All four attempt records are cleared
// together, so the next failure counts as the first and no old date or restart count affects it.
void PasscodeViewController::performActionAfterSuccessfulEntry() {
    setPasscodeAttempts(0);
    setLastPasscodeAttemptDate(std::nullopt);
    setLastPasscodeAttemptDateInSeconds(0);
    setPasscodeRebootCount(0);
    stopPasscodeAttemptTimer();
    // The screens beneath answer again; the lock may now be taken down.
    ui::Application::shared().lowerShield(*this);
    // Posted last, so that observers find the records cleared, the timer stopped and the shield
    // down.
    foundation::NotificationCenter::defaultCenter().post(MNEnteredCorrectPasscodeNotification, nullptr,
                                                         static_cast<ui::ViewController*>(this));
}

void PasscodeViewController::performActionAfterFailedEntry() {
    // The code was compared with a stored passcode, so there is a readable one and the problem
    // text must go.
    noReadableRecord_ = false;
    const long attempts = passcodeAttempts() + 1;
    setPasscodeAttempts(attempts);
    const std::int64_t now = uptime();
    // A boot clock below the one saved at the last failure means a restart in between. The
    // comparison has to come before the new value is saved. With attempts at 10, a saved 5000 and
    // now 300, the count rises by one; restarts without a failed entry after them add nothing.
    if (attempts >= 10 && now < lastPasscodeAttemptDateInSeconds()) setPasscodeRebootCount(passcodeRebootCount() + 1);
    setLastPasscodeAttemptDate(foundation::Clock::now());
    setLastPasscodeAttemptDateInSeconds(now);
    code_ = kEmptyCode;
    // The boxes on screen are cleared along with code_; the two must agree, as enteredCode updates
    // them one digit at a time.
    for (int i = 0; i < 4; ++i) passcodeEntryViewController_->resetCode(i);
    updatePasscodeAttemptUI();
    // Reached from the sixth failure on, when the new count brings a wait. updatePasscodeAttemptUI
    // has already switched the keypad off.
    if (!canAttemptPasscodeEntry()) startPasscodeAttemptTimer();
}

void PasscodeViewController::performActionAfterUncheckedEntry() {
    // Nothing is known of the code: no attempt is counted and no wait begins. The lock stays, as
    // the records it guards are still there.
    noReadableRecord_ = true;
    code_ = kEmptyCode;
    for (int i = 0; i < 4; ++i) passcodeEntryViewController_->resetCode(i);
    // Shows the problem text and, unless an earlier wait still runs, gives back the keypad that
    // enteredCode switched off.
    updatePasscodeAttemptUI();
}

// ---- Lock-out -------------------------------------------------------------------------------------

long PasscodeViewController::waitingTimeForNextPasscodeAttempt() const {
    // Seconds by number of failures: the first five cost nothing, then come 1, 5 and 15 minutes
    // and 1 hour, and from the tenth on 12 hours each time.
    const long attempts = passcodeAttempts();
    if (attempts <= 5) return 0;
    switch (attempts) {
    case 6: return 60;
    case 7: return 300;
    case 8: return 900;
    case 9: return 3600;
    default: return 43200;
    }
}

double PasscodeViewController::secondsLeftUntilNextPasscodeAttempt() const {
    const double wait = static_cast<double>(waitingTimeForNextPasscodeAttempt());
    const auto last = lastPasscodeAttemptDate();
    // Without a date there is nothing to measure from, so no wait applies, whatever the count
    // says.
    if (wait == 0 || !last) return 0;
    double left = 0;
    // A wall clock behind the last failure was set back: it says nothing, the boot clock decides.
    const double wall = std::ceil(foundation::Clock::now().timeIntervalSince(*last));
    if (wall >= 0 && wall < wait) {
        left = wait - wall;
    } else {
        // Also reached when the wall clock says the wait is over, which the boot clock must
        // confirm. With a wait of 300, a wall clock moved on by 1000 and only 40 seconds on the
        // boot clock, 260 are left. A negative value means the machine was restarted.
        const double boot = std::ceil(static_cast<double>(uptime() - lastPasscodeAttemptDateInSeconds()));
        if (boot >= 0) {
            left = boot >= wait ? 0 : wait - boot;
        } else if (passcodeRebootCount() < 5) {
            left = 0;
        } else if (!serverDate_ || *serverDate_ < *last) {
            // A server time before the last failure is no answer either.
            left = wait;
        } else {
            // Measured from the saved wall clock date of the failure. A server time 3600 seconds
            // after it leaves 39600 of a 43200 second wait.
            const double server = std::ceil(serverDate_->timeIntervalSince(*last));
            left = server >= wait ? 0 : wait - server;
        }
    }
    // Whatever clock was used, the result is a whole number from 0 to the full wait.
    return std::trunc(std::clamp(left, 0.0, wait));
}

bool PasscodeViewController::canAttemptPasscodeEntry() const { return secondsLeftUntilNextPasscodeAttempt() < 1; }

std::string PasscodeViewController::passcodeEntryTitle() const {
    // The longest unit is tested first and parts are rounded up: 43200 seconds read as 12 hours,
    // 3600 as 60 minutes, 90 as 2 minutes, and 60 or less as 1 minute.
    if (canAttemptPasscodeEntry()) return Localized("Enter your passcode");
    const double seconds = secondsLeftUntilNextPasscodeAttempt();
    if (seconds > 3600) return formatted(Localized("Try again in %.0lf hours"), std::ceil(seconds / 3600));
    if (seconds > 60) return formatted(Localized("Try again in %.0lf minutes"), std::ceil(seconds / 60));
    return Localized("Try again in 1 minute");
}

std::string PasscodeViewController::passcodeEntryMessage() const {
    const long attempts = passcodeAttempts();
    // An empty text makes updatePasscodeAttemptUI hide the label.
    if (attempts <= 0) return {};
    if (attempts == 1) return Localized("1 Failed Passcode Attempt");
    return formatted(Localized("%d Failed Passcode Attempts"), static_cast<double>(attempts));
}

std::string PasscodeViewController::recordProblemMessage() const {
    // The flag is set when the lock loads and after each entry, so the text stands until a check
    // could be made. Both texts below contain the command unchanged, which
    // keepingCommandWordsWhole relies on to find it.
    if (!noReadableRecord_) return {};
    // A keyring the person did not open still holds an older version's passcode: opening it is the
    // first way back.
    if (!keychain::Keychain::shared().available() && PasscodeStore::waitsInTheKeychain())
        return Localized("The keyring that keeps your passcode was not opened. Quit Menolia and start it again, and "
                         "open the keyring when it asks; or start it as ") +
               deletePasscodeCommand() + ".";
    return Localized("Menolia could not read the stored passcode. To open your records, quit Menolia and start it "
                     "again as ") +
           deletePasscodeCommand() + ".";
}

namespace {

// The text with no line ending inside a word of the command it names ("--delete-passcode" reads
// as it is typed); lines end between the command's words.
ui::AttributedString keepingCommandWordsWhole(const std::string& text) {
    ui::AttributedString out(text);
    const std::string command = deletePasscodeCommand();
    const size_t at = text.find(command);
    // An empty text, or one without the command, comes back with no attributes.
    if (at == std::string::npos) return out;
    ui::TextAttributes whole;
    whole.keptWhole = true;
    for (size_t word = at, end = at + command.size(); word < end;) {
        // For a command "a --bc" at position 10 the end is 16: the first space, at 11, gives the
        // range {10, 1}, and the next search starts at 12. If no further space is found, or only
        // one behind the command, min stops at 16 and gives {12, 4}.
        const size_t space = std::min(text.find(' ', word), end);
        // Two spaces in a row would give an empty range, which is skipped.
        if (space > word) out.addAttributes({word, space - word}, whole);
        word = space + 1;
    }
    return out;
}

} // namespace

void PasscodeViewController::updatePasscodeAttemptUI() {
    // The entry controller is made in viewDidLoad; before that there are no labels to fill.
    if (!passcodeEntryViewController_) return;
    passcodeEntryViewController_->titleView().setText(passcodeEntryTitle());
    const std::string message = passcodeEntryMessage();
    ui::Label& label = passcodeEntryViewController_->messageView();
    label.setText(message);
    label.setHidden(message.empty());
    const std::string problem = recordProblemMessage();
    recordProblemView_->setAttributedText(keepingCommandWordsWhole(problem));
    recordProblemView_->setHidden(problem.empty());
    // The keypad answers exactly when no wait is left. This line both locks it after a failure and
    // opens it when the time is up.
    numbersContainer_->setUserInteractionEnabled(canAttemptPasscodeEntry());
}

void PasscodeViewController::startPasscodeAttemptTimer() {
    // One timer at most: viewDidLoad, a failed entry and resume may each ask for it during the
    // same wait.
    if (passcodeAttemptTimer_) return;
    ui::Weak<PasscodeViewController> weak(this);
    passcodeAttemptTimer_ =
        foundation::RunLoop::main().scheduleTimer(kAttemptTimerInterval, true, [weak](foundation::Timer&) {
            if (auto* self = weak.get()) self->passcodeAttemptTimerHandler();
        });
}

void PasscodeViewController::stopPasscodeAttemptTimer() {
    if (!passcodeAttemptTimer_) return;
    passcodeAttemptTimer_->invalidate();
    // Emptied as well as invalidated, because startPasscodeAttemptTimer takes a timer that is
    // still held for a running one.
    passcodeAttemptTimer_.reset();
}

void PasscodeViewController::passcodeAttemptTimerHandler() {
    // The update follows even on the last tick, as it is what brings back the title and the keypad
    // once the wait is over.
    if (canAttemptPasscodeEntry()) stopPasscodeAttemptTimer();
    updatePasscodeAttemptUI();
}

// ---- Showing, background, outside answers ---------------------------------------------------------

void PasscodeViewController::resume() {
    if (operationMode_ == 0) {
        // resume may come before the view exists; viewDidLoad then does the same two steps itself.
        if (isViewLoaded()) {
            updatePasscodeAttemptUI();
            if (!canAttemptPasscodeEntry()) startPasscodeAttemptTimer();
        }
        // The server's time is consulted only from the fifth counted restart on, so it is not
        // asked for earlier.
        if (passcodeRebootCount() >= 5) getServerTime();
    }
    if (defaults().boolForKey(TouchIDEnabledKey)) unlockThroughTouchID();
}

void PasscodeViewController::setServerTimeTask(std::shared_ptr<MNServiceTask> task) {
    // A newer request replaces the one before it; passing null only cancels.
    if (getServerTimeTask_) getServerTimeTask_->cancel();
    getServerTimeTask_ = std::move(task);
}

void PasscodeViewController::getServerTime() {
    ui::Weak<PasscodeViewController> weak(this);
    setServerTimeTask(MNWebService::sharedService().getServerTime(
        [weak](const foundation::OptionalDate& date) {
            auto* self = weak.get();
            if (!self) return;
            self->getServerTimeTask_.reset();
            // An answer without a date changes nothing, so a wait that depends on the server stays
            // at full length.
            if (!date) return;
            self->serverDate_ = *date;
            // With the new date the wait may be shorter or over, so title and keypad are worked
            // out again.
            if (self->isViewLoaded()) self->updatePasscodeAttemptUI();
        },
        [weak](const foundation::Error&) {
            if (auto* self = weak.get()) self->getServerTimeTask_.reset();
        }));
}

void PasscodeViewController::applicationDidEnterBackground() {
    stopPasscodeAttemptTimer();
    setServerTimeTask(nullptr);
    // A server time kept through the background would be out of date on return; resume asks for a
    // new one when it is needed.
    serverDate_.reset();
}

void PasscodeViewController::unlockThroughTouchID() {
    ui::Weak<PasscodeViewController> weak(this);
    biometrics::Context().evaluatePolicy(Localized("Open App Using Touch ID"), [weak](biometrics::EvaluationResult r) {
        // Any other result leaves the attempt records alone; a refused biometric check is not a
        // failed passcode.
        if (r != biometrics::EvaluationResult::Success) return; // the keypad stays
        foundation::dispatchMain([weak] {
            // The controller is looked up again in the later turn, as it may have gone since the
            // callback.
            if (auto* self = weak.get()) self->performActionAfterSuccessfulEntry();
        });
    });
}

// ---- Setting a new passcode -----------------------------------------------------------------------

PasscodeEntryViewController& PasscodeViewController::bringInEntryView() {
    // While this pointer is set, currentEntry sends typed digits to the incoming view, so typing
    // can begin before the animation ends.
    verificationPasscodeEntryViewController_ = std::make_shared<PasscodeEntryViewController>();
    entryView_->replaceSubview(passcodeEntryViewController_ ? passcodeEntryViewController_->view() : nullptr,
                               verificationPasscodeEntryViewController_->view(), ui::TransitionType::Push,
                               ui::TransitionSubtype::FromRight, kTransitionDuration);
    return *verificationPasscodeEntryViewController_;
}

void PasscodeViewController::loadVerificationView() {
    // The first entry must be saved before code_ is emptied for the second. setPassMode_ then
    // sends the next fourth digit to verifyNewPasscode.
    newCode_ = code_;
    code_ = kEmptyCode;
    setPassMode_ = 1;
    bringInEntryView().titleView().setText(Localized("Enter your new passcode again"));
}

void PasscodeViewController::verifyNewPasscode() {
    if (code_ != newCode_) {
        // After a mismatch, such as 1234 and then 1243, both entries are dropped and the first
        // step starts again; neither is kept for comparison.
        code_ = kEmptyCode;
        newCode_ = kEmptyCode;
        setPassMode_ = 0;
        PasscodeEntryViewController& entry = bringInEntryView();
        entry.messageView().setText(Localized("Passcodes did not match."));
        entry.titleView().setText(entryTitleForNewPasscode());
        return;
    }
    // The hash first: the lock goes on only once there is a passcode to open it with.
    const bool stored = PasscodeStore::store(code_);
    code_ = kEmptyCode;
    newCode_ = kEmptyCode;
    auto& d = defaults();
    if (stored) {
        // The biometric setting follows the purpose of this passcode: one set as a fallback turns
        // it on, any other turns it off. If storing failed, both settings keep their values.
        d.setBool(TouchIDEnabledKey, forTouchIDFallback_);
        d.setBool(PasscodeEnabledKey, true);
        d.synchronize();
    } else {
        std::make_shared<ui::AlertView>("", Localized("The passcode could not be saved."), nullptr, Localized("OK"),
                                        std::vector<std::string>{})
            ->show();
    }
    // Leaves the screen after either outcome; when storing failed, the alert tells why no lock was
    // set.
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void PasscodeViewController::passcodeTransitionViewDidFinish(PasscodeTransitionView&) {
    // Without an incoming entry there is nothing to take over, and the current one must not be
    // replaced by null.
    if (!verificationPasscodeEntryViewController_) return;
    passcodeEntryViewController_ = std::move(verificationPasscodeEntryViewController_);
    verificationPasscodeEntryViewController_.reset();
}

// The new entry view is in place whether or not the animation ran to its end.
void PasscodeViewController::passcodeTransitionViewDidCancel(PasscodeTransitionView& view) {
    passcodeTransitionViewDidFinish(view);
}

PasscodeEntryViewController& PasscodeViewController::currentEntry() {
    // The entry in place is used without a null test, so this may only be called once viewDidLoad
    // has made it.
    return verificationPasscodeEntryViewController_ ? *verificationPasscodeEntryViewController_
                                                    : *passcodeEntryViewController_;
}
