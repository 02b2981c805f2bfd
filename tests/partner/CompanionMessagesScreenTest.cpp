// The partner messages screen against the maker API stand-in: what it shows, how it pages,
// what arrives on the channel and by push, taps, deletes and the account's states.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/UIFunctions.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "community/MNEditorViewController.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNOnlineProfileViewController.h"
#include "partner/MNStatusFullView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "views/MNLoadingView.h"
#include "views/MNLoggingInView.h"
#include "views/MNNoInternetView.h"
#include "tests/partner/CompanionMessagesTestSupport.h"
#include "tests/support/MakerApiStandIn.h"

namespace {

using messagestest::json;
using Fault = testsupport::MakerApiStandIn::Fault;

// Runs the conversation screen against a local server and compares its rows, its queries and its
// channel with what the server holds. Some tests fix the reply with page() and message(); others
// fill the server's conversation with write() and let it answer. Opening fetches the newest page
// with both ids 0; channel events and push messages then extend the list at its end, and older
// pages are put before it. Section 1 holds the messages and section 0 the loading row. The fetch
// status is 0 while the newest page loads, 1 once it is there and 2 when it failed.
class CompanionMessagesScreenTest : public messagestest::CompanionMessagesTest {};

// ---- Logic tables ----------------------------------------------------------------------------

TEST_F(CompanionMessagesScreenTest, PartnerLastMessageIDIsTheNewestMessageOfThePartner) {
    signInWithChannel();
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, bool>> messages; // id, own
        const char* expected;
    } cases[] = {
        {"both sides", {{11, false}, {12, true}, {15, false}, {16, true}}, "15"},
        {"the partner last", {{11, true}, {12, false}}, "12"},
        {"own messages only", {{3, true}, {4, true}}, "0"},
        {"nothing", {}, "0"},
    };
    for (const auto& c : cases) {
        std::vector<json> list;
        for (const auto& [id, own] : c.messages) list.push_back(message(id, own));
        // The reply is fixed for this path, so the fetch caused by the push message below gets the
        // same ids as the opening one.
        api.setReply(kMessagesPath, page(list));
        auto& s = open();
        // In the first case 16 is the newest id but an own message, so the answer is 15. With no
        // partner message at all it is "0", and the push message's fetch then has the same query
        // as that for the newest page.
        EXPECT_EQ(s.partnerLastMessageID(), c.expected) << c.what;
        // A push message asks for what came after it.
        const auto before = fetches().size();
        foundation::NotificationCenter::defaultCenter().post(MNCompanionMessageReceivedNotification, nullptr);
        ASSERT_TRUE(waitFor([&] { return fetches().size() > before && !s.fetchMessagesTask(); })) << c.what;
        EXPECT_EQ(fetches().back(), std::string("after_id=") + c.expected + "&before_id=0") << c.what;
        // The screen is closed so that the next case opens a new one and starts without the
        // messages of this one.
        s.done();
        driver.settle();
    }
}

TEST_F(CompanionMessagesScreenTest, RowHeightsFollowTheTextThePhotoAndTheExpansion) {
    signInWithChannel();
    const std::string longText =
        "A longer message that wraps over several lines of the bubble, so that the row grows with it "
        "line by line and keeps the whole text in sight.";
    api.setReply(kMessagesPath, page({message(1, true, ""), message(2, false, "Hi"), message(3, true, longText),
                                      message(4, false, "", std::nullopt, true), message(5, true, longText, 4, true)}));
    auto& s = open();
    ASSERT_EQ(s.rowSizeArray().size(), 5u);
    // The text is measured at the width the bubble leaves for it, 93 points less than the content.
    // The expected heights come from the same measuring function, so they hold for whatever font
    // metrics the platform has.
    const double width = s.contentSubview()->bounds().width - 93;
    auto text = [&](const std::string& t) {
        return TextSizeForLinkLabel(t, ui::Font::systemFont(15), 1000, width).height;
    };
    // The check below expects 290, which fixes the width of the application frame the test runs
    // with: 375 - 90 + 5 = 290.
    const double photo = ApplicationFrameSize().width - 90 + 5;
    struct Case {
        const char* what;
        int row;
        double height;
    } cases[] = {
        {"no text: the least height", 0, 60},
        {"one line", 1, text("Hi") + 50},
        {"wrapped text: measured + 50", 2, text(longText) + 50},
        {"a photo alone", 3, 50 + photo},
        {"text and photo", 4, text(longText) + 50 + photo},
    };
    EXPECT_EQ(photo, 290);
    // Makes sure that the long text really wraps; otherwise the wrapped cases would test no more
    // than the case of one line.
    EXPECT_GT(text(longText), 40);
    // The stored height and the one the table is told are both compared. A photo without text
    // gives 50 + 290 = 340: the least height of 60 for an empty message is not added to it.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(s.rowSizeArray()[c.row], c.height) << c.what;
        EXPECT_DOUBLE_EQ(*s.heightForRow(*s.tbView(), {1, c.row}), c.height) << c.what;
    }
    // Expanded, an own row is 28 points taller; the others stay.
    ASSERT_TRUE(driver.tapRow(1, 2));
    EXPECT_DOUBLE_EQ(*s.heightForRow(*s.tbView(), {1, 2}), text(longText) + 50 + 28);
    EXPECT_DOUBLE_EQ(s.tbView()->rectForRow({1, 2}).height, text(longText) + 50 + 28);
    // Row 4 is an own message with the same long text, so an expansion applied to more than the
    // tapped row would show here.
    EXPECT_DOUBLE_EQ(*s.heightForRow(*s.tbView(), {1, 4}), text(longText) + 50 + photo);
}

