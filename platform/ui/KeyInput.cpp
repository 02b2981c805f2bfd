#include "platform/ui/KeyInput.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

bool inside(const View* view, const View* container) {
    for (const View* v = view; v; v = v->superview())
        if (v == container) return true;
    return false;
}

bool toTextInput(const KeyStroke& key) {
    View* fr = View::firstResponder();
    TextInput* in = fr ? fr->textInput() : nullptr;
    if (!in) return false;
    auto keep = fr->weak_from_this().lock();
    switch (key.key) {
    case Key::Return: in->pressReturn(); return true;
    case Key::Escape: return fr->resignFirstResponder();
    default: return ViewEvents::keyPressed(*fr, key);
    }
}

// Taps the frontmost enabled button on screen that `matches`, if a touch at its middle reaches it.
bool tapButton(const std::function<bool(Button&)>& matches) {
    for (auto& v : Driver().visibleViews()) {
        auto button = std::dynamic_pointer_cast<Button>(v);
        if (!button || !button->isEnabled() || !matches(*button)) continue;
        const Point middle = button->frameInWindow().center();
        auto& app = Application::shared();
        auto hit = app.viewAt(middle);
        if (!inside(hit.get(), button.get())) return false;
        app.sendTouch(TouchPhase::Began, middle);
        app.sendTouch(TouchPhase::Ended, middle);
        return true;
    }
    return false;
}

bool isDeleteKey(const View& v) {
    auto b = dynamic_cast<const Button*>(&v);
    return b && b->accessibilityLabel() == "Delete";
}

// A keypad is a group of buttons with a delete key among them.
bool onKeypad(const Button& b) {
    const View* group = b.superview();
    if (!group) return false;
    for (auto& sibling : group->subviews())
        if (isDeleteKey(*sibling)) return true;
    return false;
}

bool typeOnKeypadDelete() {
    return tapButton([](Button& b) { return isDeleteKey(b); });
}

// Whether a typed character is the key's: a decimal point and a decimal comma are both the
// decimal key, whichever of the two it shows (the one the screen writes numbers with).
bool keyTypes(const std::string& title, const std::string& character) {
    auto decimal = [](const std::string& s) { return s == "." || s == ","; };
    return title == character || (decimal(title) && decimal(character));
}

} // namespace

bool screenHidden() { return Application::shared().state() == ApplicationState::Background; }

bool typeOnKeypad(const std::string& character) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (character.empty() || screenHidden() || View::firstResponder() || AlertBox::current()) return false;
    return tapButton([&character](Button& b) { return keyTypes(b.currentTitle(), character) && onKeypad(b); });
}

bool sendKey(const KeyStroke& key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (screenHidden()) return false;
    if (AlertBox* alert = AlertBox::current()) {
        auto keep = alert->weak_from_this().lock();
        if (key.key == Key::Return || key.key == Key::Escape) return ViewEvents::keyPressed(*alert, key);
        // Nothing beneath an alert moves while it is up.
        return inside(View::firstResponder(), alert) && toTextInput(key);
    }
    // While text is edited the keys are its own.
    if (View* fr = View::firstResponder(); fr && fr->textInput()) return toTextInput(key);
    const auto shown = Driver().visibleViews();
    auto onScreen = [&shown](const View* v) {
        return std::any_of(shown.begin(), shown.end(), [v](auto& s) { return s.get() == v; });
    };
    if (auto touched = Application::shared().lastTouchedView(); touched && onScreen(touched.get())) {
        for (View* v = touched.get(); v; v = v->superview())
            if (ViewEvents::keyPressed(*v, key)) return true;
    }
    // Return and Escape go to the frontmost view that takes them (a sheet's default and cancel),
    // also when the person's last click opened it from elsewhere.
    // A view a click could reach: nothing (a lock, another screen) lies over its middle.
    auto uncovered = [](const View& v) {
        return inside(Application::shared().viewAt(v.frameInWindow().center()).get(), &v);
    };
    if (key.key == Key::Return || key.key == Key::Escape) {
        for (auto& v : shown)
            if (uncovered(*v) && ViewEvents::keyPressed(*v, key)) return true;
        return false;
    }
    if (key.key == Key::BackSpace || key.key == Key::Delete) return typeOnKeypadDelete();
    if (key.key != Key::Up && key.key != Key::Down && key.key != Key::Left && key.key != Key::Right) return false;
    for (auto& v : shown)
        if ((dynamic_cast<PickerView*>(v.get()) || dynamic_cast<DatePicker*>(v.get())) && uncovered(*v))
            return ViewEvents::keyPressed(*v, key);
    return false;
}

bool moveToNextField(bool backwards) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (screenHidden()) return false;
    AlertBox* alert = AlertBox::current();
    View* editing = View::firstResponder();
    auto& app = Application::shared();
    // The fields a person could tap: on screen, not covered, of the alert on top if one is up.
    std::vector<std::shared_ptr<View>> fields;
    for (auto& v : Driver().visibleViews()) {
        if (!v->textInput() || !v->canBecomeFirstResponder() || !v->isUserInteractionEnabled()) continue;
        if (v->isOff()) continue;
        if (alert ? !inside(v.get(), alert) : v.get() != editing && !inside(app.viewAt(v->frameInWindow().center()).get(), v.get()))
            continue;
        fields.push_back(v);
    }
    if (fields.empty()) return false;
    std::stable_sort(fields.begin(), fields.end(), [](auto& a, auto& b) {
        const Rect ra = a->frameInWindow(), rb = b->frameInWindow();
        return std::round(ra.y) != std::round(rb.y) ? ra.y < rb.y : ra.x < rb.x;
    });
    const auto at = std::find_if(fields.begin(), fields.end(), [editing](auto& f) { return f.get() == editing; });
    const size_t n = fields.size();
    size_t next = backwards ? n - 1 : 0;
    if (at != fields.end()) {
        const size_t i = static_cast<size_t>(at - fields.begin());
        next = backwards ? (i + n - 1) % n : (i + 1) % n;
    }
    auto target = fields[next];
    if (target.get() == editing) return false;
    return target->becomeFirstResponder();
}

} // namespace ui
