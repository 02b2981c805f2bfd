// The composer at the bottom of the partner messages screen: the input that grows and follows
// the keyboard, posting with the return key, the replies and echoes of a post, and the pictures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNNetworkFailureAlert.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "tests/partner/CompanionMessagesTestSupport.h"
#include "tests/support/MakerApiStandIn.h"

namespace {

using messagestest::json;
using Fault = testsupport::MakerApiStandIn::Fault;

class CompanionMessagesComposerTest : public messagestest::CompanionMessagesTest {
protected:
    // The posts the stand-in was sent, as their form fields.
    std::vector<std::map<std::string, std::string>> posts() {
        std::vector<std::map<std::string, std::string>> sent;
        for (const auto& request : api.server().requests())
            if (request.path == std::string("/") + kMessagesPath && request.method == "POST")
                sent.push_back(testsupport::MakerApiStandIn::formFields(request));
        return sent;
    }
    void typeIntoInput(const std::string& text) {
        if (!screen->inputView()->isFirstResponder()) {
            ASSERT_TRUE(driver.tap(MNCompanionMessagesViewController::kInputLabel));
        }
        ASSERT_TRUE(driver.type(text));
    }
    // A picture of the camera: a square with a coloured cross, easy to tell apart when scaled.
    static gfx::ImageRef photo(double side) {
        return gfx::Image::draw({side, side}, 1, [side](gfx::DrawingContext& ctx) {
            ctx.setFillColor(gfx::Color::rgb(250, 214, 120));
            ctx.fillRect({0, 0, side, side});
            ctx.setFillColor(gfx::Color::rgb(190, 60, 90));
            ctx.fillRect({side * 0.4, 0, side * 0.2, side});
            ctx.setFillColor(gfx::Color::rgb(60, 110, 190));
            ctx.fillRect({0, side * 0.4, side, side * 0.2});
        });
    }
};

TEST_F(CompanionMessagesComposerTest, TheReturnKeyPostsWhatIsTypedAndNothingWhenEmpty) {
    signInWithChannel();
    auto& s = open();
    ASSERT_FALSE(s.inputViewContainer()->isHidden());
    ASSERT_TRUE(driver.tap(MNCompanionMessagesViewController::kInputLabel));
    ASSERT_TRUE(s.inputView()->isFirstResponder());

    // Empty: nothing is posted and no line break goes in.
    ASSERT_TRUE(driver.type("\n"));
    driver.settle();
    EXPECT_EQ(s.inputView()->text(), "");
    EXPECT_TRUE(posts().empty());

    // Blanks alone count as text.
    ASSERT_TRUE(driver.type("   \n"));
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 1 && !s.addMessageTask(); }));
    driver.settle();
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0], (std::map<std::string, std::string>{{"companion_message[content]", "   "}}));
    EXPECT_EQ(s.inputView()->text(), "");
    EXPECT_EQ(s.postingView()->superview(), nullptr);

    // Text: posted as it stood before the key; the posting cover took the screen meanwhile.
    typeIntoInput("Hello");
    api.setFault(kMessagesPath, Fault::HeldAfterHandling);
    ASSERT_TRUE(driver.type("\n"));
    ASSERT_TRUE(waitFor([&] { return posts().size() == 2; }));
    EXPECT_NE(s.postingView()->superview(), nullptr);
    EXPECT_EQ(s.postingInnerView()->cornerRadius(), 10);
    EXPECT_TRUE(s.postingInnerView()->clipsToBounds());
    EXPECT_FALSE(s.inputView()->isFirstResponder());
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return !s.addMessageTask(); }));
    driver.settle();
    EXPECT_EQ(posts()[1]["companion_message[content]"], "Hello");
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"   ", "Hello"}));
    EXPECT_EQ(api.conversationOf("viewer@example.com").size(), 2u);
    EXPECT_EQ(s.postingView()->superview(), nullptr);
}

TEST_F(CompanionMessagesComposerTest, AFailedPostKeepsTheTextForAnotherTry) {
    signInWithChannel();
    auto& s = open();
    api.setFault(kMessagesPath, Fault::Http500);
    typeIntoInput("Are you there?\n");
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), "Error|" + NetworkFailureMessage());
    EXPECT_EQ(s.inputView()->text(), "Are you there?");
    EXPECT_TRUE(s.inputView()->isFirstResponder());
    EXPECT_EQ(s.postingView()->superview(), nullptr);
    EXPECT_TRUE(s.messages().empty());
    ui::AlertBox::dismissAllForTests();
    driver.settle();
    // The return key posts it again.
    api.setFault(kMessagesPath, Fault::None);
    ASSERT_TRUE(driver.type("\n"));
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 1; }));
    EXPECT_EQ(shownContents(), std::vector<std::string>{"Are you there?"});
}

TEST_F(CompanionMessagesComposerTest, AReplyNamingAnUnseenPartnerMessageFetchesIt) {
    signInWithChannel();
    // Without echoes: only the replies tell the screen.
    api.setMessageAnnouncer(nullptr);
    auto& s = open();
    // The partner has written nothing yet: the reply names 0 and nothing is fetched.
    typeIntoInput("first\n");
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 1 && !s.addMessageTask(); }));
    driver.settle();
    EXPECT_EQ(fetches().size(), 1u);
    // A partner message the screen has not heard of: the reply names it, and it is fetched.
    const json unseen = write(false, "missed");
    typeIntoInput("second\n");
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 3 && !s.fetchMessagesTask(); }));
    EXPECT_EQ(fetches().size(), 2u);
    EXPECT_EQ(fetches().back(), "after_id=0&before_id=0");
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"first", "second", "missed"}));
    EXPECT_EQ(s.partnerLastMessageID(), idOf(unseen));
}

