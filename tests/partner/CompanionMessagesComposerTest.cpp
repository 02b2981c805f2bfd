// The composer at the bottom of the partner messages screen: the input that grows and follows
// the keyboard, posting with the return key, the replies and echoes of a post, and the pictures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/ImageCropper.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/SigV4Signer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "tests/partner/CompanionMessagesTestSupport.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/MotoServer.h"

namespace {

using messagestest::json;
using Fault = testsupport::MakerApiStandIn::Fault;

class CompanionMessagesComposerTest : public messagestest::CompanionMessagesTest {
protected:
    // The posts the stand-in was sent, as their form fields.
    std::vector<std::map<std::string, std::string>> posts() {
        // The list is built afresh from the server's whole request log at each call, in the order
        // of arrival, so posts()[1] is the second post of the test. Conversation fetches share the
        // path and are kept out by the method.
        std::vector<std::map<std::string, std::string>> sent;
        for (const auto& request : api.server().requests())
            if (request.path == std::string("/") + kMessagesPath && request.method == "POST")
                sent.push_back(testsupport::MakerApiStandIn::formFields(request));
        return sent;
    }
    // A "\n" at the end of the text works as the return key and so posts it. The ASSERT macros
    // leave only this helper when they fail: the failure is recorded, but the calling test goes on
    // with its next line.
    void typeIntoInput(const std::string& text) {
        // A post in progress takes the focus from the input, so a later call in the same test may
        // have to tap it again. When the focus is still there, the tap is left out.
        if (!screen->composer().inputView()->isFirstResponder()) {
            ASSERT_TRUE(driver.tap(CompanionMessageComposer::kInputLabel));
        }
        ASSERT_TRUE(driver.type(text));
    }
    // Picks the camera's picture through the add button's sheet; the cropper comes up.
    ImageCropper* pickFromCamera(double side = 900) {
        // Set through a static call before the sheet opens, since the picker that will use the
        // picture does not exist yet.
        ui::ImagePickerController::setCameraImage(photo(side));
        // EXPECT is used here instead of ASSERT because this method returns a pointer, and the
        // ASSERT macros compile only in functions returning void. A failure therefore ends in a
        // null result, which the callers assert on.
        EXPECT_TRUE(driver.tap(CompanionMessageComposer::kAddButtonLabel));
        EXPECT_TRUE(driver.pressAlertButton("Add photo from camera"));
        auto* picker = dynamic_cast<ui::ImagePickerController*>(screenNav->presentedViewController());
        EXPECT_TRUE(picker);
        if (!picker) return nullptr;
        picker->pick(photo(side));
        driver.settle();
        // The presented controller is read a second time because the picker has given way to a
        // navigation controller with the cropper on top. If anything else is presented, the result
        // is null.
        auto* nav = dynamic_cast<ui::NavigationController*>(screenNav->presentedViewController());
        return nav ? dynamic_cast<ImageCropper*>(nav->topViewController()) : nullptr;
    }
    // Attaches the camera's picture, cropped as the cropper first shows it.
    void attachPhoto() {
        auto* cropper = pickFromCamera();
        ASSERT_TRUE(cropper);
        ASSERT_TRUE(driver.tap("Done"));
        ASSERT_TRUE(screen->composer().picTaken());
    }
    // A picture of the camera: a square with a coloured cross, easy to tell apart when scaled.
    static gfx::ImageRef photo(double side) {
        // With a side of 900 the upright bar covers x 360 to 540 and the level bar y 360 to 540;
        // the level one is drawn last and so owns the crossing. The scale of 1 makes points and
        // pixels the same.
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

// Three presses of the return key follow each other on one screen: on an empty input, on blanks
// and on a word. The count of posts goes 0, 1, 2, and the indexes into posts() further down depend
// on that order.
TEST_F(CompanionMessagesComposerTest, TheReturnKeyPostsWhatIsTypedAndNothingWhenEmpty) {
    signInWithChannel();
    auto& s = open();
    ASSERT_FALSE(s.composer().inputViewContainer()->isHidden());
    ASSERT_TRUE(driver.tap(CompanionMessageComposer::kInputLabel));
    ASSERT_TRUE(s.composer().inputView()->isFirstResponder());

    // Empty: nothing is posted and no line break goes in.
    ASSERT_TRUE(driver.type("\n"));
    // Something that must not happen cannot be waited for, so the loop is left to settle first; a
    // post sent by mistake would then be in the log.
    driver.settle();
    EXPECT_EQ(s.composer().inputView()->text(), "");
    EXPECT_TRUE(posts().empty());

    // Blanks alone count as text.
    ASSERT_TRUE(driver.type("   \n"));
    // Both conditions are needed: the row can come from the channel's echo while the reply is
    // still on its way, and the input is cleared and the cover removed for a finished post.
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 1 && !s.composer().addMessageTask(); }));
    driver.settle();
    ASSERT_EQ(posts().size(), 1u);
    // The whole map is compared, so a post of text alone may carry no other field, such as those
    // of a picture, and the three blanks must arrive untrimmed.
    EXPECT_EQ(posts()[0], (std::map<std::string, std::string>{{"companion_message[content]", "   "}}));
    EXPECT_EQ(s.composer().inputView()->text(), "");
    EXPECT_EQ(s.composer().postingView()->superview(), nullptr);