TEST_F(CompanionMessagesScreenTest, AConversationOfBothSidesWithAPhotoAndAnExpandedOwnBubble) {
    signInWithChannel();
    // The partner's photo, where the message names it.
    const auto garden = gfx::Image::draw({320, 320}, 1, [](gfx::DrawingContext& ctx) {
        ctx.setFillColor(gfx::Color::rgb(126, 190, 120));
        ctx.fillRect({0, 0, 320, 320});
        ctx.setFillColor(gfx::Color::rgb(240, 200, 80));
        ctx.fillRect({120, 60, 80, 80});
        ctx.setFillColor(gfx::Color::rgb(90, 140, 210));
        ctx.fillRect({0, 240, 320, 80});
    });
    testsupport::LocalHttpServer::Reply jpeg;
    jpeg.body = garden->jpegData(0.9);
    jpeg.contentType = "image/jpeg";
    // The path has to match the picture address that message 3 carries; the check of imageURL
    // below ties the two together.
    api.server().serve("/media/3/medium", jpeg);
    // The fourth argument names the id of the message before, so the four form an unbroken chain
    // from 1 to 4.
    api.setReply(kMessagesPath, page({message(1, false, "Good morning! How are you feeling today?"),
                                      message(2, true, "Much better, thanks. The cramps are gone.", 1),
                                      message(3, false, "Here is the garden, all in bloom.", 2, true),
                                      message(4, true, "Lovely! Let's have lunch there on Sunday.", 3)}));
    auto& s = open();
    ASSERT_EQ(s.messages().size(), 4u);
    EXPECT_EQ(s.chatMessageForRow(2).imageURL, api.baseURL() + "media/3/medium");
    ASSERT_TRUE(driver.tapRow(1, 3));
    ASSERT_TRUE(s.isRowExpanded({1, 3}));
    // Expanding the last row makes it taller, so the list is scrolled again to bring its end into
    // the picture. The pauses after it leave time for the photo to load.
    s.scrollToEndOfMessages();
    settle(0.5);
    driver.settle();
    const std::string dump = driver.dump();
    EXPECT_NE(dump.find("\"Here is the garden, all in bloom.\""), std::string::npos) << dump;
    snapshot("messages-conversation.png");
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(CompanionMessagesScreenTest, TheNewestPageShowsBothSidesUnderTheHeaderAndJoinsTheChannel) {
    signInWithChannel();
    // The messages alternate, starting with the partner: odd ones are the partner's and even ones
    // the user's own, as the checks of rows 0 and 1 confirm.
    writeMany(4, "hello ");
    // The badge and the unread count start at 3 so that the zeros found after loading prove that
    // they were reset, and not that they had never been set.
    ui::Application::shared().setApplicationIconBadgeNumber(3);
    account().setCompanionMessagesUnreadCount(3);
    auto& s = open();
    EXPECT_EQ(fetches(), std::vector<std::string>{"after_id=0&before_id=0"});
    EXPECT_EQ(s.messagesFetchStatus(), 1u);
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"hello 1", "hello 2", "hello 3", "hello 4"}));
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 0), 0);
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 1), 4);
    EXPECT_EQ(s.chatMessageForRow(0).isCurrentUser, false);
    EXPECT_EQ(s.chatMessageForRow(1).isCurrentUser, true);
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("companionMessagesUnreadCount"), 0);
    EXPECT_EQ(s.channel(), ownChannel());
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->subscribed.count(ownChannel()));
    // Loaded: the composer shows on the blue-grey screen; the header names both.
    EXPECT_FALSE(s.composer().inputViewContainer()->isHidden());
    EXPECT_EQ(s.view()->backgroundColor(), ui::Color::rgb(133, 155, 182));
    EXPECT_EQ(s.loadingView()->superview(), nullptr);
    const std::string dump = driver.dump();
    EXPECT_NE(dump.find("\"Messages between: Sher and Vic\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Send a Message\""), std::string::npos) << dump;
    // The last message is in sight.
    const ui::Rect last = s.tbView()->rectForRow({1, 3});
    // Taking the scroll offset from the row's bottom gives its place in the table's window: a
    // bottom at 900 with an offset of 400 is at 500. The half point allows for rounding.
    EXPECT_LE(last.maxY() - s.tbView()->contentOffset().y, s.tbView()->bounds().height + 0.5);

    // "Home" leaves the channel and closes the screen.
    ASSERT_TRUE(driver.tap("Home"));
    EXPECT_FALSE(screenShown());
    EXPECT_FALSE(client->subscribed.count(ownChannel()));
    // The fixture keeps the screen object alive after it has closed, which is why `s` can still be
    // read here.
    EXPECT_FALSE(s.channel());
}