// The post's own echo on the channel comes before its reply: one row all the same.
TEST_F(CompanionMessagesComposerTest, APostEchoedBeforeItsReplyIsShownOnce) {
    signInWithChannel();
    write(false, "hi");
    auto& s = open();
    api.setFault(kMessagesPath, Fault::HeldAfterHandling);
    typeIntoInput("echo\n");
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 2; }));
    EXPECT_TRUE(s.addMessageTask());
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"hi", "echo"}));
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return !s.addMessageTask(); }));
    driver.settle();
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"hi", "echo"}));
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 1), 2);
    EXPECT_EQ(s.rowSizeArray().size(), 2u);
    EXPECT_EQ(s.inputView()->text(), "");
}

TEST_F(CompanionMessagesComposerTest, TheInputGrowsLineByLineUpTo150PointsAndThenScrolls) {
    signInWithChannel();
    auto& s = open();
    typeIntoInput("line 1");
    advance(0.5);
    const double oneLine = s.inputView()->frame().height;
    EXPECT_GT(oneLine, 10);
    EXPECT_EQ(s.inputViewContainer()->frame().height, oneLine + 20);
    std::vector<double> heights{oneLine};
    for (int line = 2; line <= 14; ++line) {
        // A line break alone: the return key posts, so the lines are typed as one text.
        s.inputView()->setText(s.inputView()->text() + "\nline " + std::to_string(line));
        ASSERT_TRUE(driver.type(" "));
        advance(0.5);
        heights.push_back(s.inputView()->frame().height);
    }
    for (std::size_t i = 1; i < heights.size(); ++i) {
        if (heights[i - 1] < 150) {
            EXPECT_GT(heights[i], heights[i - 1]) << "line " << i + 1;
        } else {
            EXPECT_EQ(heights[i], 150) << "line " << i + 1;
        }
    }
    EXPECT_EQ(heights.back(), 150);
    const ui::Rect content = s.contentSubview()->bounds();
    EXPECT_EQ(s.inputViewContainer()->frame().height, 170);
    EXPECT_EQ(s.inputView()->frame().y, 10);
    // It sits on the keyboard; the conversation ends at its top.
    EXPECT_EQ(s.inputViewContainer()->frame().maxY(), content.height - s.keyboardHeight());
    EXPECT_EQ(s.tbView()->frame().maxY(), s.inputViewContainer()->frame().y);
    // Beyond 150 points the input scrolls its text.
    EXPECT_TRUE(s.inputView()->isScrollEnabled());
    EXPECT_GT(s.inputView()->contentSize().height, 150);
}

TEST_F(CompanionMessagesComposerTest, TheKeyboardLiftsTheComposerByItsHeightLessTheBottomInset) {
    signInWithChannel();
    auto& s = open();
    struct Case {
        const char* what;
        double bottomInset;
    } cases[] = {{"no inset", 0}, {"a home indicator's inset", 34}};
    for (const auto& c : cases) {
        s.view()->setContainerSafeAreaInsets(ui::EdgeInsets{0, 0, c.bottomInset, 0});
        s.view()->setNeedsLayout();
        s.view()->layoutIfNeeded();
        driver.settle();
        EXPECT_EQ(s.viewBottomInset(), c.bottomInset) << c.what;
        const double restingBottom = s.inputViewContainer()->frame().maxY();
        EXPECT_EQ(restingBottom, s.contentSubview()->bounds().height) << c.what;
        ASSERT_TRUE(driver.tap(MNCompanionMessagesViewController::kInputLabel));
        driver.settle();
        EXPECT_EQ(s.keyboardHeight(), ui::Keyboard::kHeight - c.bottomInset) << c.what;
        EXPECT_EQ(restingBottom - s.inputViewContainer()->frame().maxY(), ui::Keyboard::kHeight - c.bottomInset)
            << c.what;
        // On the screen, the composer ends where the keyboard begins.
        const ui::Point bottom = s.inputViewContainer()->convert(ui::Point{0, s.inputViewContainer()->bounds().height}, nullptr);
        EXPECT_EQ(bottom.y, ui::Keyboard::frame().y) << c.what;
        s.view()->endEditing(true);
        driver.settle();
        EXPECT_EQ(s.keyboardHeight(), 0) << c.what;
        EXPECT_EQ(s.inputViewContainer()->frame().maxY(), restingBottom) << c.what;
    }
}

TEST_F(CompanionMessagesComposerTest, LeavingDuringAPostCancelsItAndKeepsTheText) {
    signInWithChannel();
    auto& s = open();
    api.setFault(kMessagesPath, Fault::Held);
    typeIntoInput("unsent\n");
    ASSERT_TRUE(waitFor([&] { return posts().size() == 1; }));
    ASSERT_NE(s.postingView()->superview(), nullptr);
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_FALSE(s.addMessageTask());
    EXPECT_EQ(s.postingView()->superview(), nullptr);
    EXPECT_NE(s.inputView()->text().find("unsent"), std::string::npos);
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    settle(0.3);
    EXPECT_TRUE(s.messages().empty());
    EXPECT_TRUE(alertText().empty());
}

} // namespace