    // Text: posted as it stood before the key; the posting cover took the screen meanwhile.
    typeIntoInput("Hello");
    api.setFault(kMessagesPath, Fault::HeldAfterHandling);
    ASSERT_TRUE(driver.type("\n"));
    // The wait looks at the server's log and not at the rows, because the reply is being held and
    // the checks below need the post to be still under way.
    ASSERT_TRUE(waitFor([&] { return posts().size() == 2; }));
    EXPECT_NE(s.composer().postingView()->superview(), nullptr);
    EXPECT_EQ(s.composer().postingInnerView()->cornerRadius(), 10);
    EXPECT_TRUE(s.composer().postingInnerView()->clipsToBounds());
    EXPECT_FALSE(s.composer().inputView()->isFirstResponder());
    // The fault is cleared before the release, so that requests sent from here on are answered at
    // once. In the other order a new request could be held as well.
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return !s.composer().addMessageTask(); }));
    driver.settle();
    EXPECT_EQ(posts()[1]["companion_message[content]"], "Hello");
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"   ", "Hello"}));
    // The server's own store is counted too: two messages, so the press on the empty input left
    // nothing there either.
    EXPECT_EQ(api.conversationOf("viewer@example.com").size(), 2u);
    EXPECT_EQ(s.composer().postingView()->superview(), nullptr);
}

// The failing reply has to leave the composer as it was before the key: the text without the line
// break, the focus in the input, no cover and no row. The retry then needs nothing but the return
// key, which also shows that the kept text is really what gets posted.
TEST_F(CompanionMessagesComposerTest, AFailedPostKeepsTheTextForAnotherTry) {
    signInWithChannel();
    auto& s = open();
    api.setFault(kMessagesPath, Fault::Http500);
    typeIntoInput("Are you there?\n");
    // The alert is the sign that the post has ended, since a failed post adds no row to wait for.
    // alertText() gives the title and the message with a bar between them.
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), "Error|" + NetworkFailureMessage());
    EXPECT_EQ(s.composer().inputView()->text(), "Are you there?");
    EXPECT_TRUE(s.composer().inputView()->isFirstResponder());
    EXPECT_EQ(s.composer().postingView()->superview(), nullptr);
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
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 1 && !s.composer().addMessageTask(); }));
    driver.settle();
    // The one fetch is that of the newest page when the screen opened.
    EXPECT_EQ(fetches().size(), 1u);
    // A partner message the screen has not heard of: the reply names it, and it is fetched.
    const json unseen = write(false, "missed");
    typeIntoInput("second\n");
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 3 && !s.fetchMessagesTask(); }));
    // The second fetch has the same query as the first: no partner message has been seen, so the
    // partner's last id is still 0. The missed message goes below "second", although it was
    // written earlier, because fetched messages are added after the rows already shown.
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
    // The reply is still held here, so the second row can only have come over the channel. When
    // the reply arrives later, it brings the same message again and must not add a third row.
    EXPECT_TRUE(s.composer().addMessageTask());
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"hi", "echo"}));
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return !s.composer().addMessageTask(); }));
    driver.settle();
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"hi", "echo"}));
    // Messages are the rows of section 1. The table's rows and the stored heights are counted as
    // well as the texts, because a double entry in either would put them out of step with the
    // messages.
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 1), 2);
    EXPECT_EQ(s.rowSizeArray().size(), 2u);
    EXPECT_EQ(s.composer().inputView()->text(), "");
}

