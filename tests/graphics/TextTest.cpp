#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Font.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Label.h"

using namespace gfx;

namespace {

TEST(TextTest, TheSameTextAlwaysMeasuresTheSame) {
    const std::string text = "There was a problem communicating with the server.  Please try again.";
    Size first = measureText(text, Font::systemFont(17), 200);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(measureText(text, Font::systemFont(17), 200), first);
    // And a label sized to fit agrees with it, rounded up.
    ui::Label label(Rect{0, 0, 200, 0}, text);
    label.setNumberOfLines(0);
    Size fit = label.sizeThatFits({200, 0});
    EXPECT_EQ(fit.width, std::ceil(first.width));
    EXPECT_EQ(fit.height, std::ceil(first.height));
}

TEST(TextTest, LinesStackAtTheFontsLineHeight) {
    Font font = Font::systemFont(17);
    EXPECT_GT(font.lineHeight(), 17);
    EXPECT_LT(font.lineHeight(), 17 * 1.4);
    EXPECT_NEAR(font.lineHeight(), font.ascender() + font.descender(), 1e-9);
    Size one = measureText("Hello", font);
    EXPECT_NEAR(one.height, font.lineHeight(), 0.01);
    Size three = measureText("one two three four five six seven eight nine ten", font, 80);
    EXPECT_NEAR(three.height / font.lineHeight(), std::round(three.height / font.lineHeight()), 0.01);
    EXPECT_GT(three.height, 2 * font.lineHeight());
    EXPECT_LE(three.width, 80);
    // Limited to two lines.
    EXPECT_NEAR(measureText("one two three four five six seven eight nine ten", font, 80, 2).height, 2 * font.lineHeight(), 0.01);
    EXPECT_EQ(measureText("", font), (Size{0, 0}));
}

TEST(TextTest, FontNamesMapToTheCoreFaces) {
    struct Case {
        const char* name;
        const char* family;
        bool bold;
    } cases[] = {
        {"Georgia-Bold", "DejaVu Serif", true},
        {"HelveticaNeue", "DejaVu Sans", false},
        {"HelveticaNeue-Bold", "DejaVu Sans", true},
        {"Courier", "DejaVu Sans Mono", false},
        {"NoSuchFont", "DejaVu Sans", false},
    };
    for (const auto& c : cases) {
        Font f = Font::named(c.name, 15);
        EXPECT_EQ(f.family(), c.family) << c.name;
        EXPECT_EQ(f.isBold(), c.bold) << c.name;
        EXPECT_EQ(f.pointSize(), 15);
    }
    EXPECT_TRUE(Font::boldSystemFont(12).isBold());
    // A bold face is wider than the regular one.
    EXPECT_GT(measureText("Menolia", Font::boldSystemFont(17)).width, measureText("Menolia", Font::systemFont(17)).width);
}

TEST(TextTest, AttributedRangesAndHitTesting) {
    AttributedString s("Tap here please");
    TextAttributes link;
    link.link = "https://example.org";
    s.addAttributes({4, 4}, link);
    s.addAttributes({100, 4}, link); // outside: ignored
    EXPECT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.attributesAt(5).link, "https://example.org");
    EXPECT_TRUE(s.attributesAt(0).link.empty());
    TextStyle style;
    TextLayout layout(s, style, 0, 0);
    Rect r = layout.rectForRange({4, 4});
    EXPECT_GT(r.width, 0);
    auto index = layout.indexAt({r.midX(), r.midY()});
    ASSERT_TRUE(index);
    EXPECT_TRUE((TextRange{4, 4}).contains(*index));
    EXPECT_FALSE(layout.indexAt({-50, -50}));
}

} // namespace
