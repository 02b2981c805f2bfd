// The message bubble: its frame pieces, labels, links, photo and action buttons.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/views/MNFullScreenActionView.h"
#include "community/views/WTConversationView.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"

namespace {

using Piece = WTConversationView::Piece;

// Fills in the two names and leaves the rest at its defaults. A test that needs an email, a
// partner name or a photo address sets it afterwards on the message's userInfo.
MNUserInfo user(const std::string& first, const std::string& last = "") {
    MNUserInfo u;
    u.firstName = first;
    u.lastName = last;
    return u;
}

// The common starting message: written by Ann Lee, no photo, no votes, no included links. The own
// flag decides which buttons an expanded row offers, and tests change single fields on the
// returned copy.
WTChatMessage message(const std::string& text, bool own = false) {
    WTChatMessage m;
    m.userInfo = user("Ann", "Lee");
    m.message = text;
    // Three hours back is -10800 seconds, and the helpful-count test relies on it when it expects
    // the date label to read "3h".
    m.createdDate = foundation::Date::now().addingTimeInterval(-3 * 3600);
    m.isCurrentUser = own;
    return m;
}

// A named set of shown buttons, "Edit@85.75" and so on.
std::vector<std::string> shownButtons(WTConversationView& v) {
    std::vector<std::string> out;
    // The order of this list is the order the expected strings must have, whatever the buttons'
    // places on screen. A button missing here would go unnoticed by the tests that compare the
    // whole result.
    for (ui::Button* b : {&v.helpfulButton(), &v.voteDownButton(), &v.moreButton(), &v.editButton(), &v.deleteButton()}) {
        if (b->isHidden()) continue;
        std::ostringstream s;
        // Default stream formatting drops trailing zeros, so an x of 85.75 prints in full while a
        // y of 52 prints as "52". The expected strings depend on that.
        s << b->currentTitle() << "@" << b->frame().x << "," << b->frame().y << "," << b->frame().width << "x"
          << b->frame().height;
        out.push_back(s.str());
    }
    return out;
}

// What reached the delegates, in order: "helpful [0,3]", "link http://a", ...
struct Taps : WTConversationViewDelegate, MNFullScreenActionViewDelegate {
    // Both delegate interfaces write into this one list, so a comparison checks the order of the
    // calls and that nothing extra arrived, as well as their arguments.
    std::vector<std::string> seen;
    void conversationViewDidTapLinkWithURL(WTConversationView&, const std::string& url) override {
        seen.push_back("link " + url);
    }
    void conversationViewDidVoteHelpfulPost(WTConversationView&, const ui::IndexPath& p) override {
        seen.push_back("helpful " + p.describe());
    }
    void conversationViewDidVoteDownPost(WTConversationView&, const ui::IndexPath& p) override {
        seen.push_back("down " + p.describe());
    }
    void conversationViewDidTapMorePost(WTConversationView&, const ui::IndexPath& p) override {
        seen.push_back("more " + p.describe());
    }
    void conversationViewDidReportAbuse(WTConversationView&, const ui::IndexPath& p) override {
        seen.push_back("report " + p.describe());
    }
    void conversationViewDidEditPost(WTConversationView&, const ui::IndexPath& p) override {
        seen.push_back("edit " + p.describe());
    }
    void conversationViewDidDeletePost(WTConversationView&, const ui::IndexPath& p) override {
        seen.push_back("delete " + p.describe());
    }
    // The three photo entries are worded apart from the bubble's entries. A choice reported
    // directly by the photo view could therefore not pass for one that the bubble handed on with
    // its index path.
    void fullscreenActionViewDidSelectHelpful(MNFullScreenActionView&) override { seen.push_back("photo helpful"); }
    void fullscreenActionViewDidSelectVoteDown(MNFullScreenActionView&) override { seen.push_back("photo down"); }
    void fullscreenActionViewDidSelectReport(MNFullScreenActionView&) override { seen.push_back("photo report"); }
};

class ConversationViewTest : public testsupport::UITest {
protected:
    // Three different pictures under three paths let a test tell from the address alone whether a
    // photo, a member's avatar or a partner's avatar was asked for.
    ConversationViewTest() {
        server.serve("/photo.png", readResource("images/profile_icon_3@2x.png"), 200, "image/png");
        server.serve("/avatar.png", readResource("images/profile_icon_1@2x.png"), 200, "image/png");
        server.serve("/partner.png", readResource("images/profile_icon_5@2x.png"), 200, "image/png");
    }
    // The destructor body runs before the members are destroyed, so the shared web service is
    // stopped while the local server it loads from still exists.
    ~ConversationViewTest() override { MNWebService::sharedService().stop(); }