TEST_F(CompanionMessagesScreenTest, AFailedNewestPageTurnsGreyAlertsAndIgnoresTheChannel) {
    signInWithChannel();
    api.setFault(kMessagesPath, Fault::Http500);
    auto& s = open();
    EXPECT_EQ(s.messagesFetchStatus(), 2u);
    // With no page loaded there is no conversation to write into, so the composer stays hidden
    // after a failure just as it does during loading.
    EXPECT_TRUE(s.composer().inputViewContainer()->isHidden());
    EXPECT_EQ(s.view()->backgroundColor(), ui::Color::white(235 / 255.0));
    EXPECT_EQ(s.loadingView()->superview(), nullptr);
    EXPECT_EQ(alertText(), "Error|" + NetworkFailureMessage());
    ui::AlertBox::dismissAllForTests();
    EXPECT_FALSE(s.channel());
    // Neither an event nor a push message does anything now.
    EXPECT_EQ(announce(message(7, false, "late")), 0);
    // The count is taken before the push message and compared after settling. A screen whose first
    // page failed must not use a push message as a reason to fetch.
    const auto asked = fetches().size();
    foundation::NotificationCenter::defaultCenter().post(MNCompanionMessageReceivedNotification, nullptr);
    driver.settle();
    EXPECT_EQ(fetches().size(), asked);
    EXPECT_TRUE(s.messages().empty());
}

TEST_F(CompanionMessagesScreenTest, WhileTheNewestPageLoadsEventsAndPushMessagesAreIgnored) {
    signInWithChannel();
    write(false, "first");
    api.setFault(kMessagesPath, Fault::HeldAfterHandling);
    // open(false) does not wait for the page, which would never come while its reply is held.
    auto& s = open(false);
    ASSERT_TRUE(waitFor([&] { return fetches().size() == 1; }));
    EXPECT_EQ(s.messagesFetchStatus(), 0u);
    EXPECT_NE(s.loadingView()->superview(), nullptr);
    EXPECT_TRUE(s.composer().inputViewContainer()->isHidden());
    // The screen is not subscribed yet; an event handed to it directly is dropped too.
    s.realtimeMessageArrived({{"companion_message", message(50, false, "early")}});
    foundation::NotificationCenter::defaultCenter().post(MNCompanionMessageReceivedNotification, nullptr);
    driver.settle();
    // Still the opening fetch alone. A second fetch here could compete with the newest page, and
    // an event taken now would put a row into a list that has not been filled yet.
    EXPECT_EQ(fetches().size(), 1u);
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return s.messagesFetchStatus() == 1; }));
    // "early" is missing on purpose: an event dropped during loading is not kept for later.
    EXPECT_EQ(shownContents(), std::vector<std::string>{"first"});
}

// ---- Realtime and push -------------------------------------------------------------------------

