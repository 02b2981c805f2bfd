/*
 * Shows the passcode help as read-only, scrolling text that fills the screen below the top bars.
 * loadView builds the text once and keeps it in contentView_, which each layout pass then resizes,
 * so loadView must have run before the first layout.
 */
#include "shell/PasscodeGuideViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SettingsPage.h"
#include "platform/ui/TextView.h"

using foundation::Localized;

void PasscodeGuideViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    auto text = std::make_shared<ui::TextView>(root->bounds());
    text->setEditable(false);
    text->setFont(gfx::Font::systemFont(16));
    text->setTextColor(ui::Color::white(0.2));
    std::string guide = Localized("If you forget your passcode, go to your device settings in the home screen. Select "
                                  "Settings/Menolia, then switch delete passcode to ON.");
    // Where the device settings are something else, the host says how to reach them.
    if (const std::string how = ui::settingsPageHow(); !how.empty()) guide += "\n\n" + how;
    text->setText(guide);
    // The layout pass already starts the text below the top guide; an automatic inset on top of
    // that could move it down twice.
    text->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    text->setAlwaysBounceVertical(true);
    contentView_ = text;
    root->addSubview(text);
    setView(root);
}

void PasscodeGuideViewController::viewDidLoad() { setTitle(Localized("Passcode Help")); }

// The guide's length is taken off the height as well, so the bottom edge stays put: 568 high with
// a guide of 64 leaves 504.
void PasscodeGuideViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    contentView_->setFrame({0, top, b.width, b.height - top});
}