TEST_F(CompanionMessagesComposerTest, TheInputGrowsLineByLineUpTo150PointsAndThenScrolls) {
    signInWithChannel();
    auto& s = open();
    typeIntoInput("line 1");
    advance(0.5);
    const double oneLine = s.composer().inputView()->frame().height;
    EXPECT_GT(oneLine, 10);
    // The container leaves 10 points above the input and 10 below. At the limit this makes 150 +
    // 20 = 170, which is checked after the loop.
    EXPECT_EQ(s.composer().inputViewContainer()->frame().height, oneLine + 20);
    std::vector<double> heights{oneLine};
    for (int line = 2; line <= 14; ++line) {
        // A line break alone: the return key posts, so the lines are typed as one text.
        s.composer().inputView()->setText(s.composer().inputView()->text() + "\nline " + std::to_string(line));
        // The new line is set directly, and the blank then goes in through the driver, so that the
        // composer gets an edit from the keyboard and measures its text again.
        ASSERT_TRUE(driver.type(" "));
        advance(0.5);
        heights.push_back(s.composer().inputView()->frame().height);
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
    EXPECT_EQ(s.composer().inputViewContainer()->frame().height, 170);
    EXPECT_EQ(s.composer().inputView()->frame().y, 10);
    // It sits on the keyboard; the conversation ends at its top.
    EXPECT_EQ(s.composer().inputViewContainer()->frame().maxY(), content.height - s.composer().keyboardHeight());
    EXPECT_EQ(s.tbView()->frame().maxY(), s.composer().inputViewContainer()->frame().y);
    // Beyond 150 points the input scrolls its text.
    EXPECT_TRUE(s.composer().inputView()->isScrollEnabled());
    EXPECT_GT(s.composer().inputView()->contentSize().height, 150);
}

// The keyboard is measured from the bottom of the screen, but the composer rests above the bottom
// inset. The inset is already part of the way, so with an inset of 34 the composer rises by the
// keyboard's height less 34; lifting it by the full height would leave a gap of 34 points.
TEST_F(CompanionMessagesComposerTest, TheKeyboardLiftsTheComposerByItsHeightLessTheBottomInset) {
    signInWithChannel();
    auto& s = open();
    struct Case {
        const char* what;
        double bottomInset;
    } cases[] = {{"no inset", 0}, {"a home indicator's inset", 34}};
    for (const auto& c : cases) {
        s.view()->setContainerSafeAreaInsets(ui::EdgeInsets{0, 0, c.bottomInset, 0});
        // Layout is forced at once so that the resting place read below belongs to this case's
        // inset and not to the one before.
        s.view()->setNeedsLayout();
        s.view()->layoutIfNeeded();
        driver.settle();
        EXPECT_EQ(s.composer().viewBottomInset(), c.bottomInset) << c.what;
        const double restingBottom = s.composer().inputViewContainer()->frame().maxY();
        EXPECT_EQ(restingBottom, s.contentSubview()->bounds().height) << c.what;
        ASSERT_TRUE(driver.tap(CompanionMessageComposer::kInputLabel));
        driver.settle();
        EXPECT_EQ(s.composer().keyboardHeight(), ui::Keyboard::kHeight - c.bottomInset) << c.what;
        EXPECT_EQ(restingBottom - s.composer().inputViewContainer()->frame().maxY(), ui::Keyboard::kHeight - c.bottomInset)
            << c.what;
        // On the screen, the composer ends where the keyboard begins.
        const ui::Point bottom = s.composer().inputViewContainer()->convert(ui::Point{0, s.composer().inputViewContainer()->bounds().height}, nullptr);
        EXPECT_EQ(bottom.y, ui::Keyboard::frame().y) << c.what;
        // Taking the keyboard down checks the way back to the same resting place, and also gives
        // the next case a composer at rest to start from.
        s.view()->endEditing(true);
        driver.settle();
        EXPECT_EQ(s.composer().keyboardHeight(), 0) << c.what;
        EXPECT_EQ(s.composer().inputViewContainer()->frame().maxY(), restingBottom) << c.what;
    }
}

TEST_F(CompanionMessagesComposerTest, LeavingDuringAPostCancelsItAndKeepsTheText) {
    signInWithChannel();
    auto& s = open();
    api.setFault(kMessagesPath, Fault::Held);
    typeIntoInput("unsent\n");
    ASSERT_TRUE(waitFor([&] { return posts().size() == 1; }));
    ASSERT_NE(s.composer().postingView()->superview(), nullptr);
    // The next lines check the result without waiting, so the cancelling has to happen while the
    // notification is being delivered.
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_FALSE(s.composer().addMessageTask());
    EXPECT_EQ(s.composer().postingView()->superview(), nullptr);
    EXPECT_NE(s.composer().inputView()->text().find("unsent"), std::string::npos);
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    // The reply is let go only after the post was cancelled. The pause gives it time to arrive,
    // and it must then neither add a row nor raise an alert.
    settle(0.3);
    EXPECT_TRUE(s.messages().empty());
    EXPECT_TRUE(alertText().empty());
}

// ---- The photo -----------------------------------------------------------------------------------

TEST_F(CompanionMessagesComposerTest, CancellingTheCropperLeavesNoPhotoAndTheAddButtonOn) {
    signInWithChannel();
    auto& s = open();
    auto* cropper = pickFromCamera();
    ASSERT_TRUE(cropper);
    // Between picking and cropping the add button is already off.
    EXPECT_FALSE(s.composer().addButton()->isEnabled());
    // The picture is already stored while the cropper is up, so cancelling has to take it away
    // again and not merely close the cropper.
    EXPECT_TRUE(s.composer().picTaken());
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(screenNav->presentedViewController());
    EXPECT_FALSE(s.composer().picTaken());
    EXPECT_TRUE(s.composer().addButton()->isEnabled());
    EXPECT_EQ(s.composer().takenPicView()->superview(), nullptr);
    // Nothing to post: the return key does nothing.
    ASSERT_TRUE(driver.tap(CompanionMessageComposer::kInputLabel));
    ASSERT_TRUE(driver.type("\n"));
    driver.settle();
    EXPECT_TRUE(posts().empty());
    // A picker cancelled does not refresh the screen on its return either.
    EXPECT_EQ(fetches().size(), 1u);
}

TEST_F(CompanionMessagesComposerTest, ACroppedPhotoSitsInTheInputInThreeSizes) {
    signInWithChannel();
    write(false, "Send me a picture of the garden");
    auto& s = open();
    attachPhoto();
    EXPECT_FALSE(screenNav->presentedViewController());
    EXPECT_FALSE(s.composer().addButton()->isEnabled());
    const struct {
        const char* what;
        gfx::ImageRef image;
        int side;
    } sizes[] = {{"small", s.composer().image196x196(), 196}, {"medium", s.composer().image640x640(), 640}, {"large", s.composer().image1280x1280(), 1280}};
    for (const auto& c : sizes) {
        ASSERT_TRUE(c.image) << c.what;
        // The sizes are exact and not limited by the source: the photo is 900 pixels wide, yet the
        // large picture must have 1280.
        EXPECT_EQ(c.image->pixelWidth(), c.side) << c.what;
        EXPECT_EQ(c.image->pixelHeight(), c.side) << c.what;
    }
    // The thumbnail at the top of the input, the text below it; the keyboard is up.
    EXPECT_EQ(s.composer().takenPicView()->superview(), s.composer().inputView());
    EXPECT_EQ(s.composer().takenPicView()->frame().x, 20);
    EXPECT_EQ(s.composer().takenPicView()->frame().y, 0);
    // The text is pushed down by the thumbnail's height and 6 points more. With a thumbnail 80
    // points high, the text would begin at 86.
    EXPECT_EQ(s.composer().inputView()->textContainerInset().top, s.composer().takenPicView()->frame().height + 6);
    EXPECT_EQ(s.composer().takenPicImageView()->cornerRadius(), 4);
    EXPECT_EQ(s.composer().takenPicImageView()->image(), s.composer().picTaken());
    EXPECT_TRUE(s.composer().inputView()->isFirstResponder());
    advance(0.5);
    EXPECT_GE(s.composer().inputView()->frame().height, s.composer().takenPicView()->frame().height + 6);
    typeIntoInput("Here it is");
    advance(0.5);
    snapshot("messages-composer-photo.png");

    // Removing it: the input is plain again and another photo may be added.
    ASSERT_TRUE(driver.tap(CompanionMessageComposer::kRemovePhotoLabel));
    advance(0.5);
    EXPECT_FALSE(s.composer().picTaken());
    EXPECT_TRUE(s.composer().addButton()->isEnabled());
    EXPECT_EQ(s.composer().takenPicView()->superview(), nullptr);
    EXPECT_EQ(s.composer().inputView()->textContainerInset().top, 0);
    EXPECT_EQ(s.composer().inputView()->text(), "Here it is");
}

TEST_F(CompanionMessagesComposerTest, AFailedPostWithAPhotoKeepsBoth) {
    signInWithChannel();
    auto& s = open();
    attachPhoto();
    api.setFault(kMessagesPath, Fault::Http500);
    typeIntoInput("Look\n");
    // The limit is longer than for posts of text, because a post with a photo also has pictures to
    // prepare and upload.
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }, 30));
    EXPECT_EQ(alertText(), "Error|" + NetworkFailureMessage());
    EXPECT_EQ(s.composer().inputView()->text(), "Look");
    EXPECT_TRUE(s.composer().picTaken());
    EXPECT_EQ(s.composer().takenPicView()->superview(), s.composer().inputView());
    EXPECT_FALSE(s.composer().addButton()->isEnabled());
    EXPECT_EQ(s.composer().postingView()->superview(), nullptr);
    // No uploader may be left over from the failed try, while the picture itself has to stay for
    // the next one.
    EXPECT_FALSE(s.composer().mediaUploader());
    ui::AlertBox::dismissAllForTests();
    // Another try posts both.
    api.setFault(kMessagesPath, Fault::None);
    ASSERT_TRUE(driver.type("\n"));
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 1 && !s.composer().addMessageTask(); }, 30));
    driver.settle();
    EXPECT_EQ(s.messages()[0].content, "Look");
    EXPECT_TRUE(s.messages()[0].mediumImageURLString);
    EXPECT_FALSE(s.composer().picTaken());
    EXPECT_TRUE(s.composer().addButton()->isEnabled());
}