TEST_F(CompanionMessagesScreenTest, ChannelMessagesAreAddedOnceAndAGapIsFetched) {
    signInWithChannel();
    // Both are written before the screen opens, so they come with the newest page and give the
    // later events a message to follow.
    const json m1 = write(false, "one"), m2 = write(true, "two");
    auto& s = open();
    ASSERT_EQ(shownIDs(), (std::vector<std::string>{idOf(m1), idOf(m2)}));
    // The number of table updates so far. It has to go up with the next event, which shows that
    // the table was told of the new row through an update.
    const auto rowsInserted = s.tbView()->updates().size();

    // The next message: added as one row.
    const json m3 = write(false, "three");
    EXPECT_EQ(announce(m3), 1);
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(s.partnerLastMessageID(), idOf(m3));
    EXPECT_GT(s.tbView()->updates().size(), rowsInserted);
    EXPECT_EQ(s.rowSizeArray().size(), 3u);

    // Already shown: ignored.
    announce(m3);
    // A message is recognised by its id, so a repeated event changes nothing.
    EXPECT_EQ(s.messages().size(), 3u);

    // Its previous message is not shown: not added; what came after the partner's last is fetched.
    const json m4 = write(false, "four"), m5 = write(false, "five");
    // Message four is stored but not announced. Five names it as the one before, and that is how
    // the screen notices the gap.
    const auto asked = fetches().size();
    announce(m5);
    ASSERT_TRUE(waitFor([&] { return fetches().size() == asked + 1 && !s.fetchMessagesTask(); }));
    // The fetch asks for what follows three, because five was not taken into the list and so did
    // not move the partner's last id. The reply brings four and five together and in order.
    EXPECT_EQ(fetches().back(), "after_id=" + idOf(m3) + "&before_id=0");
    driver.settle();
    EXPECT_EQ(shownContents(), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    EXPECT_EQ(s.partnerLastMessageID(), idOf(m5));
    (void)m4;

    // A push message fetches after the partner's last too.
    const json m6 = write(false, "six");
    foundation::NotificationCenter::defaultCenter().post(MNCompanionMessageReceivedNotification, nullptr);
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 6; }));
    EXPECT_EQ(fetches().back(), "after_id=" + idOf(m5) + "&before_id=0");
    EXPECT_EQ(s.rowSizeArray().size(), 6u);

    // Entering the background leaves the channel; the next status change fetches and joins again.
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_FALSE(s.channel());
    // Leaving has to reach the realtime client and not only clear the screen's own field; the
    // announcement that follows therefore finds no listener.
    EXPECT_FALSE(client->subscribed.count(ownChannel()));
    EXPECT_EQ(announce(write(false, "unheard")), 0);
    setStatus(MNAccountStatusActive);
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 7 && !s.fetchMessagesTask(); }));
    EXPECT_EQ(s.channel(), ownChannel());
    // After joining again the screen asks for the newest page, not for what came after the last
    // known id. That brings in the message nobody announced, which makes seven.
    EXPECT_EQ(fetches().back(), "after_id=0&before_id=0");
}

// ---- Taps and deletes --------------------------------------------------------------------------

TEST_F(CompanionMessagesScreenTest, OnlyOwnMessagesExpandAndASecondTapCollapses) {
    signInWithChannel();
    write(false, "partner");
    write(true, "own");
    auto& s = open();
    ASSERT_TRUE(driver.tapRow(1, 0));
    EXPECT_FALSE(s.isRowExpanded({1, 0}));
    ASSERT_TRUE(driver.tapRow(1, 1));
    EXPECT_TRUE(s.isRowExpanded({1, 1}));
    // The row does not stay selected after the tap; expansion is a state of its own, and the
    // second tap acts on the same row again.
    EXPECT_FALSE(s.tbView()->indexPathForSelectedRow());
    ASSERT_TRUE(driver.tapRow(1, 1));
    EXPECT_FALSE(s.isRowExpanded({1, 1}));
    // Rebuilding the list collapses every row.
    ASSERT_TRUE(driver.tapRow(1, 1));
    // The message is passed back unchanged, so the collapse comes from rebuilding the list and not
    // from a difference in the text.
    s.updateCompanionMessage(s.messages()[0]);
    EXPECT_FALSE(s.isRowExpanded({1, 1}));
}

TEST_F(CompanionMessagesScreenTest, DeletingTheLastMessageKeepsTheHeader) {
    signInWithChannel();
    const json only = write(true, "only one");
    auto& s = open();
    ASSERT_EQ(s.messages().size(), 1u);
    // The bubble's callback is called directly with the row's index path. It only opens the sheet;
    // the request goes out once the sheet is confirmed.
    s.conversationViewDidDeletePost(*bubble, {1, 0});
    ASSERT_TRUE(ui::AlertBox::current());
    EXPECT_EQ(ui::AlertBox::current()->tag(), MNCompanionMessagesViewController::kDeleteSheetTag);
    ASSERT_TRUE(driver.pressAlertButton("Delete Item"));
    ASSERT_TRUE(waitFor([&] { return s.messages().empty(); }));
    EXPECT_EQ(api.server().lastRequest("/api/v2/companion_messages/" + idOf(only) + ".json")->method, "DELETE");
    EXPECT_TRUE(api.conversationOf("sharer@example.com").empty());
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 1), 0);
    // The names above the conversation are the table's header view and not a row, so they stay
    // when the section has no rows left.
    EXPECT_EQ(s.tbView()->tableHeaderView().get(), s.headerView());
    EXPECT_NE(driver.dump().find("\"Messages between: Sher and Vic\""), std::string::npos);
    EXPECT_EQ(s.deleteLoadingView()->superview(), nullptr);
}

