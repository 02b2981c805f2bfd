/*
 * Shared helpers for the contacts sync screens: they wipe the sign-in password, build and stack
 * wrapping labels, and check what must hold before a login is sent to the service.
 */
#include "partner/GContactsSyncScreens.h"

#include <vector>

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"

using foundation::Localized;

// Safe to call twice: without a password it returns at once, so the destructor may follow an
// earlier call.
void GContactsSignIn::forgetPassword() {
    if (!password) return;
    // Through a volatile pointer, so that the writes to memory about to be freed are kept.
    volatile char* c = password->data();
    for (std::size_t i = 0; i < password->size(); ++i) c[i] = 0;
    password.reset();
}

std::shared_ptr<ui::Label> GContactsSyncLabel(const std::string& text, double size) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::black());
    label->setFont(ui::Font::systemFont(size));
    label->setNumberOfLines(0);
    label->setText(text);
    return label;
}

double GContactsSyncPlaceLabel(ui::Label& label, double x, double y, double width) {
    // Measured from the label's current text and font, so both must be set first. The returned
    // bottom lets a caller stack the next view.
    const double height = TextSizeForLabel(label.text(), label.font(), 0, width).height;
    label.setFrame({x, y, width, height});
    return y + height;
}

bool GContactsSyncCanVerify(const std::string& username) {
    if (username.empty()) {
        ShowAlert("No username", "Please enter username.");
        return false;
    }
    // The name is checked first, so an empty one never leads to the reachability test.
    if (IsInternetReachable()) return true;
    auto alert = std::make_shared<ui::AlertView>("", Localized("No internet connection."), nullptr, Localized("OK"),
                                                 std::vector<std::string>{});
    alert->setTag(3);
    alert->show();
    return false;
}