// The photo against a storage peer that checks every signature: three private squares.
class CompanionMessagesMotoTest : public CompanionMessagesComposerTest {
protected:
    void SetUp() override {
        std::string problem;
        moto = testsupport::MotoServer::shared(problem);
        // When this fails, googletest skips the test's body, so the tests below can use `moto`
        // without checking it.
        ASSERT_NE(moto, nullptr) << problem;
        const auto& sts = moto->credentials();
        // The expiry is one day ahead in seconds and is handed over in milliseconds as text: a
        // clock at 1000 would give (1000 + 86400) * 1000 = 87400000.
        const auto expiry = static_cast<long long>(foundation::Date::now().timeIntervalSince1970()) + 86400;
        tokens.setCredentials({sts.accessKey, sts.secretKey, sts.securityToken, std::to_string(expiry * 1000)});
        configure(moto->baseURL() + "/", moto->bucket(), moto->region());
    }
    // The same GET is sent with signature headers or with none, so a test can show that an object
    // is there and also that it is closed to others. The signer gets the plain path, while the URL
    // gets the encoded one.
    testsupport::HttpExchange read(const std::string& path, bool signedRead) {
        sigv4::Request request;
        request.host = moto->host();
        request.path = path;
        request.payloadHash = sigv4::hexSHA256("");
        return testsupport::sendHttp(
            "GET", moto->baseURL() + sigv4::encodePath(path),
            signedRead ? sigv4::sign(request, moto->credentials(), moto->region(), foundation::Date::now())
                       : std::vector<std::pair<std::string, std::string>>{});
    }
    // Borrowed from MotoServer::shared(); this class does not free it.
    testsupport::MotoServer* moto = nullptr;
};