TEST_F(CompanionMessagesScreenTest, ADeleteThatFailsKeepsTheMessageAndCancelSendsNothing) {
    signInWithChannel();
    const json own = write(true, "keep me");
    auto& s = open();
    // "Cancel": nothing is sent.
    s.conversationViewDidDeletePost(*bubble, {1, 0});
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    // The request log has paths with a leading slash, while setFault() further down takes the same
    // path without it.
    const std::string path = "/api/v2/companion_messages/" + idOf(own) + ".json";
    EXPECT_EQ(api.server().requestCount(path), 0u);
    // A failure: the overlay goes, the alert shows, the message stays.
    api.setFault("api/v2/companion_messages/" + idOf(own) + ".json", Fault::Http500);
    s.conversationViewDidDeletePost(*bubble, {1, 0});
    ASSERT_TRUE(driver.pressAlertButton("Delete Item"));
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), "Error|" + NetworkFailureMessage());
    EXPECT_EQ(s.deleteLoadingView()->superview(), nullptr);
    // The row is removed only on a successful reply, so after the error the list is the same as
    // before.
    EXPECT_EQ(shownContents(), std::vector<std::string>{"keep me"});
}

// The delete sheet stays up while the list changes under it: the message it was opened on is
// the one deleted, and nothing when it is no longer shown.
TEST_F(CompanionMessagesScreenTest, TheDeleteSheetDeletesTheMessageItWasOpenedOn) {
    signInWithChannel();
    // 30 messages: the newest page holds 11 to 30, own messages have even ids.
    writeMany(30);
    auto& s = open();
    ASSERT_EQ(s.messages().size(), 20u);
    ASSERT_TRUE(s.shouldLoadPrevious());
    // A page holds 20 messages, so row 0 is message 11 and row 5 is message 16.
    ASSERT_EQ(s.messages()[5].uniqueID, "16");
    s.conversationViewDidDeletePost(*bubble, {1, 5});
    ASSERT_TRUE(ui::AlertBox::current());
    // An older page is put before the shown ones meanwhile: row 5 now holds message 6.
    s.getOlderMessages();
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 30; }));
    // The ten older messages go in front, which moves message 16 from row 5 to row 15. A sheet
    // that had remembered the row would now delete message 6.
    ASSERT_EQ(s.messages()[5].uniqueID, "6");
    ASSERT_TRUE(driver.pressAlertButton("Delete Item"));
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 29; }));
    EXPECT_EQ(api.server().lastRequest("/api/v2/companion_messages/16.json")->method, "DELETE");
    // The check that message 16 was deleted is not enough; this one makes sure that no request was
    // made for the message now in its old row.
    EXPECT_EQ(api.server().requestCount("/api/v2/companion_messages/6.json"), 0u);
    EXPECT_FALSE(s.messageWithIDExists("16"));
    EXPECT_TRUE(s.messageWithIDExists("6"));

    // The sheet on message 30, which goes before the confirmation: nothing is sent.
    s.conversationViewDidDeletePost(*bubble, {1, 28});
    // Without 16 the list holds 1 to 15 and 17 to 30, which is 29 messages, so row 28 is the last
    // one, message 30.
    ASSERT_EQ(s.deleteMessageID(), "30");
    s.deleteCompanionMessage(s.messages()[28]);
    // Counted after the message has been taken out of the list and before the confirmation, so the
    // comparison covers just what the button causes.
    const auto requests = api.server().requests().size();
    ASSERT_TRUE(driver.pressAlertButton("Delete Item"));
    driver.settle();
    EXPECT_EQ(api.server().requests().size(), requests);
    // The overlay may not have been created at all or may merely not be shown; both are accepted.
    EXPECT_FALSE(s.deleteLoadingView() && s.deleteLoadingView()->superview());
}

