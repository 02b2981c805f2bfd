/*
 * Turns key taps into edits of a text number and reports them to a weakly held delegate. Each
 * button handler forwards to a method that needs no sender, so taps and direct calls follow the
 * same rules. The text is stored with the locale's decimal separator, whichever one it came in
 * with, and becomes a number only when asked for. Done reports first and then hides the panel; the
 * base class does the sliding and calls back for the width and the show and hide messages.
 */
#include "views/MNNumericKeyboardView.h"

#include <array>
#include <cmath>

#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Strings.h"

namespace {

ui::Color keypadBackground() {
    return ui::Color::rgb(MNNumericKeyboardView::kBackgroundRed, MNNumericKeyboardView::kBackgroundGreen,
                          MNNumericKeyboardView::kBackgroundBlue);
}

// A rounded key face with a darker lip along its bottom edge.
ui::ImageRef keyFace(const ui::Color& face) {
    return ui::Image::draw({60, 46}, 2, [face](ui::DrawingContext& ctx) {
        // The darker shape goes down first, one point lower than the face, so only its bottom edge
        // stays visible.
        ctx.setFillColor(ui::Color::rgb(136, 138, 142));
        ctx.fillRoundedRect({0, 1, 60, 45}, 5);
        ctx.setFillColor(face);
        ctx.fillRoundedRect({0, 0, 60, 45}, 5);
    });
}

// The keys, laid out in four rows of three under a strip with Done; the rows follow the width.
class KeypadContent : public ui::View {
public:
    static constexpr double kHeight = MNNumericKeyboardView::kHeight;
    static constexpr double kStrip = 45, kGap = 6, kRowGap = 5, kKeyHeight = 49;

    explicit KeypadContent(double width) : ui::View(ui::Rect{0, 0, width, kHeight}) {}

    // Works from the current width, so a resize moves the keys without rebuilding them. At a width
    // of 320 a key is about 98.67 wide; index 5 is column 2 of row 1, at x 215.33 and y 104, and
    // ends 6 points from the right edge.
    void layoutSubviews() override {
        const double w = bounds().width;
        const double keyWidth = (w - 4 * kGap) / 3;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i]) continue;
            double x = kGap + static_cast<double>(i % 3) * (keyWidth + kGap);
            double y = kStrip + kRowGap + static_cast<double>(i / 3) * (kKeyHeight + kRowGap);
            keys[i]->setFrame({x, y, keyWidth, kKeyHeight - 1});
        }
        if (done) done->setFrame({w - 63, 4, 55, 35});
    }

    std::array<std::shared_ptr<ui::Button>, 12> keys;
    std::shared_ptr<ui::Button> done;
};

bool isSeparator(char c) { return c == '.' || c == ','; }

// The text with each separator written as `separator`.
std::string withSeparator(std::string text, const std::string& separator) {
    // Under a comma locale "36.6" becomes "36,6"; the other characters pass through unchanged.
    std::string out;
    for (char c : text) out += isSeparator(c) ? separator : std::string(1, c);
    return out;
}

} // namespace

std::string MNNumericKeyboardView::decimalSeparator() { return foundation::Locale::decimalSeparator(); }

// An infinite or NaN result becomes 0, so a run of digits too long for a float does not reach
// callers as infinity.
float MNNumericKeyboardView::typedValue(const std::string& text) {
    const float value = static_cast<float>(TypedDecimalValue(text));
    return std::isfinite(value) ? value : 0;
}

// Rewrites the separators but, unlike the keys, does not tell the delegate.
void MNNumericKeyboardView::setStringValue(const std::string& value) { stringValue_ = withSeparator(value, decimalSeparator()); }

