/*
 * Checks the helpers that views rely on: text measuring, colours as hex text, screen size, a
 * simple alert and links in a label. The shared fixture provides the screen and the driver through
 * which the alert test finds and presses its button. Some tests change shared state, namely the
 * screen size or the string table, before calling the helper that reads it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/Screen.h"
#include "tests/ui/UITestSupport.h"

namespace {

class UIFunctionsTest : public uitest::UITest {};

TEST_F(UIFunctionsTest, OneLineTextSizeIsCappedAtPointSizePlusFourPerLine) {
    gfx::Font font = gfx::Font::systemFont(17);
    const std::string longText = "A text long enough to wrap over several lines within the width.";
    // One line: the text's own measurement within (17 + 4) x 1, rounded up.
    gfx::Size one = TextSizeForLabel(longText, font, 1, 120);
    // The cap is (17 + 4) x 1 = 21.
    EXPECT_EQ(one.height, 21);
    EXPECT_LE(one.width, 120);
    EXPECT_EQ(one.width, std::ceil(one.width));
    gfx::Size small = TextSizeForLabel(longText, gfx::Font::systemFont(12.5), 1, 120);
    EXPECT_EQ(small.height, 16); // (12.5 + 4) cut to 16
    // A short text is as high as its line.
    EXPECT_EQ(TextSizeForLabel("Hi", font, 1, 120).height, std::ceil(font.lineHeight()));
    // Two or more lines: the font's line height times the lines, rounded up.
    for (long lines : {2L, 3L, 5L}) {
        // Three copies give enough text to fill even five lines at this width, so the line limit
        // decides the height.
        gfx::Size s = TextSizeForLabel(longText + " " + longText + " " + longText, font, lines, 120);
        EXPECT_EQ(s.height, std::ceil(font.lineHeight() * lines)) << lines;
    }
    // The same text always measures the same.
    EXPECT_EQ(TextSizeForLabel(longText, font, 3, 120), TextSizeForLabel(longText, font, 3, 120));
    EXPECT_EQ(TextSizeForLinkLabel(longText, font, 3, 120), TextSizeForLabel(longText, font, 3, 120));
    // An empty text takes no room at all, although two lines are allowed.
    EXPECT_EQ(TextSizeForLabel("", font, 2, 120), (gfx::Size{0, 0}));
}

// Components are scaled by 255, rounded and then limited to 0 through 255, so 1.2 ends as FF and
// -0.1 as 00. The values 1.5 and 2.5 become 02 and 03, where rounding to even would give 02 for
// both. Alpha does not appear in the text.
TEST_F(UIFunctionsTest, HexStringFromColorRoundsHalfAwayFromZero) {
    struct Case {
        gfx::Color color;
        const char* hex;
    } cases[] = {
        {gfx::Color::rgb(191, 193, 199), "BFC1C7"},
        {gfx::Color{0.5, 0, 1, 1}, "8000FF"},             // 127.5 rounds up
        {gfx::Color{1.5 / 255, 2.5 / 255, 0, 1}, "020300"}, // halves away from zero
        {gfx::Color{0.2 / 255, 0, 0, 1}, "000000"},
        {gfx::Color{1.2, -0.1, 0, 1}, "FF0000"},          // kept to two digits
    };
    for (const auto& c : cases) EXPECT_EQ(HexStringFromColor(c.color), c.hex);
}

TEST_F(UIFunctionsTest, ApplicationFrameAndTallScreen) {
    EXPECT_EQ(ApplicationFrameSize(), (gfx::Size{375, 647}));
    EXPECT_TRUE(IsTallScreen());
    // Both sizes set here are 320 wide, so the height alone decides: 480 is not tall and 568 is.
    ui::Screen::setSize({320, 480});
    EXPECT_FALSE(IsTallScreen());
    ui::Screen::setSize({320, 568});
    EXPECT_TRUE(IsTallScreen());
}

TEST_F(UIFunctionsTest, ShowAlertShowsOneLocalizedOKWithoutDelegate) {
    // Set before the alert is made. The message has no entry here and is expected back as it was
    // passed.
    foundation::StringTable::set({{"Alert", "Hinweis"}, {"OK", "Gut"}});
    show(std::make_shared<ui::ViewController>());
    ShowAlert("Alert", "That date is already logged.");
    auto* alert = dynamic_cast<ui::AlertView*>(driver.alert());
    // The cast gives null both for no alert and for another kind of view, and the checks below
    // dereference the result.
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Hinweis");
    EXPECT_EQ(alert->message(), "That date is already logged.");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitle(0), "Gut");
    EXPECT_EQ(alert->delegate(), nullptr);
    EXPECT_TRUE(driver.pressAlertButton("Gut"));
    EXPECT_EQ(driver.alert(), nullptr);
}

TEST_F(UIFunctionsTest, AttachLinksToLabelLinksTheFirstOccurrenceOfEachText) {
    ui::LinkLabel label;
    label.setText("Read the FAQ. The FAQ answers most questions; see Support.");
    // Each pair holds the address first and the text to link second. A text that does not occur,
    // or is empty, adds no link, so four pairs give two links.
    AttachLinksToLabel(label, {{"https://example.org/faq", "FAQ"},
                               {"https://example.org/support", "Support"},
                               {"https://example.org/none", "Missing"},
                               {"https://example.org/empty", ""}});
    auto links = label.allLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, "https://example.org/faq");
    // "Read the " is 9 characters long, so the first FAQ starts at 9 and covers 3; the second FAQ
    // stays plain text.
    EXPECT_EQ(links[0].range, (gfx::TextRange{9, 3}));
    EXPECT_EQ(links[1].url, "https://example.org/support");
    EXPECT_EQ(links[1].range.location, label.text().find("Support"));
    // The link attributes: blue, not underlined.
    auto a = LinkTextAttributes();
    EXPECT_EQ(a.color, gfx::Color::blueColor());
    EXPECT_EQ(a.underline, false);
}

} // namespace