TEST_F(CompanionMessagesScreenTest, TheEditorChangesAnOwnMessageWithoutARefetch) {
    signInWithChannel();
    write(false, "partner");
    const json own = write(true, "Lunch at noon?");
    auto& s = open();
    ASSERT_EQ(fetches().size(), 1u);
    // Cancelled: nothing is sent and the screen is not refreshed on its return.
    s.conversationViewDidEditPost(*bubble, {1, 1});
    driver.settle();
    ASSERT_TRUE(dynamic_cast<ui::NavigationController*>(screenNav->presentedViewController()));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(screenNav->presentedViewController());
    // Saved: the row takes the text the service returned.
    s.conversationViewDidEditPost(*bubble, {1, 1});
    driver.settle();
    auto* editor = dynamic_cast<MNEditorViewController*>(
        dynamic_cast<ui::NavigationController*>(screenNav->presentedViewController())->topViewController());
    ASSERT_TRUE(editor);
    // The editor gets the message's id and its type, and these decide what is changed when it
    // saves.
    EXPECT_EQ(editor->itemForEditingDict().itemID, idOf(own));
    EXPECT_EQ(editor->itemForEditingDict().itemType, "companion_message_type");
    editor->editTextView()->setText("Lunch at one?");
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(waitFor([&] { return s.messages()[1].content == "Lunch at one?"; }));
    driver.settle();
    EXPECT_FALSE(screenNav->presentedViewController());
    EXPECT_EQ(api.conversationOf("sharer@example.com")[1]["content"], "Lunch at one?");
    // Two returns from the editor, one cancelled and one saved, leave the count at the opening
    // fetch. The row was updated from the reply to the save.
    EXPECT_EQ(fetches().size(), 1u);
    // One height for each message: the changed text replaced its row's height and did not add
    // another.
    EXPECT_EQ(s.rowSizeArray().size(), 2u);
}

// ---- Paging back -------------------------------------------------------------------------------

TEST_F(CompanionMessagesScreenTest, AnOlderPageKeepsTheRowThatWasAtTheTopInPlace) {
    signInWithChannel();
    writeMany(45);
    auto& s = open();
    ASSERT_EQ(s.messages().size(), 20u);
    ASSERT_TRUE(s.shouldLoadPrevious());
    EXPECT_EQ(fetches().back(), "after_id=0&before_id=0");
    // The user scrolls to the top: the loading row shows and asks for the page before 26.
    api.setFault(kMessagesPath, Fault::HeldAfterHandling);
    // At offset 0 the loading row of section 0 comes into sight. The forced layout makes the table
    // ask for that row at once, and showing it starts the fetch; with 45 messages and 20 shown,
    // the oldest one shown is 26.
    s.tbView()->setContentOffset({0, 0});
    s.tbView()->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return fetches().size() == 2; }));
    EXPECT_EQ(fetches().back(), "after_id=0&before_id=26");
    EXPECT_TRUE(s.isFetchingPreviousMessages());
    // Meanwhile row 3 is brought near the top and read there.
    const double rowTop = s.tbView()->rectForRow({1, 3}).y;
    // The offset lies 12 points inside row 3, so the row is cut by the top edge but is still the
    // first one visible. This is the hard case, as the rest of the row's offset has to survive the
    // insertion.
    s.tbView()->setContentOffset({0, rowTop + 12});
    s.tbView()->layoutIfNeeded();
    const auto visible = s.tbView()->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    // The smallest index path is taken so that the test does not depend on the order in which the
    // table lists its visible rows.
    const auto top = *std::min_element(visible.begin(), visible.end());
    ASSERT_EQ(top, (ui::IndexPath{1, 3}));
    const double before = screenY(3);
    // The id is copied, because the list is about to change and the message will then be found at
    // another index.
    const std::string reading = *s.messages()[3].uniqueID;

    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 40; }));
    driver.settle();
    EXPECT_FALSE(s.isFetchingPreviousMessages());
    EXPECT_TRUE(s.shouldLoadPrevious());
    // Twenty messages went in front, so row 3 has become row 23. Its place on the screen is
    // compared and not its offset in the table, which grows with the rows above.
    ASSERT_EQ(s.messages()[23].uniqueID, reading);
    EXPECT_NEAR(screenY(23), before, 0.5);
    EXPECT_EQ(s.rowSizeArray().size(), 40u);

    // The last page says no more: the loading row goes.
    s.getOlderMessages();
    // The third page holds messages 1 to 5, which makes 40 + 5 = 45.
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 45; }));
    EXPECT_FALSE(s.shouldLoadPrevious());
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 0), 0);
    EXPECT_EQ(shownContents().front(), "m1");
}

TEST_F(CompanionMessagesScreenTest, AFailedOlderPageAlertsAndTheLoadingRowGoes) {
    signInWithChannel();
    writeMany(25);
    auto& s = open();
    ASSERT_TRUE(s.shouldLoadPrevious());
    api.setFault(kMessagesPath, Fault::Http500);
    s.getOlderMessages();
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    // Older pages have an alert text of their own, unlike a failure of the newest page.
    EXPECT_EQ(alertText(), "Error|There was a problem getting older messages.");
    // The loading row starts a fetch by showing, so it has to go after a failure; if it stayed in
    // sight it could ask again and again. The 20 messages already loaded are kept.
    EXPECT_FALSE(s.shouldLoadPrevious());
    EXPECT_FALSE(s.isFetchingPreviousMessages());
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 0), 0);
    EXPECT_EQ(s.messages().size(), 20u);
}