// The width taken here is provisional: showing the panel resizes it and passes the host's width to
// didResizeToShow.
MNNumericKeyboardView::MNNumericKeyboardView(const std::string& stringValue,
                                             ui::Weak<MNNumericKeyboardViewDelegate> delegate)
    : MNSlideUpPanel({0, 0, ApplicationFrameSize().width, kHeight}), stringValue_(withSeparator(stringValue, decimalSeparator())) {
    const double w = frame().width;
    setBackgroundColor(keypadBackground());
    auto content = std::make_shared<KeypadContent>(w);
    content->setBackgroundColor(keypadBackground());
    // The member keeps the plain view type, while the local pointer still reaches the key slots
    // filled below.
    content_ = content;

    ui::ImageRef white = keyFace(ui::Color::whiteColor());
    ui::ImageRef grey = keyFace(ui::Color::rgb(173, 179, 188));
    auto makeKey = [&](const std::string& title, bool functionKey) {
        auto key = ui::Button::make(ui::ButtonType::Custom);
        key->setTitle(title);
        key->titleLabel().setFont(ui::Font::systemFont(26));
        key->setTitleColor(ui::Color::black());
        // The two faces swap while a key is pressed, so a white key turns grey and a grey one
        // white.
        key->setBackgroundImage(functionKey ? grey : white);
        key->setBackgroundImage(functionKey ? white : grey, ui::ControlState::Highlighted);
        key->setAdjustsImageWhenHighlighted(false);
        return key;
    };
    const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 9; ++i) {
        auto key = makeKey(digits[i], false);
        key->setTag(i + 1);
        // The slot sets the place on the pad: 0 to 8 fill the first three rows, and 9 to 11 are
        // the decimal key, zero and backspace.
        content->keys[static_cast<size_t>(i)] = key;
    }
    auto point = makeKey(decimalSeparator(), true);
    point->setAccessibilityLabel("Decimal Point");
    point->addTarget(this, &MNNumericKeyboardView::tappedDecimalPoint, ui::ControlEvent::TouchUpInside);
    content->keys[9] = point;
    auto zero = makeKey("0", false);
    zero->setTag(0);
    content->keys[10] = zero;
    auto backspace = makeKey("\u232B", true);
    backspace->setAccessibilityLabel("Delete");
    backspace->addTarget(this, &MNNumericKeyboardView::tappedBackspace, ui::ControlEvent::TouchUpInside);
    content->keys[11] = backspace;
    // The digits share one handler that reads the tag. Slot 9 is skipped and slot 11 lies past the
    // loop, as both have handlers of their own.
    for (size_t i = 0; i < 11; ++i) {
        if (i == 9) continue;
        content->keys[i]->addTarget(this, &MNNumericKeyboardView::tappedDigit, ui::ControlEvent::TouchUpInside);
    }
    // Runs after all twelve slots are filled, so no empty pointer is added.
    for (auto& key : content->keys) content->addSubview(key);

    doneButton_ = MNMakePanelButton({w - 63, 4, 55, 35}, foundation::Localized("Done"));
    doneButton_->addTarget(this, &MNNumericKeyboardView::save, ui::ControlEvent::TouchUpInside);
    content->done = doneButton_;
    content->addSubview(doneButton_);
    addSubview(content_);
    delegate_ = delegate;
}

void MNNumericKeyboardView::tappedDigit(ui::Button& sender) { typeDigit(static_cast<int>(sender.tag())); }
void MNNumericKeyboardView::tappedBackspace(ui::Button&) { typeBackspace(); }
void MNNumericKeyboardView::tappedDecimalPoint(ui::Button&) { typeDecimalPoint(); }

// A lone "0" is replaced, so 5 gives "5", but "0." is kept and 5 gives "0.5". Values outside 0 to
// 9 are ignored, since they would not map to a digit character.
void MNNumericKeyboardView::typeDigit(int digit) {
    if (digit < 0 || digit > 9) return;
    if (stringValue_ == "0") {
        if (digit == 0) return; // a leading zero stays single, and nothing is reported
        stringValue_.clear();
    }
    stringValue_.push_back(static_cast<char>('0' + digit));
    tellUpdate();
}

// The "0" left at the end is what typeDigit replaces, so the next digit starts a new number.
void MNNumericKeyboardView::typeBackspace() {
    // Removing the last character of a one-character value, or of none, leaves "0".
    if (stringValue_.size() > 1) stringValue_.pop_back();
    else stringValue_.assign(1, '0');
    tellUpdate();
}

// Looks for either separator, so a number gets at most one from this key: "0" becomes "0." or
// "0,". A second press leaves the text alone but still reports an update.
void MNNumericKeyboardView::typeDecimalPoint() {
    if (stringValue_.find_first_of(".,") == std::string::npos) stringValue_ += decimalSeparator();
    tellUpdate();
}

void MNNumericKeyboardView::tellUpdate() {
    if (auto* d = delegate_.get()) d->numericKeyboardViewDidUpdate(*this);
}

// The delegate hears that editing finished before it hears that the panel will hide.
void MNNumericKeyboardView::save() {
    auto keep = weak_from_this().lock(); // the delegate may let go of the host
    if (auto* d = delegate_.get()) d->numericKeyboardViewDidFinish(*this);
    hide();
}

void MNNumericKeyboardView::cancel() { hide(); }

// Only the width follows the host. With a bottom inset of 49 the panel is 314 tall and the keys
// keep the top 265, leaving the strip below them bare.
void MNNumericKeyboardView::didResizeToShow(double hostWidth) {
    content_->setFrame({0, 0, hostWidth, content_->frame().height});
}

void MNNumericKeyboardView::sendWillShow() {
    if (auto* d = delegate_.get()) d->numericKeyboardViewWillShow(*this);
}

void MNNumericKeyboardView::sendWillHide() {
    if (auto* d = delegate_.get()) d->numericKeyboardViewWillHide(*this);
}
