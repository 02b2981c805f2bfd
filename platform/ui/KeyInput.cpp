#include "platform/ui/KeyInput.h"

#include <algorithm>
#include <memory>

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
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
    auto* in = dynamic_cast<TextInput*>(fr);
    if (!in) return false;
    auto keep = fr->weak_from_this().lock();
    switch (key.key) {
    case Key::Return: in->pressReturn(); return true;
    case Key::Escape: return fr->resignFirstResponder();
    default: return fr->keyPressed(key);
    }
}

} // namespace

bool sendKey(const KeyStroke& key) {
    if (AlertBox* alert = AlertBox::current()) {
        auto keep = alert->weak_from_this().lock();
        if (key.key == Key::Return || key.key == Key::Escape) return alert->keyPressed(key);
        // Nothing beneath an alert moves while it is up.
        return inside(View::firstResponder(), alert) && toTextInput(key);
    }
    // While text is edited the keys are its own.
    if (dynamic_cast<TextInput*>(View::firstResponder())) return toTextInput(key);
    const auto shown = Driver().visibleViews();
    auto onScreen = [&shown](const View* v) {
        return std::any_of(shown.begin(), shown.end(), [v](auto& s) { return s.get() == v; });
    };
    if (auto touched = Application::shared().lastTouchedView(); touched && onScreen(touched.get())) {
        for (View* v = touched.get(); v; v = v->superview())
            if (v->keyPressed(key)) return true;
    }
    if (key.key != Key::Up && key.key != Key::Down && key.key != Key::Left && key.key != Key::Right) return false;
    for (auto& v : shown)
        if (dynamic_cast<PickerView*>(v.get()) || dynamic_cast<DatePicker*>(v.get())) return v->keyPressed(key);
    return false;
}

} // namespace ui
