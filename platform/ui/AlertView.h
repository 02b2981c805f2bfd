#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class AlertView;
class ActionSheet;
class Button;
class Label;
class TextField;
class Window;

class AlertViewDelegate : public virtual Object {
public:
    virtual void clickedButtonAtIndex(AlertView&, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void willDismissWithButtonIndex(AlertView&, int buttonIndex) {}
    virtual void didDismissWithButtonIndex(AlertView&, int buttonIndex) {}
    virtual bool shouldEnableFirstOtherButton(AlertView&) { return true; }
};

class ActionSheetDelegate : public virtual Object {
public:
    virtual void clickedButtonAtIndex(ActionSheet&, int buttonIndex) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void willDismissWithButtonIndex(ActionSheet&, int buttonIndex) {}
    virtual void didDismissWithButtonIndex(ActionSheet&, int buttonIndex) {}
};

// A modal box of a title, a message and buttons, shown over everything in the alert window.
// A pressed button tells the delegate clickedButtonAtIndex, then the box fades out (0.2 s on
// the run loop's clock) and the delegate hears didDismissWithButtonIndex. Alerts shown while
// one is up stack: the newest shows until it is dismissed.
class AlertBox : public View {
public:
    static constexpr double kDismissDuration = 0.2;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);
    int addButton(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitle(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    // The index of the button with that title, if any.
    std::optional<int> indexOfButton(const std::string& title) const;

    void show();
    // Dismisses as the program does: no click is reported, only will- and did-dismiss.
    void dismiss(int buttonIndex, bool animated);
    // What a tap on a button does.
    void pressButton(int index);
    // The button drawn emphasised, which the Return key presses: in an alert that asks for a
    // text its action button (the first that neither cancels nor destroys); otherwise the cancel
    // button, so that a question that destroys or overwrites is answered safely; without one a
    // lone button, else none (-1).
    virtual int defaultButtonIndex() const;
    bool isVisible() const { return visible_; }

    // The alert the user sees (the newest one shown), if any; all shown, oldest first.
    static AlertBox* current();
    static std::vector<AlertBox*> shown();
    // The application's shield went up or down: the alerts wait hidden behind it (none is
    // current, no button answers) and come back as they were when it goes.
    static void shieldChanged();
    // Closes every alert without telling its delegate (the end of the process, and tests).
    static void closeAll();
    static void dismissAllForTests() { closeAll(); }

    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override;
    // The button views, by index.
    std::shared_ptr<Button> buttonView(int index) const;

protected:
    // Return presses the default button and Escape the cancel button, when they are enabled.
    bool keyPressed(const KeyStroke& key) override;
    AlertBox();
    virtual bool isSheet() const = 0;
    virtual void notifyClicked(int index) = 0;
    virtual void notifyWillPresent() = 0;
    virtual void notifyDidPresent() = 0;
    virtual void notifyWillDismiss(int index) = 0;
    virtual void notifyDidDismiss(int index) = 0;
    // Buttons in the order they are laid out (the indices).
    virtual std::vector<int> layoutOrder() const;
    void rebuild();
    // Presses the default button when there is one and it is enabled; answers whether there is one.
    bool pressDefaultButton();
    std::vector<std::shared_ptr<TextField>> fields_;
    int destructiveIndex_ = -1;

private:
    std::string title_;
    std::string message_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    // The fields' return keys answer the alert (set once, when it is first shown).
    bool fieldsReturn_ = false;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
    std::vector<std::shared_ptr<View>> decorations_;
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

// An alert: the cancel button is index 0 and the other buttons follow in order.
class AlertView : public AlertBox {
public:
    AlertView(const std::string& title, const std::string& message, Weak<AlertViewDelegate> delegate,
              const std::optional<std::string>& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);

    void setDelegate(Weak<AlertViewDelegate> d) { delegate_ = d; }
    AlertViewDelegate* delegate() const { return delegate_.get(); }
    int firstOtherButtonIndex() const;
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    TextField* textField(int index) const;

protected:
    bool isSheet() const override { return false; }
    void notifyClicked(int index) override;
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;

private:
    Weak<AlertViewDelegate> delegate_;
    AlertViewStyle style_ = AlertViewStyle::Default;
};

// An action sheet: the destructive button (if any) is index 0, the other buttons follow in
// order, and the cancel button comes last.
class ActionSheet : public AlertBox {
public:
    ActionSheet(const std::string& title, Weak<ActionSheetDelegate> delegate, const std::optional<std::string>& cancelButtonTitle,
                const std::optional<std::string>& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles);
    void setDelegate(Weak<ActionSheetDelegate> d) { delegate_ = d; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const;
    void showInView(View* view) { show(); }

protected:
    bool isSheet() const override { return true; }
    void notifyClicked(int index) override;
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;
    std::vector<int> layoutOrder() const override;

private:
    Weak<ActionSheetDelegate> delegate_;
};

} // namespace ui
