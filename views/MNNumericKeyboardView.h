#pragma once
// The slide-up keypad: digits, a decimal key and backspace edit a plain text number
// (`stringValue`), with Done. The decimal key shows the separator the screens write numbers
// with (a comma under a German locale), and the text is written with it.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "views/MNSlideUpPanel.h"

class MNNumericKeyboardView;

// Every message is optional.
class MNNumericKeyboardViewDelegate : public virtual ui::Object {
public:
    // After a digit, backspace or decimal-point key (the caller reads `stringValue`).
    virtual void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) {}
    // Done tapped; the panel then hides.
    virtual void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) {}
    virtual void numericKeyboardViewWillShow(MNNumericKeyboardView& panel) {}
    virtual void numericKeyboardViewWillHide(MNNumericKeyboardView& panel) {}
};

class MNNumericKeyboardView : public MNSlideUpPanel {
public:
    static constexpr double kHeight = 265;
    static constexpr double kBackgroundRed = 209, kBackgroundGreen = 213, kBackgroundBlue = 218;

    // Callers pass the current number as text, "0" when there is none.
    MNNumericKeyboardView(const std::string& stringValue, ui::Weak<MNNumericKeyboardViewDelegate> delegate);

    const std::string& stringValue() const { return stringValue_; }
    void setStringValue(const std::string& value);
    // The number the text stands for (0 for none).
    float value() const { return typedValue(stringValue_); }
    // The separator numbers are written with here: the C library's, as the screens' formats
    // write it ("." or ",").
    static std::string decimalSeparator();
    // A typed number with either separator ("36,6" and "36.6" alike); 0 for none.
    static float typedValue(const std::string& text);
    // The keys (digit keys are tagged with their digit).
    ui::View& view() { return *content_; }
    ui::Button& doneButton() { return *doneButton_; }
    MNNumericKeyboardViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNNumericKeyboardViewDelegate> delegate) { delegate_ = delegate; }

    // Key actions.
    void tappedDigit(ui::Button& sender);
    void tappedBackspace(ui::Button& sender);
    void tappedDecimalPoint(ui::Button& sender);
    // Done; reports and hides.
    void save();
    // Hides with nothing reported but the will-hide message.
    void cancel();

    // The same keys without a sender (digit 0 to 9).
    void typeDigit(int digit);
    void typeBackspace();
    void typeDecimalPoint();

protected:
    ui::Button* returnButton() const override { return doneButton_.get(); }
    double contentHeight() const override { return kHeight; }
    void didResizeToShow(double hostWidth) override;
    void sendWillShow() override;
    void sendWillHide() override;

private:
    void tellUpdate();

    std::string stringValue_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::Button> doneButton_;
    ui::Weak<MNNumericKeyboardViewDelegate> delegate_;
};
