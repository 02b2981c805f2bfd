// The answered, closed and limited notices and their FAQ links.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/views/MNNoticeLabels.h"
#include "tests/support/UITest.h"

namespace {

// Keeps the links in the order they are tapped, so a test can compare the whole list and notice a
// tap reported twice.
struct LinkTaps : ui::LinkLabelDelegate {
    std::vector<std::string> urls;
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override { urls.push_back(url); }
};

class NoticeLabelsTest : public testsupport::UITest {};

// The flag picks the wording: with true the item's name opens the text, with false it does not
// appear at all. Both lead to the same FAQ entry.
TEST_F(NoticeLabelsTest, EachNoticeReadsItsTextAndLinksItsFAQEntry) {
    struct Case {
        const char* what;
        std::function<void(ui::LinkLabel&)> setup;
        std::string text;
        std::string linked;
        std::string url;
    } cases[] = {
        {"answered", [](ui::LinkLabel& l) { setupAsAnswered(l, true, "Post"); }, "Post marked as answered. See FAQ",
         "See FAQ", "faq://0"},
        {"closed, the item ignored", [](ui::LinkLabel& l) { setupAsAnswered(l, false, "Post"); },
         "Closed to new replies. See FAQ", "See FAQ", "faq://0"},
        {"limited", [](ui::LinkLabel& l) { setupAsLimitedDiscussionLabel(l); },
         "Read the Question FAQ to learn why you can't add a reply here.", "Question FAQ", "faq://1"},
    };
    for (const Case& c : cases) {
        auto label = std::make_shared<ui::LinkLabel>(ui::Rect{0, 0, 320, 40});
        // Switched on beforehand, so that the false expected below must come from the setup
        // function and not from the label's initial state.
        label->setAdjustsFontSizeToFitWidth(true);
        c.setup(*label);
        EXPECT_EQ(label->text(), c.text) << c.what;
        const auto links = label->allLinks();
        ASSERT_EQ(links.size(), 1u) << c.what;
        // Cuts the linked words out of the text by the link's range. For the answered notice that
        // is 7 characters from position 25, "See FAQ"; a range off by one would show here.
        EXPECT_EQ(label->text().substr(links[0].range.location, links[0].range.length), c.linked) << c.what;
        EXPECT_EQ(links[0].url, c.url) << c.what;
        EXPECT_TRUE(label->detectsLinks()) << c.what;
        EXPECT_FALSE(label->adjustsFontSizeToFitWidth()) << c.what;
        EXPECT_EQ(label->linkAttributes().color, gfx::Color::black()) << c.what;
        EXPECT_EQ(label->linkAttributes().underline, true) << c.what;
    }
}

TEST_F(NoticeLabelsTest, TheOwnerHearsTheFAQLinkAndTheLinkColourCanChange) {
    auto screen = std::make_shared<ui::ViewController>();
    auto window = show(screen);
    auto label = std::make_shared<ui::LinkLabel>(ui::Rect{0, 100, 375, 30});
    LinkTaps taps;
    label->setDelegate(&taps);
    setupAsAnswered(*label, true, "Answer");
    screen->view()->addSubview(label);
    const auto link = label->links();
    ASSERT_EQ(link.size(), 1u);
    // The link's rectangle is in the label's coordinates, while the tap needs a point in the
    // window, so the centre is converted. The label has to be in the shown window for this.
    ASSERT_TRUE(driver.tapAt(label->convertToWindow(link[0].rect.center())));
    EXPECT_EQ(taps.urls, (std::vector<std::string>{"faq://0"}));

    setLinkColor(*label, gfx::Color::redColor());
    EXPECT_EQ(label->linkAttributes().color, gfx::Color::redColor());
    // Changing the colour must leave the other link attributes alone: the underline set by the
    // notice is still there.
    EXPECT_EQ(label->linkAttributes().underline, true);
}

} // namespace
