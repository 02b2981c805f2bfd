// The text editor against the maker API stand-in: which call Save makes for each item type,
// and what the screen does with the answer.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/MNEditorViewController.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/CaretInSight.h"
#include "tests/support/UITest.h"

namespace {

using testsupport::CommunityApi;
using Fields = std::map<std::string, std::string>;

// Collects every record the editor hands back. Its size shows how many saves were reported, and an
// empty list shows that a cancelled or failed one was not.
struct EditorAnswers : MNEditorViewControllerDelegate {
    std::vector<MNEditedItem> items;
    void didFinishEditingItem(const MNEditedItem& item) override { items.push_back(item); }
};

// The edited record in words: its kind, id and text.
std::string describe(const MNEditedItem& item) {
    // One overload for each kind of record lets std::visit choose by the type actually held. A
    // kind added to MNEditedItem without an overload here stops the build. A missing id prints as
    // "-" and so fails the comparison visibly.
    struct {
        std::string operator()(const MNPost& p) { return "post " + p.uniqueID.value_or("-"); }
        std::string operator()(const MNAnswer& a) { return "answer " + a.uniqueID.value_or("-"); }
        std::string operator()(const MNComment& c) { return "comment " + c.uniqueID.value_or("-"); }
        std::string operator()(const MNConversation& c) { return "conversation " + c.uniqueID.value_or("-"); }
        std::string operator()(const MNCompanionMessage& m) {
            return "message " + m.uniqueID.value_or("-") + " " + m.content.value_or("-");
        }
    } visit;
    return std::visit(visit, item);
}

// The saved settings are the first member, so they are captured before the constructor body
// changes the configuration and are put back after all the other members are gone.
class EditorTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    EditorTest() {
        // The shared service is pointed at the local server before any editor opens, so each
        // request a test makes ends up in that server's logs.
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        host = std::make_shared<ui::ViewController>();
        window = show(host);
    }
    // Reachability, alerts and the services are shared by the whole process, and a failed ASSERT
    // leaves a test early. Undoing everything here keeps an offline status, an open alert or a
    // held reply from reaching the next test.
    ~EditorTest() override {
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        ui::AlertBox::dismissAllForTests();
        MNAccountService::sharedService().stop();
        MNWebService::sharedService().stop();
        api.server().release();
    }