TEST_F(CompanionMessagesScreenTest, AnOlderFetchCutShortByAnotherFetchCanRunAgain) {
    signInWithChannel();
    writeMany(25);
    auto& s = open();
    api.setFault(kMessagesPath, Fault::HeldAfterHandling);
    s.getOlderMessages();
    ASSERT_TRUE(s.isFetchingPreviousMessages());
    // A push message's fetch replaces it: the older page will never report.
    foundation::NotificationCenter::defaultCenter().post(MNCompanionMessageReceivedNotification, nullptr);
    // Checked straight after the notification and without waiting: the flag has to fall when the
    // fetch is replaced, since no reply will come to reset it.
    EXPECT_FALSE(s.isFetchingPreviousMessages());
    api.setFault(kMessagesPath, Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return !s.fetchMessagesTask(); }));
    // The loading row asks again when it shows.
    s.tbView()->setContentOffset({0, 0});
    // The reload makes the table build its visible rows again, the loading row among them, and
    // that starts the fetch for the five messages still missing.
    s.tbView()->reloadData();
    s.tbView()->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return s.messages().size() == 25; }));
    EXPECT_FALSE(s.shouldLoadPrevious());
}

TEST_F(CompanionMessagesScreenTest, AnEmptyNewestPageWithOlderMessagesShowsNoLoadingRow) {
    signInWithChannel();
    // The reply says that older messages exist but holds none itself. There is then no oldest id
    // to ask before, so the screen must not offer the loading row.
    api.setReply(kMessagesPath, page({}, true));
    auto& s = open();
    EXPECT_EQ(s.messagesFetchStatus(), 1u);
    EXPECT_FALSE(s.shouldLoadPrevious());
    EXPECT_EQ(s.numberOfRows(*s.tbView(), 0), 0);
    driver.settle();
    EXPECT_EQ(fetches().size(), 1u);
}

// ---- Account states ----------------------------------------------------------------------------

TEST_F(CompanionMessagesScreenTest, EachAccountStateShowsItsViewAndOnlyTheActiveOneAllowsTheProfile) {
    signInWithChannel();
    write(false, "hello");
    struct Case {
        const char* what;
        std::uint64_t status;
        int companionStatus;
        const char* statusText; // "" when the status view is not shown
        // Which of the covering views shows, whether the profile button is on, and whether the
        // screen closes by itself.
        bool loggingIn, offline, profile, closes;
        std::string alert;
    } cases[] = {
        {"logging in", MNAccountStatusLoggingIn, 0, "", true, false, false, false, ""},
        {"active", MNAccountStatusActive, 0, "", false, false, true, false, ""},
        {"invitation not accepted", MNAccountStatusActive, 1, "You have to accept invitation to view messages.", false,
         false, false, false, "|You are signing in with a companion account."},
        {"waiting for activation", MNAccountStatusWaitingForActivation, 0, "", false, false, false, true, ""},
        {"invalid account", MNAccountStatusInvalidAccount, 0, "Invalid email or password", false, false, false, false, ""},
        {"offline at start", MNAccountStatusOfflineAtStart, 0, "", false, true, false, false, ""},
        {"login failed", MNAccountStatusLoginFailed, 0, "You have to accept invitation to view messages.", false, false,
         false, true, "Error|" + NetworkFailureMessage()},
        {"logged out", MNAccountStatusLoggedOut, 0, "You have to accept invitation to view messages.", false, false,
         false, false, ""},
    };
    // The screen logs in again after a failed log-in: it fails once more here.
    api.setFault("sessions.json", Fault::Http500);
    for (const auto& c : cases) {
        // The current user is copied, changed and stored before the status is set, so the screen
        // opens with both values in place.
        auto user = *account().currentUserInfo();
        user.companionStatus = c.companionStatus;
        account().setCurrentUserInfo(user);
        account().setAccountStatusForTesting(c.status);
        // Only an active account with an accepted invitation loads messages, so open() waits for
        // the page in that case alone.
        auto& s = open(c.status == MNAccountStatusActive && c.companionStatus == 0);
        // The screen tries to log in once more when it opens, and the status moves away from
        // failed meanwhile. The checks have to wait until that try has failed too.
        if (c.status == MNAccountStatusLoginFailed) {
            ASSERT_TRUE(waitFor([] { return account().accountStatus() == MNAccountStatusLoginFailed; }));
        }
        driver.settle();
        EXPECT_EQ(!screenShown(), c.closes) << c.what;
        EXPECT_EQ(s.isStatusViewShown() ? s.statusView().message() : "", c.statusText) << c.what;
        EXPECT_EQ(s.loggingInView()->superview() != nullptr, c.loggingIn) << c.what;
        EXPECT_EQ(s.noInternetConnectionView()->superview() != nullptr, c.offline) << c.what;
        EXPECT_EQ(s.profileButton()->isEnabled(), c.profile) << c.what;
        // Only the start of the alert is compared, so a row may give a part of a long text. An
        // empty start matches every alert, and the next line therefore checks that no alert is up
        // where none is expected.
        EXPECT_EQ(alertText().substr(0, c.alert.size()), c.alert) << c.what;
        EXPECT_EQ(alertText().empty(), c.alert.empty()) << c.what;
        if (c.status == MNAccountStatusActive && c.companionStatus == 0) {
            EXPECT_EQ(shownContents(), std::vector<std::string>{"hello"}) << c.what;
        }
        ui::AlertBox::dismissAllForTests();
        // Some states close the screen themselves; the others are closed here. The account is then
        // set back to active and accepted, so that no case depends on the one before.
        if (screenShown()) nav->dismissViewController(false);
        driver.settle();
        user.companionStatus = 0;
        account().setCurrentUserInfo(user);
        account().setAccountStatusForTesting(MNAccountStatusActive);
    }
}

