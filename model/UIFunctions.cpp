/*
 * Shows alerts, measures texts, puts links over parts of a label and writes colours as hexadecimal
 * text. Both measuring functions pass their own kept label to measure(), which uses it for two or
 * more lines and otherwise measures the text directly. Those labels are shared between calls
 * without a lock, so the main-thread assertions guard them.
 */
#include "model/UIFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/Screen.h"

namespace {

// The measuring labels, made on first use and kept.
ui::Label& measuringLabel() {
    static auto label = std::make_shared<ui::Label>();
    return *label;
}

ui::LinkLabel& measuringLinkLabel() {
    static auto label = [] {
        auto l = std::make_shared<ui::LinkLabel>();
        l->setDetectsLinks(true);
        return l;
    }();
    return *label;
}

gfx::Size measure(ui::Label& label, const std::string& text, const gfx::Font& font, long lines, double width) {
    gfx::Size size;
    if (lines >= 2) {
        // The label still holds the line count, font and text of the last call, so all three are
        // set before it is asked for its size.
        label.setNumberOfLines(static_cast<int>(lines));
        label.setFont(font);
        label.setText(text);
        double maxHeight = font.lineHeight() * lines;
        size = label.sizeThatFits({width, maxHeight});
        size.width = std::min(size.width, width);
        size.height = std::min(size.height, maxHeight);
    } else {
        gfx::Size own = gfx::measureText(text, font, width);
        // No line count (0) means no limit, as for labels, rather than a height of nothing.
        double maxHeight = lines > 0 ? std::trunc(font.pointSize() + 4) * static_cast<double>(lines) : own.height;
        // With a 14.5 point font and one line the height limit is trunc(18.5) = 18, even when the
        // text itself is taller.
        size = {std::min(own.width, width), std::min(own.height, maxHeight)};
    }
    // Rounded up after the limits are applied, so a width of 100.5 can come back as 101.
    return {std::ceil(size.width), std::ceil(size.height)};
}

} // namespace

void ShowAlert(const std::string& title, const std::string& message) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto alert = std::make_shared<ui::AlertView>(foundation::Localized(title), foundation::Localized(message), nullptr,
                                                 foundation::Localized("OK"), std::vector<std::string>{});
    alert->show();
}

void ShowChangeNotSavedAlert() { ShowAlert("", ChangeNotSavedMessage); }

gfx::Size TextSizeForLabel(const std::string& text, const gfx::Font& font, long numberOfLines, double width) {
    MENOLIA_ASSERT_MAIN_THREAD();
    return measure(measuringLabel(), text, font, numberOfLines, width);
}

gfx::Size TextSizeForLinkLabel(const std::string& text, const gfx::Font& font, long numberOfLines, double width) {
    MENOLIA_ASSERT_MAIN_THREAD();
    return measure(measuringLinkLabel(), text, font, numberOfLines, width);
}

gfx::TextAttributes LinkTextAttributes() {
    gfx::TextAttributes a;
    a.color = gfx::Color::blueColor();
    a.underline = false;
    return a;
}

void AttachLinksToLabel(ui::LinkLabel& label, const std::map<std::string, std::string>& links) {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::string text = label.text();
    for (const auto& [address, shown] : links) {
        if (shown.empty() || address.empty()) continue;
        // Each search starts at the beginning of the text, so two addresses with the same shown
        // text get the same range. In "See terms", "terms" gives offset 4 and length 5, both
        // counted in bytes.
        size_t at = text.find(shown);
        if (at == std::string::npos) continue;
        label.addLink(address, {at, shown.size()});
    }
}

gfx::Size ApplicationFrameSize() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return ui::Screen::applicationFrame().size();
}

bool IsTallScreen() { return ApplicationFrameSize().height > 480; }

std::string HexStringFromColor(const gfx::Color& color) {
    auto component = [](double v) {
        // 0.5 gives 127.5, which rounds to 128 and is written "80". The clamp keeps each component
        // at two digits, so six digits and the terminator fit the buffer.
        long n = std::lround(v * 255.0);
        return std::clamp(n, 0L, 255L);
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02lX%02lX%02lX", component(color.red), component(color.green), component(color.blue));
    return buf;
}