    static std::string readResource(const std::string& name) {
        // Binary mode keeps the image bytes unchanged on platforms that translate line ends. A
        // file that cannot be opened yields an empty string instead of an error here, so a missing
        // resource shows up later, as a picture that does not load.
        std::ifstream in(foundation::Folders::resources() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Cuts the path's leading slash because the base address is expected to end in one. The path
    // must not be empty, since substr(1) would then throw.
    std::string url(const std::string& path) const { return server.baseURL() + path.substr(1); }

    // A screen inside a navigation controller, the bubbles stacked on it as rows.
    std::shared_ptr<ui::ViewController> screenWith(const std::vector<std::shared_ptr<WTConversationView>>& bubbles) {
        auto screen = std::make_shared<ui::ViewController>();
        // The controller is kept in the fixture because the bubbles below receive a plain pointer
        // to it. Calling this helper again replaces both the controller and the window, which is
        // how the looping photo test gets a new screen for each case.
        nav = std::make_shared<ui::NavigationController>(screen);
        nav->navigationBar().setTranslucent(false);
        screen->setTitle("Messages");
        window = show(nav);
        double y = 0;
        for (const auto& b : bubbles) {
            // The bubble needs this controller to open its photo: the full-screen view is later
            // found directly under the controller's view.
            b->setNavigationController(nav.get());
            // Only y changes, so every bubble keeps the x, width and height the test gave it. Two
            // bubbles of height 88 land at y 0 and 88. Heights must therefore be final before this
            // call, or rows would overlap.
            ui::Rect f = b->frame();
            f.y = y;
            b->setFrame(f);
            y += f.height;
            screen->view()->addSubview(b);
        }
        driver.settle();
        return screen;
    }
    // An unset and an empty variable both give an empty path, which tells keep() that no pictures
    // are wanted.
    static std::string shot(const std::string& name) {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return keep && *keep ? (std::filesystem::path(keep) / name).string() : std::string();
    }
    // Without a folder this does nothing and checks nothing, so ordinary runs write no files. With
    // one, a snapshot that cannot be written fails the test without ending it.
    void keep(const std::string& name) {
        if (const std::string path = shot(name); !path.empty()) {
            EXPECT_TRUE(testsupport::ok(driver.snapshot(path)));
        }
    }

    // Declared before the controller and the window, and so destroyed after them: views that may
    // still be loading pictures go before the server does.
    testsupport::LocalHttpServer server;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ConversationViewTest, PiecesFollowTheirResizingAndTheMiddleKeepsItsWidth) {
    auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
    // At the starting width of 320 the top pieces meet exactly: the middle spans 82 to 289, where
    // the right one begins and runs on to 312.
    EXPECT_EQ(v->bubblePiece(Piece::TopMiddle).frame(), (ui::Rect{82, 1, 207, 19}));
    EXPECT_EQ(v->bubblePiece(Piece::TopRight).frame(), (ui::Rect{289, 1, 23, 19}));
    // The label's right edge is at 221 + 79 = 300. The helpful-count test finds the same edge once
    // a real date has been set.
    EXPECT_EQ(v->dateLabel().frame(), (ui::Rect{221, 9, 79, 17}));
    // The cast relies on the Piece values running from 0 to kPieceCount - 1 without gaps.
    for (int i = 0; i < WTConversationView::kPieceCount; ++i)
        EXPECT_TRUE(v->bubblePiece(static_cast<Piece>(i)).isHidden()) << "piece " << i << " before a message";

    // The frame grows by 55 in width and 28 in height. The right pieces move by the full 55, from
    // 289 to 344, while the middle ones stay at x 82 with width 207.
    v->setFrame({0, 0, 375, 88});
    EXPECT_EQ(v->bubblePiece(Piece::TopMiddle).frame(), (ui::Rect{82, 1, 207, 19}));
    EXPECT_EQ(v->bubblePiece(Piece::BottomMiddle).frame(), (ui::Rect{82, 67, 207, 19}));
    EXPECT_EQ(v->bubblePiece(Piece::TopRight).frame(), (ui::Rect{344, 1, 23, 19}));
    // The extra height goes to the middle row: it starts at 20, under the 19-high top row, and is
    // 47 high, so it ends at 67, where the bottom row begins.
    EXPECT_EQ(v->bubblePiece(Piece::Middle).frame(), (ui::Rect{82, 20, 207, 47}));
    EXPECT_EQ(v->bubblePiece(Piece::BottomRight).frame(), (ui::Rect{344, 67, 23, 19}));
}

TEST_F(ConversationViewTest, ExpandedRowsShowTheButtonsOfTheirAuthor) {
    // The disabled flag matters for other users' rows only: an own row keeps Edit and Delete with
    // it, another user's row loses all three buttons. Those three stand 15 apart: 79 + 73 + 15 =
    // 167, and 167 + 73 + 15 = 255.
    struct Case {
        const char* what;
        bool own;
        bool disabled;
        bool expanded;
        std::vector<std::string> shown;
    } cases[] = {
        {"collapsed", false, false, false, {}},
        {"own", true, false, true, {"Edit@85.75,52,73x22", "Delete@212.25,52,73x22"}},
        {"own, other users' buttons off", true, true, true, {"Edit@85.75,52,73x22", "Delete@212.25,52,73x22"}},
        {"another user's", false, false, true, {"Helpful@79,52,73x22", "Vote Down@167,52,73x22", "...@255,52,38x22"}},
        {"another user's, buttons off", false, true, true, {}},
    };
    for (const Case& c : cases) {
        auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
        v->setDisabledNonCurrentUserButtons(c.disabled);
        // The row is made taller before it is expanded. The button positions expected above, all
        // at y 52, hold for this height of 88.
        v->setFrame({0, 0, 320, 88});
        v->setChatMessage(message("Hi", c.own));
        // Expanding first gives the collapsed case something to undo: it shows that collapsing
        // hides the buttons again, not merely that they start out hidden.
        v->setIsExpanded(true);
        v->setIsExpanded(c.expanded);
        EXPECT_EQ(shownButtons(*v), c.shown) << c.what;
    }
}

TEST_F(ConversationViewTest, HelpfulCountPlacesTheThumbAndShortensTheName) {
    // A count of "0" must look the same as no count at all: no thumb, no number, and the full room
    // for the name.
    struct Case {
        const char* what;
        std::optional<std::string> count;
        bool shown;
    } cases[] = {{"12", "12", true}, {"0", "0", false}, {"none", std::nullopt, false}};
    for (const Case& c : cases) {
        auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
        auto m = message("Hi");
        m.helpfulVotesCount = c.count;
        v->setChatMessage(m);
        // The frames read below depend on the texts just set, so layout has to run first.
        v->layoutIfNeeded();
        EXPECT_EQ(v->dateLabel().text(), "3h") << c.what;
        const ui::Rect date = v->dateLabel().frame();
        // The date label keeps its right edge at 300 while its x is left open. The other positions
        // are therefore checked relative to date.x and not as fixed numbers.
        EXPECT_EQ(date.x + date.width, 300) << c.what;
        EXPECT_EQ(v->helpfulPointsImageView().isHidden(), !c.shown) << c.what;
        EXPECT_EQ(v->helpfulPointsLabel().isHidden(), !c.shown) << c.what;
        const ui::Rect sender = v->senderLabel().frame();
        EXPECT_EQ(v->senderLabel().text(), "Ann Lee") << c.what;
        if (c.shown) {
            // The header is laid out from right to left. If the date began at 280, the thumb would
            // span 265 to 275, the count would end at 263 and the name at 253. Without a count the
            // name could run on to 270.
            const ui::Rect thumb = v->helpfulPointsImageView().frame(), count = v->helpfulPointsLabel().frame();
            EXPECT_EQ(v->helpfulPointsLabel().text(), "12");
            EXPECT_EQ(thumb, (ui::Rect{date.x - 15, 13, 10, 10}));
            EXPECT_EQ(count.x + count.width, thumb.x - 2);
            EXPECT_EQ(count.y, 10);
            EXPECT_EQ(sender.x + sender.width, count.x - 10);
        } else {
            EXPECT_EQ(sender.x + sender.width, date.x - 10) << c.what;
        }
    }
}

TEST_F(ConversationViewTest, TextLinksFontsAndTheEmptyMessage) {
    // Each case gives the text as displayed after placeholders are replaced, and link positions
    // count in that displayed text, not in the original message.
    struct Case {
        const char* what;
        WTChatMessage message;
        int displayType;
        std::string text;
        std::vector<std::pair<std::size_t, std::string>> links; // where each link starts, its address
        bool frameShown;
    };
    // The bracketed address is swapped for its link text, giving "see L and L". The link starts at
    // 4, just after "see ", and the second L stays plain although it reads the same.
    auto linked = message("see [http://a] and L");
    linked.includedLinks = std::map<std::string, std::string>{{"http://a", "L"}};
    // The map's address is not the one in the brackets and its text X occurs nowhere, so the
    // message is shown unchanged, brackets included, and gets no link.
    auto missing = message("see [http://b] and L");
    missing.includedLinks = std::map<std::string, std::string>{{"http://a", "X"}};
    auto plain = message("at http://c.org now");
    const Case cases[] = {
        {"placeholder replaced, only the first L linked", linked, 0, "see L and L", {{4, "http://a"}}, true},
        {"a link text that does not occur adds nothing", missing, 0, "see [http://b] and L", {}, true},
        {"addresses in the text are links", plain, 0, "at http://c.org now", {{3, "http://c.org"}}, true},
        {"empty message: no frame, the labels stay", WTChatMessage{}, 0, "", {}, false},
    };
    for (const Case& c : cases) {
        auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
        v->setDisplayType(c.displayType);
        v->setChatMessage(c.message);
        v->layoutIfNeeded();
        EXPECT_EQ(v->messageLabel().text(), c.text) << c.what;
        // Reduces every link to its start and address. The length of a link is not compared, so a
        // change there would not be noticed here.
        std::vector<std::pair<std::size_t, std::string>> links;
        for (const auto& link : v->messageLabel().allLinks()) links.emplace_back(link.range.location, link.url);
        EXPECT_EQ(links, c.links) << c.what;
        // All the frame pieces are shown or hidden together, and it is the empty message that
        // hides them.
        for (int i = 0; i < WTConversationView::kPieceCount; ++i)
            EXPECT_EQ(v->bubblePiece(static_cast<Piece>(i)).isHidden(), !c.frameShown) << c.what << " piece " << i;
        // The casts give the list one element type, since the labels are not all of the same
        // class.
        for (ui::View* label : {static_cast<ui::View*>(&v->senderLabel()), static_cast<ui::View*>(&v->dateLabel()),
                                static_cast<ui::View*>(&v->messageLabel())})
            EXPECT_FALSE(label->isHidden()) << c.what;
        // The text starts at 30 in every case, even when there is nothing to show.
        EXPECT_EQ(v->messageLabel().frame().y, 30) << c.what;
    }
}

TEST_F(ConversationViewTest, DisplayTypeChoosesTheTextsLookAndTheHeightFollowsTheText) {
    auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
    v->setChatMessage(message("A message long enough to need a second line in a bubble of this width, and a third."));
    v->layoutIfNeeded();
    EXPECT_EQ(v->messageLabel().font().pointSize(), 15);
    EXPECT_EQ(v->messageLabel().textColor(), ui::Color::black());
    // Remembered so that the same text can be measured again in the smaller font. Comparing the
    // two heights avoids tying the test to exact font metrics.
    const double tall = v->messageLabel().frame().height;
    EXPECT_GT(tall, 40) << "several lines";

    // Set after the message on purpose: a change of display type has to restyle and remeasure a
    // text that is already there.
    v->setDisplayType(1);
    v->layoutIfNeeded();
    EXPECT_EQ(v->messageLabel().font().pointSize(), 13);
    EXPECT_EQ(v->messageLabel().textColor(), ui::Color::gray());
    EXPECT_LT(v->messageLabel().frame().height, tall);

    // The step starts from type 1, not from type 0. That way a size of 13 proves that an unknown
    // type leaves the current look alone, where a reset to the default would give 15.
    v->setDisplayType(7);
    v->layoutIfNeeded();
    EXPECT_EQ(v->messageLabel().font().pointSize(), 13) << "other types keep the look";
}

TEST_F(ConversationViewTest, AuthorNameAndAvatarOfPartnerAndOtherMessages) {
    struct Case {
        const char* what;
        bool partner;
        std::string name;
        std::string avatar;
    } cases[] = {
        {"community message", false, "Ann Lee", "/avatar.png"},
        {"partner message", true, "Sam", "/partner.png"},
    };
    // Both names and both photo addresses are filled in each time, so the partner flag alone
    // decides which pair is used.
    for (const Case& c : cases) {
        auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
        v->setForCompanionMessage(c.partner);
        auto m = message("Hi");
        m.userInfo->email = "sam@example.com";
        m.userInfo->companionName = "Sam";
        m.userInfo->photoURLString = url("/avatar.png");
        m.userInfo->companionPhotoURLString = url("/partner.png");
        v->setChatMessage(m);
        v->layoutIfNeeded();
        EXPECT_EQ(v->senderLabel().text(), c.name) << c.what;
        // The address is checked in two places, on the bubble and on the button that loads it, so
        // that the two cannot drift apart.
        EXPECT_EQ(v->thumbnailPicURL(), url(c.avatar)) << c.what;
        EXPECT_EQ(v->profileButton().url(), url(c.avatar)) << c.what;
        EXPECT_EQ(v->profileButton().cornerRadius(), 6);
        EXPECT_TRUE(v->profileButton().clipsToBounds());
    }
    // Without a partner name the address stands in.
    auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
    // The message does have the name Ann Lee, but a partner bubble passes over it and shows the
    // email when companionName is not set.
    v->setForCompanionMessage(true);
    auto m = message("Hi");
    m.userInfo->email = "sam@example.com";
    v->setChatMessage(m);
    v->layoutIfNeeded();
    EXPECT_EQ(v->senderLabel().text(), "sam@example.com");

    // Switched off and on again on the same bubble, so the setting must be reversible and not just
    // a one-time choice.
    v->setDisabledProfileButton(true);
    EXPECT_FALSE(v->profileButton().isUserInteractionEnabled());
    v->setDisabledProfileButton(false);
    EXPECT_TRUE(v->profileButton().isUserInteractionEnabled());
}

TEST_F(ConversationViewTest, ButtonsAndLinksReachTheDelegateWithTheIndexPath) {
    Taps taps;
    auto own = std::make_shared<WTConversationView>(ui::Rect{0, 0, 375, 88});
    auto other = std::make_shared<WTConversationView>(ui::Rect{0, 0, 375, 88});
    auto linked = message("read http://a.org today", true);
    own->setChatMessage(linked);
    other->setChatMessage(message("Hi"));
    // Different index paths for the two rows make the recorded entries show which bubble a tap
    // came from.
    own->setIndexPath({0, 1});
    other->setIndexPath({0, 2});
    for (auto& b : {own, other}) {
        b->setDelegate(&taps);
        b->setIsExpanded(true);
    }
    screenWith({own, other});
    // A tap finds its button by title. That is unambiguous here because the own row shows just
    // Edit and Delete, and the other row has the remaining three.
    for (const char* title : {"Edit", "Delete", "Helpful", "Vote Down", "..."}) ASSERT_TRUE(driver.tap(title)) << title;
    // The link has no title to search for, so it is tapped by position: 60 to the right and 8 down
    // from the label's corner, which lies past "read " and on the address in the first line.
    ASSERT_TRUE(driver.tapAt(own->messageLabel().frameInWindow().origin() + ui::Point{60, 8}));
    EXPECT_EQ(taps.seen, (std::vector<std::string>{"edit [0,1]", "delete [0,1]", "helpful [0,2]", "down [0,2]",
                                                   "more [0,2]", "link http://a.org"}));

    // A bubble without a delegate, or whose delegate is gone, stays quiet.
    own->setDelegate(nullptr);
    // The tap itself still has to find the button. What must not happen is a seventh entry in the
    // list.
    ASSERT_TRUE(driver.tap("Edit"));
    EXPECT_EQ(taps.seen.size(), 6u);
}

TEST_F(ConversationViewTest, PhotoOpensFullScreenWithTheBarOnlyForOtherUsers) {
    struct Case {
        const char* what;
        bool own;
        bool disabled;
        bool bar;
    } cases[] = {
        {"another user's photo", false, false, true},
        {"own photo", true, false, false},
        {"other users' buttons off", false, true, false},
    };
    // The bar needs both conditions at once: the photo is another user's, and the buttons for
    // other users are not switched off.
    for (const Case& c : cases) {
        Taps taps;
        // The frame is 420 high to hold the text and, below it, the 285-high picture.
        auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 375, 420});
        auto m = message("Look", c.own);
        m.imageURL = url("/photo.png");
        v->setDisabledNonCurrentUserButtons(c.disabled);
        v->setChatMessage(m);
        v->setIndexPath({1, 4});
        v->setDelegate(&taps);
        screenWith({v});
        ASSERT_FALSE(v->picImageView().isHidden()) << c.what;
        const ui::Rect text = v->messageLabel().frame();
        // The picture is a square 5 below the text, so its y is derived from the measured label.
        // It spans 72 to 357 across the 375-wide bubble.
        EXPECT_EQ(v->picImageView().frame(), (ui::Rect{72, text.y + text.height + 5, 285, 285})) << c.what;
        EXPECT_TRUE(waitFor([&] { return v->picImageView().isLoaded(); })) << c.what;

        ASSERT_TRUE(driver.tap(v->picImageView())) << c.what;
        auto photo = driver.first<MNFullScreenActionView>();
        ASSERT_TRUE(photo) << c.what;
        // The photo is placed in the navigation controller's own view and not in the screen's, so
        // it can cover the navigation bar as well.
        EXPECT_EQ(photo->superview(), nav->view().get()) << c.what;
        EXPECT_EQ(photo->imageURL(), url("/photo.png")) << c.what;
        EXPECT_EQ(photo->alpha(), 1) << c.what;
        EXPECT_EQ(photo->actionsView()->isHidden(), !c.bar) << c.what;
        EXPECT_TRUE(waitFor([&] { return photo->fullscreenImageView()->isLoaded(); })) << c.what;
        if (c.bar) {
            for (const char* title : {"Helpful", "Vote Down", "Report"}) ASSERT_TRUE(driver.tap(title)) << title;
            // Choices made on the photo come back through the bubble's delegate with the bubble's
            // index path. The first two give the same entries as the bubble's own buttons would.
            EXPECT_EQ(taps.seen, (std::vector<std::string>{"helpful [1,4]", "down [1,4]", "report [1,4]"}));
            EXPECT_EQ(photo->superview(), nav->view().get()) << "the choices leave the photo up";
        }
        ASSERT_TRUE(driver.tap(*photo));
        // Leaving the hierarchy also matters for the next case, whose search for the first
        // full-screen view must not find this one.
        EXPECT_EQ(photo->superview(), nullptr) << c.what;
    }
}

// Own and other users' bubbles, one expanded, and a photo full screen with its bar, as pictures
// (MENOLIA_SHOTS names a folder to keep them in).
TEST_F(ConversationViewTest, ConversationAndFullScreenPhotoSnapshots) {
    auto other = message("Has anyone tried tracking with [http://example.org/guide]? It helped me a lot.");
    other.includedLinks = std::map<std::string, std::string>{{"http://example.org/guide", "the guide"}};
    other.helpfulVotesCount = "12";
    other.userInfo->photoURLString = url("/avatar.png");
    auto own = message("Thanks, I will try it this week.", true);
    own.userInfo = user("Me");
    own.createdDate = foundation::Date::now().addingTimeInterval(-600);
    auto photo = message("Day 14 today:");
    photo.userInfo = user("Bea");
    photo.imageURL = url("/photo.png");
    photo.createdDate = foundation::Date::now().addingTimeInterval(-2 * 86400);

    auto a = std::make_shared<WTConversationView>(ui::Rect{0, 0, 375, 84});
    auto b = std::make_shared<WTConversationView>(ui::Rect{0, 0, 375, 60});
    auto c = std::make_shared<WTConversationView>(ui::Rect{0, 0, 375, 360});
    a->setChatMessage(other);
    b->setChatMessage(own);
    c->setChatMessage(photo);
    // The extra height for the button row is added before the rows are stacked. Otherwise the
    // photo bubble would be placed over the buttons.
    b->setFrame({0, 0, 375, 60 + WTConversationView::kExpandedExtraHeight});
    b->setIsExpanded(true);
    screenWith({a, b, c});
    // Both pictures arrive over HTTP at their own pace, so a snapshot taken without this wait
    // could show empty places.
    ASSERT_TRUE(waitFor([&] { return c->picImageView().isLoaded() && a->profileButton().isLoaded(); }));
    driver.settle();
    EXPECT_FALSE(b->editButton().isHidden());
    // The link text is looked up in the dump of the screen, which shows that the placeholder was
    // replaced in what is displayed. The dump is printed on failure.
    EXPECT_NE(driver.dump().find("the guide"), std::string::npos) << driver.dump();
    keep("bubbles.png");

    ASSERT_TRUE(driver.tap(c->picImageView()));
    auto full = driver.first<MNFullScreenActionView>();
    ASSERT_TRUE(full);
    ASSERT_TRUE(waitFor([&] { return full->fullscreenImageView()->isLoaded(); }));
    driver.settle();
    keep("fullscreen-photo.png");
}

TEST_F(ConversationViewTest, FullScreenPhotoLayoutOnAPhoneScreen) {
    auto host = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    // The bar is 22 high and sits above the bottom inset: 667 - 22 = 645 without one, 667 - 34 -
    // 22 = 611 with an inset of 34.
    struct Case {
        double inset;
        double barY;
    } cases[] = {{0, 645}, {34, 611}};
    for (const Case& c : cases) {
        auto v = std::make_shared<MNFullScreenActionView>(host->bounds());
        v->setShowActionItems(true);
        EXPECT_EQ(v->alpha(), 0);
        // The picture is a square as wide as the screen. Exact centring would put it at (667 -
        // 375) / 2 = 146, and it is expected 10 lower, at 156.
        EXPECT_EQ(v->fullscreenImageView()->frame(), (ui::Rect{0, 156, 375, 375}));
        v->showInView(*host, c.inset);
        EXPECT_EQ(v->actionsView()->frame(), (ui::Rect{0, c.barY, 375, 22})) << c.inset;
        std::vector<std::pair<std::string, double>> buttons;
        for (const auto& b : v->actionsView()->subviews())
            buttons.emplace_back(b->text(), b->frame().x);
        // With buttons 73 wide, the outer two keep 10 from the edges, since 375 - 73 - 10 = 292,
        // and the middle one is centred at (375 - 73) / 2 = 151.
        EXPECT_EQ(buttons, (std::vector<std::pair<std::string, double>>{{"Helpful", 10}, {"Vote Down", 151}, {"Report", 292}}));
        // Stays false both when no subview has this text and when one has it at another place, so
        // a single check covers both.
        bool hint = false;
        for (const auto& sub : v->subviews())
            if (sub->text() == "tap screen to exit") hint = sub->frame() == ui::Rect{0, 40, 375, 12};
        EXPECT_TRUE(hint);
        // The host is shared by all the cases, so each photo is taken out before the next is
        // shown.
        v->removeFromSuperview();
    }
    // A middle that falls on a half rounds to the even neighbour: 124.5 gives 124.
    auto narrow = std::make_shared<MNFullScreenActionView>(ui::Rect{0, 0, 322, 480});
    // The half comes from (322 - 73) / 2. Rounding halves upwards would give 125 and fail here.
    // Index 1 is the middle button.
    EXPECT_EQ(narrow->actionsView()->subviews()[1]->frame().x, 124);
}

TEST_F(ConversationViewTest, FullScreenFadesInAndOutOnTheClock) {
    // Keeps the driver from running animations to their end after each step, so that the fade
    // moves on only as far as the loop is advanced below.
    driver.setSettles(false);
    auto root = std::make_shared<ui::ViewController>();
    window = show(root);
    auto& loop = foundation::RunLoop::main();
    auto v = std::make_shared<MNFullScreenActionView>(root->view()->bounds());
    v->showInView(*root->view(), 0);
    EXPECT_EQ(v->superview(), root->view().get());
    loop.advance(0.25);
    EXPECT_EQ(v->alpha(), 1);

    // A tap that has only begun closes nothing.
    ui::TapGestureRecognizer began;
    v->fullscreenImageTapped(began);
    // Longer than the closing fade checked below, so a close started by mistake would have removed
    // the view by now.
    loop.advance(0.3);
    EXPECT_EQ(v->superview(), root->view().get());

    ASSERT_TRUE(driver.tapAt({100, 300}));
    // Alpha reads 0 as soon as the fade starts, so it cannot tell whether the fade is over. Being
    // removed from the superview is the sign of that.
    EXPECT_EQ(v->alpha(), 0);
    loop.advance(0.2);
    EXPECT_EQ(v->superview(), root->view().get()) << "still fading";
    // This brings the time since the tap to 0.26 seconds. Together with the check at 0.2 it pins
    // the removal to the span between the two.
    loop.advance(0.06);
    EXPECT_EQ(v->superview(), nullptr);
}

} // namespace
