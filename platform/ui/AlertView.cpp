/*
 * Builds, shows, stacks and answers modal alerts and action sheets. AlertBox does the shared work:
 * its setters call rebuild, which remakes the button views, and layoutSubviews places them in the
 * order layoutOrder gives. Showing a box appends it to gShown and puts it in one shared alert
 * window; dismissing it uncovers the box below. Taps and keys go through pressButton, which
 * reports the click before closing. AlertView and ActionSheet add their own button order and pass
 * the notices to a weakly held delegate.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace ui {
std::shared_ptr<View> hairline();
namespace {

// Never destroyed: at exit the application's windows go first, and alerts still up must not
// be torn down afterwards against a window already freed.
std::shared_ptr<Window>& gAlertWindow = *new std::shared_ptr<Window>();
// The boxes now up, oldest first. The shared pointers keep a box alive until dismiss or closeAll
// takes it out, even if the caller keeps no reference.
std::vector<std::shared_ptr<AlertBox>>& gShown = *new std::vector<std::shared_ptr<AlertBox>>();

// Makes the window on first use. Each call adds it to the application again, since closing the
// last alert removes it, and refits it to the screen. With a shield up the window stays hidden, so
// an alert shown then waits behind it.
Window& alertWindow() {
    if (!gAlertWindow) {
        gAlertWindow = std::make_shared<Window>();
        gAlertWindow->setWindowLevel(Window::LevelAlert);
    }
    Application::shared().addWindow(gAlertWindow);
    gAlertWindow->setFrame(Screen::bounds());
    gAlertWindow->setHidden(Application::shared().shield() != nullptr);
    return *gAlertWindow;
}

// Takes the window from the application once no box is left, but keeps the object for the next
// alert; closeAll is what lets go of it.
void closeAlertWindowIfEmpty() {
    if (!gShown.empty() || !gAlertWindow) return;
    gAlertWindow->setHidden(true);
    Application::shared().removeWindow(gAlertWindow.get());
}

} // namespace

std::shared_ptr<View> hairline() {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(Color::white(0, 0.2));
    v->setUserInteractionEnabled(false);
    return v;
}

// The view itself is the 40% black dim over the whole screen, and box_ is the panel on it. The two
// labels live as long as the alert and are reused by each rebuild, whereas button views are made
// anew.
AlertBox::AlertBox() : View(Screen::bounds()) {
    setBackgroundColor(Color::white(0, 0.4));
    box_ = std::make_shared<View>();
    addSubview(box_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(TextAlignment::Center);
}

void AlertBox::setTitle(const std::string& title) {
    title_ = title;
    rebuild();
}

void AlertBox::setMessage(const std::string& message) {
    message_ = message;
    rebuild();
}

// Buttons are only ever appended, so the index returned stays valid for the life of the box.
int AlertBox::addButton(const std::string& title) {
    buttons_.push_back(title);
    rebuild();
    return static_cast<int>(buttons_.size()) - 1;
}

std::string AlertBox::buttonTitle(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : std::string();
}

void AlertBox::setCancelButtonIndex(int index) {
    cancelIndex_ = index;
    rebuild();
}

// With duplicate titles the lowest index wins.
std::optional<int> AlertBox::indexOfButton(const std::string& title) const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (buttons_[i] == title) return i;
    return std::nullopt;
}

std::shared_ptr<Button> AlertBox::buttonView(int index) const {
    return index >= 0 && index < static_cast<int>(buttonViews_.size()) ? buttonViews_[index] : nullptr;
}

// Gives the indices as placed, not as added. Two buttons keep their order unless cancel is 1,
// which is swapped to the left. Any other count puts cancel last: three buttons with cancel 0 give
// 1, 2, 0. A cancel index outside the buttons adds nothing.
std::vector<int> AlertBox::layoutOrder() const {
    std::vector<int> order;
    int n = numberOfButtons();
    if (n == 2) {
        // Side by side: the cancel button on the left.
        for (int i = 0; i < n; ++i) order.push_back(i);
        if (cancelIndex_ == 1) std::swap(order[0], order[1]);
        return order;
    }
    for (int i = 0; i < n; ++i)
        if (i != cancelIndex_) order.push_back(i);
    if (cancelIndex_ >= 0 && cancelIndex_ < n) order.push_back(cancelIndex_);
    return order;
}

// Empties box_ and fills it again from the current titles, fields and indices. Frames are not set
// here but in the layout pass requested at the end. Code that assigns fields_ or destructiveIndex_
// directly must call this afterwards for the change to show.
void AlertBox::rebuild() {
    // Walks a copy, because each removal changes the view's own list.
    for (auto& v : std::vector<std::shared_ptr<View>>(box_->subviews())) v->removeFromSuperview();
    buttonViews_.clear();
    bool sheet = isSheet();
    titleLabel_->setText(title_);
    titleLabel_->setFont(sheet ? Font::boldSystemFont(13) : Font::boldSystemFont(17));
    titleLabel_->setTextColor(sheet ? Color::rgb(143, 143, 143) : Color::black());
    messageLabel_->setText(message_);
    messageLabel_->setFont(Font::systemFont(13));
    if (!title_.empty()) box_->addSubview(titleLabel_);
    if (!message_.empty()) box_->addSubview(messageLabel_);
    for (auto& f : fields_) box_->addSubview(f);
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::make(ButtonType::Custom);
        b->setTitle(buttons_[i]);
        Color c = i == destructiveIndex_ ? Color::rgb(255, 59, 48) : Color::tint();
        b->setTitleColor(c);
        b->setTitleColor(c.withAlpha(0.4), ControlState::Highlighted);
        // The emphasised button is the one Return presses.
        bool bold = i == defaultButtonIndex();
        b->titleLabel().setFont(sheet ? (bold ? Font::boldSystemFont(20) : Font::systemFont(20))
                                      : (bold ? Font::boldSystemFont(17) : Font::systemFont(17)));
        // The alert owns the button, so a strong capture in the button's action would form a cycle
        // and neither would be freed.
        Weak<AlertBox> self(this);
        b->addAction(ControlEvent::TouchUpInside, [self, i](Control&) {
            if (auto a = self.get()) a->pressButton(i);
        });
        buttonViews_.push_back(b);
        box_->addSubview(b);
    }
    setNeedsLayout();
}

void AlertBox::layoutSubviews() {
    Rect screen = bounds();
    for (auto& v : decorations_) v->removeFromSuperview();
    decorations_.clear();
    auto hairline = [&] {
        // The lambda hides the function of the same name, hence the qualified call. Recording the
        // line lets the next layout pass remove it.
        auto v = ::ui::hairline();
        decorations_.push_back(v);
        return v;
    };
    auto order = layoutOrder();
    if (!isSheet()) {
        // y moves down the panel as each part is placed, and its final value becomes the panel's
        // height. Two buttons with no text or fields give 19 + 18 + 44 = 81.
        double w = 270, y = 19, inner = w - 32;
        box_->setBackgroundColor(Color::white(0.97));
        box_->setCornerRadius(13);
        box_->setClipsToBounds(true);
        if (!title_.empty()) {
            double h = std::ceil(gfx::measureText(title_, titleLabel_->font(), inner).height);
            titleLabel_->setFrame({16, y, inner, h});
            y += h + 3;
        }
        if (!message_.empty()) {
            double h = std::ceil(gfx::measureText(message_, messageLabel_->font(), inner).height);
            messageLabel_->setFrame({16, y, inner, h});
            y += h;
        }
        y += 18;
        for (auto& f : fields_) {
            // Each field is 26 tall in a step of 30, which leaves 4 points between neighbours.
            f->setFrame({16, y - 4, inner, 26});
            y += 30;
        }
        bool sideBySide = order.size() == 2;
        if (sideBySide) {
            auto line = hairline();
            line->setFrame({0, y, w, 0.5});
            box_->addSubview(line);
            buttonViews_[order[0]]->setFrame({0, y, w / 2, 44});
            buttonViews_[order[1]]->setFrame({w / 2, y, w / 2, 44});
            auto mid = hairline();
            mid->setFrame({w / 2, y, 0.5, 44});
            box_->addSubview(mid);
            y += 44;
        } else {
            for (int i : order) {
                auto line = hairline();
                line->setFrame({0, y, w, 0.5});
                box_->addSubview(line);
                buttonViews_[i]->setFrame({0, y, w, 44});
                y += 44;
            }
        }
        // The keyboard's height is taken off before centring, so the panel sits in the space left
        // above it. If 352 points remain and the panel is 200 tall, its top is at 76.
        double areaH = screen.height - (Keyboard::isVisible() ? Keyboard::kHeight : 0);
        box_->setFrame({std::round((screen.width - w) / 2), std::round((areaH - y) / 2), w, y});
        return;
    }
    // Action sheet: a group of the title and buttons, and the cancel button apart below it.
    double w = screen.width - 20, inner = w - 32;
    box_->setBackgroundColor(Color::clear());
    box_->setCornerRadius(0);
    std::vector<int> group;
    for (int i : order)
        if (i != cancelButtonIndex()) group.push_back(i);
    double y = 0;
    auto groupBg = std::make_shared<View>();
    groupBg->setBackgroundColor(Color::white(0.97));
    groupBg->setCornerRadius(13);
    groupBg->setUserInteractionEnabled(false);
    decorations_.push_back(groupBg);
    // Goes in at the bottom so that it lies behind the labels and buttons rebuild has already
    // added. The cancel background later goes in at 1, just above this one.
    box_->insertSubview(groupBg, 0);
    if (!title_.empty() || !message_.empty()) {
        y += 14;
        if (!title_.empty()) {
            double h = std::ceil(gfx::measureText(title_, titleLabel_->font(), inner).height);
            titleLabel_->setFrame({16, y, inner, h});
            y += h + 2;
        }
        if (!message_.empty()) {
            double h = std::ceil(gfx::measureText(message_, messageLabel_->font(), inner).height);
            messageLabel_->setFrame({16, y, inner, h});
            y += h;
        }
        y += 14;
    }
    for (size_t k = 0; k < group.size(); ++k) {
        // Without a heading y is still 0 at the first button, which then gets no line along the
        // sheet's top edge.
        if (y > 0) {
            auto line = hairline();
            line->setFrame({0, y, w, 0.5});
            box_->addSubview(line);
        }
        buttonViews_[group[k]]->setFrame({0, y, w, 57});
        y += 57;
    }
    groupBg->setFrame({0, 0, w, y});
    if (cancelButtonIndex() >= 0 && cancelButtonIndex() < numberOfButtons()) {
        y += 8;
        auto cancelBg = std::make_shared<View>(Rect{0, y, w, 57});
        cancelBg->setBackgroundColor(Color::whiteColor());
        cancelBg->setCornerRadius(13);
        cancelBg->setUserInteractionEnabled(false);
        decorations_.push_back(cancelBg);
        box_->insertSubview(cancelBg, 1);
        buttonViews_[cancelButtonIndex()]->setFrame({0, y, w, 57});
        y += 57;
    }
    // The sheet hangs from the bottom edge, so its top depends on the total height. Three buttons
    // and a cancel without a heading make 171 + 8 + 57 = 236, which on a 568-point screen puts the
    // top at 322.
    box_->setFrame({10, screen.height - 10 - y, w, y});
}

void AlertBox::draw(DrawingContext&, const Rect&) {}

void AlertBox::show() {
    if (visible_) return;
    // gShown needs shared ownership of the box, and this pointer is empty unless a shared_ptr
    // already manages it.
    auto self = std::static_pointer_cast<AlertBox>(weak_from_this().lock());
    if (!self) {
        std::fprintf(stderr, "ui: an alert must be made with std::make_shared to be shown\n");
        return;
    }
    Window& w = alertWindow();
    for (auto& a : gShown) a->setHidden(true);
    setFrame(w.bounds());
    w.addSubview(self);
    setHidden(false);
    // The flag and the stack are updated before notifyWillPresent, so a delegate that asks
    // isVisible or shown at that point already finds this box.
    visible_ = true;
    gShown.push_back(self);
    rebuild();
    notifyWillPresent();
    layoutIfNeeded();
    // The flag is set as it is tested, so showing the same box again adds no second action to its
    // fields.
    if (!std::exchange(fieldsReturn_, true)) {
        // The keyboard's return key in a field answers with the text, as Return does.
        Weak<AlertBox> weak(this);
        for (auto& f : fields_)
            f->addAction(ControlEvent::EditingDidEndOnExit, [weak](Control&) {
                if (auto a = weak.get()) a->pressDefaultButton();
            });
    }
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    notifyDidPresent();
}

// Leaves the stack before any notice goes out, then takes the view down and uncovers the next box.
// A repeated call, even from inside notifyWillDismiss, finds visible_ false and returns. The index
// is passed on unchecked, so -1 can mean that no button was pressed.
void AlertBox::dismiss(int buttonIndex, bool animated) {
    if (!visible_) return;
    // gShown may hold the last reference, so without this one the erase below could destroy the
    // box in the middle of the method.
    auto self = std::static_pointer_cast<AlertBox>(weak_from_this().lock());
    visible_ = false;
    gShown.erase(std::remove(gShown.begin(), gShown.end(), self), gShown.end());
    notifyWillDismiss(buttonIndex);
    endEditing(true);
    removeFromSuperview();
    if (!gShown.empty()) gShown.back()->setHidden(false);
    closeAlertWindowIfEmpty();
    if (animated) {
        // The view has already left the window here; only the did-dismiss notice waits for the
        // completion, whose capture keeps the box alive until then.
        Animation::animate(kDismissDuration, {}, [self, buttonIndex](bool) { self->notifyDidDismiss(buttonIndex); }, 0,
                           "AlertDismiss");
    } else {
        notifyDidDismiss(buttonIndex);
    }
}

void AlertBox::pressButton(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    if (Application::shared().shield()) return;
    // The click handler may drop other references to the box, and visible_ is still read after it
    // returns.
    auto self = std::static_pointer_cast<AlertBox>(weak_from_this().lock());
    notifyClicked(index);
    // The handler may have dismissed the box itself, as AlertController::actionPressed does;
    // asking again avoids closing it a second time.
    if (visible_) dismiss(index, true);
}

// With Cancel at 0 and OK at 1, an alert with a field gives 1 and one without gives 0. If the
// fields rule finds only cancel and destructive buttons, it falls through to the rules below.
int AlertBox::defaultButtonIndex() const {
    // A text asked for is what the person means to send, as in a dialog with an entry.
    if (!fields_.empty() && !isSheet())
        for (int i = 0; i < numberOfButtons(); ++i)
            if (i != cancelIndex_ && i != destructiveIndex_) return i;
    // The cancel button, as a question that destroys or overwrites asks to be kept out of it;
    // without one a lone button, else none: the person chooses.
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) return cancelIndex_;
    return numberOfButtons() == 1 ? 0 : -1;
}

namespace {
// The answer tells whether an index was given, not whether a press happened: a disabled button
// still yields true, and keyPressed passes that on.
bool pressIfEnabled(AlertBox& box, int index) {
    if (index < 0) return false;
    auto button = box.buttonView(index);
    if (button && button->isEnabled()) box.pressButton(index);
    return true;
}
} // namespace

bool AlertBox::pressDefaultButton() { return pressIfEnabled(*this, defaultButtonIndex()); }

bool AlertBox::keyPressed(const KeyStroke& key) {
    if (key.key == Key::Return) return pressDefaultButton();
    return key.key == Key::Escape && pressIfEnabled(*this, cancelIndex_);
}

AlertBox* AlertBox::current() {
    return gShown.empty() || Application::shared().shield() ? nullptr : gShown.back().get();
}

void AlertBox::shieldChanged() {
    // With no box up there is nothing to hide, and alertWindow checks the shield itself when the
    // next alert is shown.
    if (!gAlertWindow || gShown.empty()) return;
    gAlertWindow->setHidden(Application::shared().shield() != nullptr);
}

// The pointers do not own their boxes, so use the list before anything in it is dismissed.
std::vector<AlertBox*> AlertBox::shown() {
    std::vector<AlertBox*> out;
    for (auto& a : gShown) out.push_back(a.get());
    return out;
}

// Does not go through dismiss, which would send notices and erase from gShown while this loop
// walks it. Clearing visible_ makes later presses or dismissals do nothing on a box that someone
// still holds.
void AlertBox::closeAll() {
    for (auto& a : gShown) {
        a->visible_ = false;
        a->removeFromSuperview();
    }
    gShown.clear();
    if (gAlertWindow) Application::shared().removeWindow(gAlertWindow.get());
    gAlertWindow.reset();
}

std::string AlertBox::describe() const {
    std::string s = isSheet() ? "ActionSheet" : "Alert";
    if (!title_.empty()) s += " " + quote(title_);
    if (!message_.empty()) s += " message=" + quote(message_);
    return s;
}

// Lists the fields, then the buttons as laid out. Labels and decorations are left out, as describe
// already gives the title and message. The indexing relies on rebuild having made one view per
// button title.
std::vector<std::shared_ptr<View>> AlertBox::dumpSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    for (auto& f : fields_) out.push_back(f);
    for (int i : layoutOrder()) out.push_back(buttonViews_[i]);
    return out;
}

// The cancel button is added first and so gets index 0; without one the others start at 0. The
// setters reach the virtual isSheet through rebuild, so they can run here but not in AlertBox's
// constructor, where it is still pure.
AlertView::AlertView(const std::string& title, const std::string& message, Weak<AlertViewDelegate> delegate,
                     const std::optional<std::string>& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : delegate_(delegate) {
    setTitle(title);
    setMessage(message);
    if (cancelButtonTitle) setCancelButtonIndex(addButton(*cancelButtonTitle));
    for (auto& t : otherButtonTitles) addButton(t);
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex()) return i;
    return -1;
}

// Drops the old fields and any text in them, even when the style is unchanged, so fetch pointers
// from textField again afterwards.
void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    fields_.clear();
    auto field = [](bool secure, const std::string& placeholder) {
        auto f = std::make_shared<TextField>();
        f->setBorderStyle(TextBorderStyle::Line);
        f->setFont(Font::systemFont(13));
        f->setSecureTextEntry(secure);
        f->setPlaceholder(placeholder);
        f->setBackgroundColor(Color::whiteColor());
        return f;
    };
    switch (style) {
    case AlertViewStyle::PlainTextInput: fields_.push_back(field(false, "")); break;
    case AlertViewStyle::SecureTextInput: fields_.push_back(field(true, "")); break;
    case AlertViewStyle::LoginAndPasswordInput:
        fields_.push_back(field(false, "Login"));
        fields_.push_back(field(true, "Password"));
        break;
    case AlertViewStyle::Default: break;
    }
    rebuild();
}

// Null when the style has no such field: the two single-field styles have only 0, while the login
// style has 0 for the login and 1 for the password.
TextField* AlertView::textField(int index) const {
    return index >= 0 && index < static_cast<int>(fields_.size()) ? fields_[index].get() : nullptr;
}

// The delegate is not kept alive by the alert, so this notice and the ones below are dropped once
// it has gone.
void AlertView::notifyClicked(int i) {
    if (auto d = delegate_.get()) d->clickedButtonAtIndex(*this, i);
}
void AlertView::notifyWillPresent() {
    if (auto d = delegate_.get()) d->willPresentAlertView(*this);
}
void AlertView::notifyDidPresent() {
    if (auto d = delegate_.get()) d->didPresentAlertView(*this);
}
void AlertView::notifyWillDismiss(int i) {
    if (auto d = delegate_.get()) d->willDismissWithButtonIndex(*this, i);
}
void AlertView::notifyDidDismiss(int i) {
    if (auto d = delegate_.get()) d->didDismissWithButtonIndex(*this, i);
}

// The order of adding fixes the indices: a destructive title, two others and a cancel title get 0,
// 1, 2 and 3.
ActionSheet::ActionSheet(const std::string& title, Weak<ActionSheetDelegate> delegate,
                         const std::optional<std::string>& cancelButtonTitle,
                         const std::optional<std::string>& destructiveButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : delegate_(delegate) {
    setTitle(title);
    if (destructiveButtonTitle) destructiveIndex_ = addButton(*destructiveButtonTitle);
    for (auto& t : otherButtonTitles) addButton(t);
    if (cancelButtonTitle) setCancelButtonIndex(addButton(*cancelButtonTitle));
    // destructiveIndex_ is assigned only after its addButton has rebuilt, so a sheet with no
    // further buttons needs this call to get the red title.
    rebuild();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex() && i != destructiveIndex_) return i;
    return -1;
}

// Cancel goes last whatever the count, with no side-by-side case for two. With cancel at 1 of two
// buttons this gives 0, 1, where the base version gives 1, 0.
std::vector<int> ActionSheet::layoutOrder() const {
    std::vector<int> order;
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex()) order.push_back(i);
    if (cancelButtonIndex() >= 0 && cancelButtonIndex() < numberOfButtons()) order.push_back(cancelButtonIndex());
    return order;
}

void ActionSheet::notifyClicked(int i) {
    if (auto d = delegate_.get()) d->clickedButtonAtIndex(*this, i);
}
void ActionSheet::notifyWillPresent() {
    if (auto d = delegate_.get()) d->willPresentActionSheet(*this);
}
void ActionSheet::notifyDidPresent() {
    if (auto d = delegate_.get()) d->didPresentActionSheet(*this);
}
void ActionSheet::notifyWillDismiss(int i) {
    if (auto d = delegate_.get()) d->willDismissWithButtonIndex(*this, i);
}
void ActionSheet::notifyDidDismiss(int i) {
    if (auto d = delegate_.get()) d->didDismissWithButtonIndex(*this, i);
}

} // namespace ui