TEST_F(CompanionMessagesScreenTest, TheStatusViewFillsTheScreenBelowTheBar) {
    signInWithChannel();
    account().setAccountStatusForTesting(MNAccountStatusInvalidAccount);
    auto& s = open(false);
    ASSERT_TRUE(s.isStatusViewShown());
    const ui::Rect frame = s.statusView().frame();
    EXPECT_EQ(frame.width, s.view()->bounds().width);
    EXPECT_EQ(frame.maxY(), s.view()->bounds().height);
    const ui::Rect label = s.statusView().label().frame();
    // The label keeps 20 points from each edge, which takes 40 from the width and 40 from the
    // height: a view 375 wide has a label 335 wide.
    EXPECT_EQ(label, (ui::Rect{20, 20, frame.width - 40, frame.height - 40}));
    EXPECT_EQ(s.statusView().label().tag(), MNStatusFullView::kLabelTag);
    EXPECT_EQ(s.statusView().label().numberOfLines(), 1000);
    EXPECT_EQ(s.statusView().backgroundColor(), ui::Color::white(0.92));
    EXPECT_NE(driver.dump().find("\"Invalid email or password\""), std::string::npos);
    snapshot("messages-status.png");
    // The account logs in: the logging-in view covers it, then the conversation replaces it.
    setStatus(MNAccountStatusLoggingIn);
    EXPECT_NE(s.loggingInView()->superview(), nullptr);
    setStatus(MNAccountStatusActive);
    ASSERT_TRUE(waitFor([&] { return s.messagesFetchStatus() == 1; }));
    // Once the messages are there, neither covering view may remain, and the profile button is on
    // again as for an account that was active from the start.
    EXPECT_FALSE(s.isStatusViewShown());
    EXPECT_EQ(s.loggingInView()->superview(), nullptr);
    EXPECT_TRUE(s.profileButton()->isEnabled());
}

TEST_F(CompanionMessagesScreenTest, ReturningFromAnotherScreenDoesNotFetchAgain) {
    signInWithChannel();
    write(false, "hello");
    auto& s = open();
    ASSERT_EQ(fetches().size(), 1u);
    // The profile editor, pushed by the profile button.
    ASSERT_TRUE(driver.tap("Profile"));
    ASSERT_TRUE(dynamic_cast<MNOnlineProfileViewController*>(screenNav->topViewController()));
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(screenNav->topViewController(), screen.get());
    // The photo picker, cancelled.
    s.composer().loadPhotoLibrary();
    // The library picker is opened by the composer's own method, without the sheet. Cancelling it
    // makes the screen appear again, just as coming back from the pushed editor does.
    driver.settle();
    auto* picker = dynamic_cast<ui::ImagePickerController*>(screenNav->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(screenNav->presentedViewController());
    driver.settle();
    EXPECT_EQ(fetches().size(), 1u);
    EXPECT_EQ(s.messages().size(), 1u);
    // The mark that skips a refresh holds for one return only. If it stayed set, the appearance
    // below would not fetch, and the screen would go on showing old messages.
    EXPECT_FALSE(s.skipUpdate());
    // An appearance without a screen in between refreshes.
    s.viewWillAppear(false);
    ASSERT_TRUE(waitFor([&] { return fetches().size() == 2 && !s.fetchMessagesTask(); }));
}

} // namespace