    // Signs in as the sharing account, whose conversation then holds nine messages.
    void signIn() {
        api.addAccount({"sharer@example.com", "secret2"});
        // All four callbacks set the same flag, so the wait ends on whichever outcome comes and
        // does not run into its time limit after a refused login.
        bool done = false;
        MNAccountService::sharedService().loginWithEmail(
            "sharer@example.com", "secret2", [&](const MNUserInfo&) { done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        // The messages are numbered from 1, and the ninth, "m9", is the one edited later under the
        // id 9.
        for (int i = 1; i <= 9; ++i) api.addCompanionMessage("sharer@example.com", "m" + std::to_string(i));
    }

    std::shared_ptr<MNEditorViewController> open(MNEditorItem item) {
        auto editor = std::make_shared<MNEditorViewController>();
        // Item and delegate are set before the editor is presented, so the screen already has them
        // when it loads and shows the text.
        editor->setItemForEditingDict(std::move(item));
        editor->setDelegate(&answers);
        host->presentViewController(std::make_shared<ui::NavigationController>(editor), true);
        driver.settle();
        return editor;
    }
    // Replaces the editor's text as a person would: select nothing, delete it all, type.
    void retype(MNEditorViewController& editor, const std::string& text) {
        // Clearing goes straight to the text view, but the typing goes to whatever has the focus.
        // This works because the editor's text view is first responder once the screen is open.
        editor.editTextView()->setText("");
        ASSERT_TRUE(testsupport::ok(driver.type(text)));
    }
    bool editorShown() const { return host->presentedViewController() != nullptr; }
    // No request of the web service is running (a held reply still counts until cancelled).
    bool nothingRunning() { return waitFor([] { return MNWebService::sharedService().networkActivityCount() == 0; }, 2); }

    // Declared before the screens and the window, so the server outlives them when the fixture is
    // taken down.
    testsupport::MakerApiStandIn api;
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::Window> window;
    EditorAnswers answers;
};

TEST_F(EditorTest, EveryItemTypeSendsItsCallWithItsIds) {
    signIn();
    struct Case {
        const char* type;
        std::string parent;
        std::string method;
        std::string path;
        Fields fields;
        std::string record;
    };
    const std::string P = CommunityApi::kPostID, G = CommunityApi::kGroupID, A = CommunityApi::kAnswerID,
                      C = CommunityApi::kCommentID, V = CommunityApi::kConversationID;
    // Each path is built from the parent and the item's own id: a post with parent 3 and id 11
    // goes to groups/3/posts/11. The three conversation types share the id 31 and differ just in
    // the kind of parent, so a mix-up shows in the path.
    const Case cases[] = {
        {"post_type", G, "PUT", "api/v2/groups/3/posts/11.json", {{"post[title]", "New"}}, "post 11"},
        {"answer_type", P, "PUT", "api/v2/posts/11/answers/7.json", {{"answer[content]", "New"}}, "answer 7"},
        {"comment_type", P, "PUT", "api/v2/posts/11/comments/21.json", {{"comment[content]", "New"}}, "comment 21"},
        {"conversationforpost_type", P, "PUT", "api/v2/posts/11/conversations/31.json",
         {{"conversation[content]", "New"}}, "conversation 31"},
        {"conversationforanswer_type", A, "PUT", "api/v2/answers/7/conversations/31.json",
         {{"conversation[content]", "New"}}, "conversation 31"},
        {"conversationforcomment_type", C, "PUT", "api/v2/comments/21/conversations/31.json",
         {{"conversation[content]", "New"}}, "conversation 31"},
    };
    const std::map<std::string, std::string> ids = {
        {"post_type", P}, {"answer_type", A}, {"comment_type", C}};
    for (const Case& c : cases) {
        // Types without an entry in the map are the conversation ones, which all use the
        // conversation id.
        const auto id = ids.count(c.type) ? ids.at(c.type) : V;
        auto editor = open({"Old", id, c.type, c.parent});
        EXPECT_EQ(editor->editTextView()->text(), "Old") << c.type;
        retype(*editor, "New");
        ASSERT_TRUE(driver.tap("Save")) << c.type;
        // The editor closes once the answer is in, so after this wait the last log entry is the
        // request of this case.
        ASSERT_TRUE(waitFor([&] { return !editorShown(); })) << c.type;
        const auto sent = api.community().log().back();
        EXPECT_EQ(sent.method, c.method) << c.type;
        EXPECT_EQ(sent.path, c.path) << c.type;
        EXPECT_EQ(sent.fields, c.fields) << c.type;
        // Must stop the test when it fails, because calling back() on an empty vector is
        // undefined.
        ASSERT_FALSE(answers.items.empty()) << c.type;
        EXPECT_EQ(describe(answers.items.back()), c.record) << c.type;
        EXPECT_FALSE(editor->editTask()) << c.type;
    }

    // A partner message sends only the text under the message's id; the parent is not used.
    const auto before = api.community().log().size();
    // The parent 77 is given on purpose: it must turn up neither in the path nor in the fields.
    auto editor = open({"m9", "9", "companion_message_type", "77"});
    retype(*editor, "changed");
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(waitFor([&] { return !editorShown(); }));
    const auto sent = api.partnerRequests().back();
    EXPECT_EQ(sent.path, "api/v2/companion_messages/9.json");
    EXPECT_EQ(sent.fields, (Fields{{"companion_message[content]", "changed"}}));
    EXPECT_EQ(describe(answers.items.back()), "message 9 changed");
    EXPECT_EQ(api.community().log().size(), before);
    // Six cases from the table and one partner message, each reported exactly once.
    EXPECT_EQ(answers.items.size(), 7u);
}

TEST_F(EditorTest, AnEmptyTextIsSentEmpty) {
    auto editor = open({"Old", CommunityApi::kAnswerID, "answer_type", CommunityApi::kPostID});
    // An empty text is not held back, and its field is still sent, with an empty value.
    editor->editTextView()->setText("");
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(waitFor([&] { return !editorShown(); }));
    EXPECT_EQ(api.community().log().back().fields, (Fields{{"answer[content]", ""}}));
}

TEST_F(EditorTest, UnknownTypeSendsNothingAndLeavesNoOverlay) {
    auto editor = open({"Text", "9", "foo_type", ""});
    const auto before = api.community().log().size();
    ASSERT_TRUE(driver.tap("Save"));
    // There is no event to wait for when nothing should happen, so a short pause gives an unwanted
    // request time to show up in the logs.
    settle(0.2);
    EXPECT_FALSE(editor->isSaving());
    EXPECT_FALSE(editor->editTask());
    EXPECT_EQ(api.community().log().size(), before);
    EXPECT_TRUE(api.partnerRequests().empty());
    EXPECT_TRUE(editorShown());
    EXPECT_TRUE(answers.items.empty());
}

TEST_F(EditorTest, SaveThenCancelClosesCancelsAndTellsNothing) {
    // A held request reaches the server but gets no answer until release(), which keeps the save
    // in progress for as long as the test needs.
    api.community().setFault("api/v2/posts/11/comments/21.json", CommunityApi::Fault::Held);
    driver.setOutsideWorkWait(0.2); // the held reply never settles
    auto editor = open({"Old", CommunityApi::kCommentID, "comment_type", CommunityApi::kPostID});
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_TRUE(editor->isSaving());
    ASSERT_TRUE(editor->editTask());
    // Exactly one request is running, so the count going back to zero after Cancel can be put down
    // to this one.
    EXPECT_EQ(MNWebService::sharedService().networkActivityCount(), 1);
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(editorShown());
    EXPECT_TRUE(nothingRunning()) << "cancelled while the server still holds the reply";
    // Now the late reply may go out. The pause gives it time to arrive, and it must lead to
    // neither a delegate call nor an alert.
    api.server().release();
    settle(0.3);
    EXPECT_TRUE(answers.items.empty());
    EXPECT_EQ(driver.alert(), nullptr);
}

TEST_F(EditorTest, AFailureKeepsTheEditorOpenWithTheText) {
    api.community().setFault("api/v2/groups/3/posts/11.json", CommunityApi::Fault::Status, 500);
    auto editor = open({"Old", CommunityApi::kPostID, "post_type", CommunityApi::kGroupID});
    retype(*editor, "Kept text");
    if (const char* keep = std::getenv("MENOLIA_SHOTS"); keep && *keep) {
        EXPECT_TRUE(testsupport::ok(driver.snapshot(std::filesystem::path(keep) / "editor.png")));
    }
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(waitFor([&] { return driver.alert() != nullptr; }));
    EXPECT_EQ(driver.alert()->title(), "Error");
    // rfind with position 0 tests for a beginning, so the message may go on with details after
    // this sentence.
    EXPECT_EQ(driver.alert()->message().rfind("There was a problem communicating with the server.", 0), 0u);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_TRUE(editorShown());
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(editor->editTextView()->text(), "Kept text");
    EXPECT_TRUE(answers.items.empty());

    // Without a network the alert says so.
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::NotReachable);
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(waitFor([&] { return driver.alert() != nullptr; }));
    EXPECT_EQ(driver.alert()->message(), "No internet connection.");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    EXPECT_TRUE(editorShown());

    // Saving again once the server is back goes through.
    api.community().setFault("api/v2/groups/3/posts/11.json", CommunityApi::Fault::None);
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(waitFor([&] { return !editorShown(); }));
    EXPECT_EQ(api.community().log().back().fields, (Fields{{"post[title]", "Kept text"}}));
    // One record after three attempts: the two failed saves told the delegate nothing.
    EXPECT_EQ(answers.items.size(), 1u);
}

// A text longer than the screen keeps the line being typed in sight, and the line the caret goes to.
TEST_F(EditorTest, TheCaretStaysInSightWhileALongTextIsTyped) {
    auto editor = open({"", CommunityApi::kPostID, "post_type", CommunityApi::kGroupID});
    // The tap has to start editing before the helper types its long text, and the next check stops
    // the test if it did not.
    ASSERT_TRUE(driver.tap(*editor->editTextView()));
    ASSERT_TRUE(editor->editTextView()->isEditing());
    testsupport::expectCaretInSightThroughALongText(driver, *editor->editTextView(), "post-editor.png", 40);
}

TEST_F(EditorTest, TheScreenItsBarAndTheRequestWhenItGoes) {
    api.community().setFault("api/v2/groups/3/posts/11.json", CommunityApi::Fault::Held);
    driver.setOutsideWorkWait(0.2); // the held reply never settles
    auto editor = open({"Old", CommunityApi::kPostID, "post_type", CommunityApi::kGroupID});
    EXPECT_TRUE(editor->editTextView()->isFirstResponder());
    EXPECT_FALSE(editor->navigationController()->navigationBar().isTranslucent());
    const double top = editor->topLayoutGuideLength();
    // The content starts below the bar and fills the rest. With a top of 64 in a view 667 high,
    // its height would be 603.
    EXPECT_EQ(editor->contentSubview()->frame(), (ui::Rect{0, top, 375, editor->view()->bounds().height - top}));
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(editor->editTask());
    // Taken away by its presenter while the request runs: the request goes with it.
    host->dismissViewController(false);
    driver.settle();
    EXPECT_TRUE(nothingRunning());
    // The test still holds the editor here, which lets it check that the task and the saving state
    // were cleared and not just destroyed.
    EXPECT_FALSE(editor->editTask());
    EXPECT_FALSE(editor->isSaving());

    // Let go altogether: nothing is left running.
    auto second = open({"Old", CommunityApi::kPostID, "post_type", CommunityApi::kGroupID});
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(second->editTask());
    // Gives up the test's own references before the dismissal, so that the test does not keep
    // either editor alive. The fault is still set, so this second request is also waiting for its
    // reply.
    second.reset();
    editor.reset();
    host->dismissViewController(false);
    driver.settle();
    EXPECT_TRUE(nothingRunning());
    // Both held replies are let go after their editors have gone, and neither may reach the
    // delegate.
    api.server().release();
    settle(0.3);
    EXPECT_TRUE(answers.items.empty());
}

} // namespace
