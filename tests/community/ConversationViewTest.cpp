// The message bubble: its frame pieces, labels, links, photo and action buttons.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/views/WTConversationView.h"
#include "tests/support/UITest.h"

namespace {

using Piece = WTConversationView::Piece;

MNUserInfo user(const std::string& first, const std::string& last = "") {
    MNUserInfo u;
    u.firstName = first;
    u.lastName = last;
    return u;
}

WTChatMessage message(const std::string& text, bool own = false) {
    WTChatMessage m;
    m.userInfo = user("Ann", "Lee");
    m.message = text;
    m.createdDate = foundation::Date::now().addingTimeInterval(-3 * 3600);
    m.isCurrentUser = own;
    return m;
}

// A named set of shown buttons, "Edit@85.75" and so on.
std::vector<std::string> shownButtons(WTConversationView& v) {
    std::vector<std::string> out;
    for (ui::Button* b : {&v.helpfulButton(), &v.voteDownButton(), &v.moreButton(), &v.editButton(), &v.deleteButton()}) {
        if (b->isHidden()) continue;
        std::ostringstream s;
        s << b->currentTitle() << "@" << b->frame().x << "," << b->frame().y << "," << b->frame().width << "x"
          << b->frame().height;
        out.push_back(s.str());
    }
    return out;
}

class ConversationViewTest : public testsupport::UITest {};

TEST_F(ConversationViewTest, PiecesFollowTheirResizingAndTheMiddleKeepsItsWidth) {
    auto v = std::make_shared<WTConversationView>(ui::Rect{0, 0, 320, 60});
    EXPECT_EQ(v->bubblePiece(Piece::TopMiddle).frame(), (ui::Rect{82, 1, 207, 19}));
    EXPECT_EQ(v->bubblePiece(Piece::TopRight).frame(), (ui::Rect{289, 1, 23, 19}));
    EXPECT_EQ(v->dateLabel().frame(), (ui::Rect{221, 9, 79, 17}));
    for (int i = 0; i < WTConversationView::kPieceCount; ++i)
        EXPECT_TRUE(v->bubblePiece(static_cast<Piece>(i)).isHidden()) << "piece " << i << " before a message";

    v->setFrame({0, 0, 375, 88});
    EXPECT_EQ(v->bubblePiece(Piece::TopMiddle).frame(), (ui::Rect{82, 1, 207, 19}));
    EXPECT_EQ(v->bubblePiece(Piece::BottomMiddle).frame(), (ui::Rect{82, 67, 207, 19}));
    EXPECT_EQ(v->bubblePiece(Piece::TopRight).frame(), (ui::Rect{344, 1, 23, 19}));
    EXPECT_EQ(v->bubblePiece(Piece::Middle).frame(), (ui::Rect{82, 20, 207, 47}));
    EXPECT_EQ(v->bubblePiece(Piece::BottomRight).frame(), (ui::Rect{344, 67, 23, 19}));
}

TEST_F(ConversationViewTest, ExpandedRowsShowTheButtonsOfTheirAuthor) {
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
        v->setFrame({0, 0, 320, 88});
        v->setChatMessage(message("Hi", c.own));
        v->setIsExpanded(true);
        v->setIsExpanded(c.expanded);
        EXPECT_EQ(shownButtons(*v), c.shown) << c.what;
    }
}

TEST_F(ConversationViewTest, HelpfulCountPlacesTheThumbAndShortensTheName) {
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
        v->layoutIfNeeded();
        EXPECT_EQ(v->dateLabel().text(), "3h") << c.what;
        const ui::Rect date = v->dateLabel().frame();
        EXPECT_EQ(date.x + date.width, 300) << c.what;
        EXPECT_EQ(v->helpfulPointsImageView().isHidden(), !c.shown) << c.what;
        EXPECT_EQ(v->helpfulPointsLabel().isHidden(), !c.shown) << c.what;
        const ui::Rect sender = v->senderLabel().frame();
        EXPECT_EQ(v->senderLabel().text(), "Ann Lee") << c.what;
        if (c.shown) {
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

} // namespace
