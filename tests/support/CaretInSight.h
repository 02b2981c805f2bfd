#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Driver.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace testsupport {

// Whether the person sees the caret of a text being edited: its line inside the box, every
// scroll view around it and the screen, above the keyboard.
inline testing::AssertionResult caretInSight(ui::TextView& view) {
    const ui::Rect caret = view.convert(view.caretRect(), nullptr);
    ui::Rect shown = view.frameInWindow();
    double left = shown.x, right = shown.maxX(), top = shown.y, bottom = shown.maxY();
    for (ui::View* v = view.superview(); v; v = v->superview()) {
        if (!dynamic_cast<ui::ScrollView*>(v) && v != view.window()) continue;
        const ui::Rect around = v->frameInWindow();
        left = std::max(left, around.x);
        right = std::min(right, around.maxX());
        top = std::max(top, around.y);
        bottom = std::min(bottom, around.maxY());
    }
    if (!view.window()) return testing::AssertionFailure() << "the text is in no window";
    if (ui::Keyboard::isVisible()) bottom = std::min(bottom, ui::Keyboard::frame().y);
    if (caret.y >= top - 0.5 && caret.maxY() <= bottom + 0.5 && caret.x >= left - 0.5 && caret.maxX() <= right + 0.5)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the caret shows at x " << caret.x << ".." << caret.maxX() << ", y "
                                       << caret.y << ".." << caret.maxY() << "; in sight is x " << left << ".."
                                       << right << ", y " << top << ".." << bottom << " (offset "
                                       << view.contentOffset().y << ")";
}

// Types `count` short lines into the text being edited, as a person does, then goes to the text's
// start and back to its end: after each the caret's line is in sight and every text on the
// screen reads whole. The screen is drawn to `shot` in MENOLIA_SHOTS, or else the tests' scratch
// folder, to look at.
inline void expectCaretInSightThroughALongText(ui::Driver& driver, ui::TextView& view, const std::string& shot,
                                               int count = 20) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    ASSERT_TRUE(driver.type(text));
    ASSERT_EQ(view.text(), text);
    driver.settle();
    ASSERT_GT(view.contentSize().height, view.bounds().height) << "the text fits its box: nothing to keep in sight";
    const struct {
        const char* name;
        std::vector<ui::KeyStroke> keys;
    } steps[] = {
        {"typed to its end", {}},
        {"Ctrl+Home", {{ui::Key::Home, false, true}}},
        {"Ctrl+End", {{ui::Key::End, false, true}}},
        {"Ctrl+Home again", {{ui::Key::Home, false, true}}},
    };
    for (const auto& s : steps) {
        for (const auto& key : s.keys) EXPECT_TRUE(ui::sendKey(key)) << s.name;
        driver.settle();
        EXPECT_TRUE(caretInSight(view)) << s.name;
        EXPECT_EQ(driver.layoutFlaws(), std::vector<std::string>{}) << s.name;
    }
    const char* keep = std::getenv("MENOLIA_SHOTS");
    const std::filesystem::path folder = keep && *keep ? keep : testing::TempDir();
    const ui::Driver::Result drawn = driver.snapshot(folder / shot);
    EXPECT_TRUE(drawn) << drawn.error;
}

} // namespace testsupport