TEST_F(CompanionMessagesMotoTest, APhotoWithoutTextIsStoredPrivatelyInThreeSizesAndPosted) {
    signInWithChannel();
    auto& s = open();
    attachPhoto();
    // No tap is needed first, as attaching a photo leaves the focus in the input. Unlike the press
    // on an empty input, this one posts, because a photo alone is enough.
    ASSERT_TRUE(driver.type("\n"));
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 1 && !s.composer().addMessageTask(); }, 60));
    driver.settle();
    ASSERT_EQ(posts().size(), 1u);
    // The fields are copied because posts() returns a temporary list, and the copy is not const
    // because reading a map with [] needs that.
    auto fields = posts()[0];
    EXPECT_EQ(fields["companion_message[content]"], "");
    const std::string name = fields["media_item[name]"];
    ASSERT_EQ(name.size(), 36u);
    const std::string folder = "/" + moto->bucket() + "/attachments/users/" + userID() + "/images/" + name + "/";
    const struct {
        const char* part;
        int side;
    } parts[] = {{"small", 196}, {"medium", 640}, {"large", 1280}};
    for (const auto& c : parts) {
        auto stored = read(folder + c.part, true);
        ASSERT_EQ(stored.status, 200) << c.part << " " << stored.body;
        EXPECT_EQ(stored.headers["content-type"], "image/jpeg") << c.part;
        const auto picture = gfx::Image::fromJPEGData(stored.body);
        ASSERT_TRUE(picture) << c.part;
        EXPECT_EQ(picture->pixelWidth(), c.side) << c.part;
        EXPECT_EQ(picture->pixelHeight(), c.side) << c.part;
        // The one file size in the post is that of the small picture, so only this pass compares
        // it with the bytes stored.
        if (std::string(c.part) == "small") {
            EXPECT_EQ(fields["media_item[file_size]"], std::to_string(stored.body.size()));
        }
        // Private: nobody reads it without signing.
        EXPECT_EQ(read(folder + c.part, false).status, 403) << c.part;
    }
    // Posted: the composer is empty and idle again.
    EXPECT_EQ(s.composer().inputView()->text(), "");
    EXPECT_FALSE(s.composer().picTaken());
    EXPECT_FALSE(s.composer().mediaUploader());
    EXPECT_EQ(s.composer().postingView()->superview(), nullptr);
}

} // namespace
