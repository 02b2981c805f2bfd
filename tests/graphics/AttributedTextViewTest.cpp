// Attributed text in a text view: typing and deleting keep the attributes in step with the text.

#include <gtest/gtest.h>

#include "platform/ui/TextView.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

class AttributedTextViewTest : public uitest::UITest {};

TEST_F(AttributedTextViewTest, TypingTakesTheLastAttributesAndDeletingCutsThem) {
    auto root = std::make_shared<ViewController>();
    show(root);
    auto view = std::make_shared<TextView>(Rect{10, 100, 300, 200});
    root->view()->addSubview(view);
    AttributedString text("Body ");
    TextAttributes italic;
    italic.font = Font::italicSystemFont(14);
    text.append("terms", italic);
    view->setAttributedText(text);
    EXPECT_EQ(view->text(), "Body terms");

    ASSERT_TRUE(driver.tap(*view));
    ASSERT_TRUE(driver.type("!"));
    ASSERT_TRUE(view->attributedText());
    EXPECT_EQ(view->attributedText()->text(), "Body terms!");
    EXPECT_TRUE(view->attributedText()->attributesAt(10).font->isItalic());
    EXPECT_FALSE(view->attributedText()->attributesAt(0).font);

    ASSERT_TRUE(driver.type("\b\b\b\b\b\b\b"));
    EXPECT_EQ(view->text(), "Body");
    EXPECT_EQ(view->attributedText()->text(), "Body");
    EXPECT_TRUE(view->attributedText()->runs().empty()); // the italic run went with its text
    ASSERT_TRUE(driver.type(" x"));
    EXPECT_FALSE(view->attributedText()->attributesAt(5).font);

    // Plain text replaces the attributed one.
    view->setText("plain");
    EXPECT_FALSE(view->attributedText());
}

} // namespace
