// The pages a push message names and inviting friends from the contacts, on the fakeOf engine:
// the open-page address for each kind of data, the invitation script built from the address
// book, the permission, and that the contacts go out once per invitation.
#include <gtest/gtest.h>

#include "community/WebSocialController.h"
#include "platform/contacts/ContactStore.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/UITest.h"

namespace {

// The expected script below spells out the same host, so the two have to be changed together.
constexpr const char* kCommunityHost = "https://c.test";

std::shared_ptr<web::FakeWebView> fakeOf(const std::shared_ptr<ui::WebView>& view) {
    // Gives null if the view has some other engine, so the factory set in SetUp() must be in place
    // before the controller makes its views.
    return std::dynamic_pointer_cast<web::FakeWebView>(view->engine());
}

std::string card(const std::string& family, const std::string& given, const std::vector<std::string>& emails) {
    // The N line holds five parts divided by semicolons, with the family name first and then the
    // given name; the last three stay empty. Values go in as they are, so a case with a special
    // character has to bring its own escaping.
    std::string text = "BEGIN:VCARD\nVERSION:3.0\nN:" + family + ";" + given + ";;;\n";
    for (const auto& e : emails) text += "EMAIL:" + e + "\n";
    return text + "END:VCARD\n";
}

// Builds the expected call from lists that are already percent-encoded. The three lists belong
// together by position: the second address goes with the second first name and the second last
// name, so an empty name must still keep its place between the commas.
std::string script(const std::string& emails, const std::string& first, const std::string& last) {
    return "post(\"https://c.test/show_invite_friends.php\", {emails: '" + emails + "', first_names: '" + first +
           "', last_names: '" + last + "'});";
}

class OpenPageAndInviteTest : public testsupport::UITest {
protected:
    void SetUp() override {
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }
    void TearDown() override {
        // A test may end before open() has made a window, hence the check. The engine factory and
        // the contact store's answers are static and would otherwise carry over into the next
        // test.
        if (window) window->setHidden(true);
        ui::WebView::setEngineFactory(nullptr);
        contacts::ContactStore::setAccessAnswer(std::nullopt);
        contacts::ContactStore::setEnumerationFailureAfter(std::nullopt);
    }
    // The community over a plain screen, signed out (no sign-in traffic in the hidden views).
    void open() {
        // Makes a new controller and window at each call, so a case in a table starts with empty
        // request lists. Cases hide their own window at the end, because TearDown() reaches only
        // the latest one.
        root = std::make_shared<ui::ViewController>();
        window = show(root);
        social = std::make_shared<WebSocialController>();
        social->webHost = kCommunityHost;
        social->accountStatus = 0;
        nav = std::make_shared<WebSocialNavigationController>(social);
        root->presentViewController(nav, false);
        driver.runLoop();
    }
    void contactsFile(const std::string& text) {
        // The folder has to exist before the file can be written. The text replaces the former
        // contacts, and the next invitation reads it afresh, so a test can change the address book
        // between two invitations.
        std::filesystem::create_directories(contacts::ContactStore::folder());
        ASSERT_TRUE(foundation::writeFileAtomically(contacts::ContactStore::folder() / "contacts.vcf", text));
    }
    // Follows the invite link and lets every answer arrive.
    void invite() {
        social->handleOutsideLink(social->session(), "menolia://invite_friends");
        // The loop runs on both sides of the background wait: the link may queue work that starts
        // a background job, and the result of that job then needs the loop again to reach the
        // controller.
        driver.runLoop();
        foundation::waitForBackgroundIdle();
        driver.runLoop();
    }
    std::vector<std::string> posted() { return fakeOf(social->postRequestWebView())->evaluations; }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WebSocialController> social;
    std::shared_ptr<WebSocialNavigationController> nav;
};

TEST_F(OpenPageAndInviteTest, OpenPageAddressFromThePushData) {
    // The address has its own fixed order: type, post, answer or comment, conversation. It can't
    // come from the data, because nlohmann's objects sort their keys and would put conversation_id
    // before post_id.
    const std::string page = std::string(kCommunityHost) + "/open_page.php?";
    // Ids must be whole numbers within the signed 64-bit range. 12.0 is sent as 12, while 12.5,
    // 1e30 and 9223372036854775808, one past the largest value, load nothing; neither does an id
    // given as text, null or a Boolean. An unknown type in text form still opens the page with an
    // empty query, but a missing or numeric type opens nothing. The smallest id is written as a
    // subtraction because its digits alone do not fit a long long.
    const struct {
        std::string name;
        nlohmann::json data;
        std::string loaded; // "" : nothing
    } cases[] = {
        {"post", {{"type", "post"}, {"post_id", 12}}, page + "type=post&post_id=12"},
        {"post 12.0", {{"type", "post"}, {"post_id", 12.0}}, page + "type=post&post_id=12"},
        {"negative and 64-bit ids", {{"type", "post"}, {"post_id", -9223372036854775807LL - 1}},
         page + "type=post&post_id=-9223372036854775808"},
        {"largest id", {{"type", "post"}, {"post_id", 9223372036854775807LL}}, page + "type=post&post_id=9223372036854775807"},
        {"post_conversation", {{"conversation_id", 3}, {"type", "post_conversation"}, {"post_id", 1}},
         page + "type=post_conversation&post_id=1&conversation_id=3"},
        {"post_answer", {{"type", "post_answer"}, {"answer_id", 2}, {"post_id", 1}}, page + "type=post_answer&post_id=1&answer_id=2"},
        {"post_comment", {{"type", "post_comment"}, {"comment_id", 4}, {"post_id", 1}},
         page + "type=post_comment&post_id=1&comment_id=4"},
        {"post_answer_conversation", {{"conversation_id", 9}, {"answer_id", 7}, {"type", "post_answer_conversation"}, {"post_id", 5}},
         page + "type=post_answer_conversation&post_id=5&answer_id=7&conversation_id=9"},
        {"post_comment_conversation", {{"conversation_id", 9}, {"comment_id", 7}, {"post_id", 5}, {"type", "post_comment_conversation"}},
         page + "type=post_comment_conversation&post_id=5&comment_id=7&conversation_id=9"},
        {"profile ignores the post", {{"type", "profile"}, {"user_id", 42}, {"post_id", 12}}, page + "type=profile&user_id=42"},
        {"another type", {{"type", "group"}, {"post_id", 12}}, page},
        {"no type", {{"post_id", 12}}, ""},
        {"numeric type", {{"type", 3}, {"post_id", 12}}, ""},
        {"id as text", {{"type", "post"}, {"post_id", "12"}}, ""},
        {"id with a fraction", {{"type", "post"}, {"post_id", 12.5}}, ""},
        {"id too large", {{"type", "post"}, {"post_id", 1e30}}, ""},
        {"id just past the range", {{"type", "post"}, {"post_id", 9223372036854775808ULL}}, ""},
        {"id missing", {{"type", "post_answer"}, {"post_id", 1}}, ""},
        {"id null", {{"type", "profile"}, {"user_id", nullptr}}, ""},
        {"id a Boolean", {{"type", "profile"}, {"user_id", true}}, ""},
        {"data not an object", nlohmann::json::array({1, 2}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        social->openPageData = c.data;
        social->visitOpenPage();
        EXPECT_FALSE(social->openPageData) << "the data is used once";
        auto view = fakeOf(social->postRequestWebView());
        // A refused push leaves no trace: no request goes out and no pending request is noted, so
        // a later redirect can't be taken for its answer.
        if (c.loaded.empty()) {
            EXPECT_TRUE(view->requests.empty());
            EXPECT_EQ(social->requestForPosting, "");
        } else {
            ASSERT_EQ(view->requests.size(), 1u);
            const auto& request = view->requests[0];
            EXPECT_EQ(request.url, c.loaded);
            EXPECT_EQ(request.httpMethod, "GET");
            EXPECT_EQ(request.timeoutInterval, 60);
            EXPECT_TRUE(request.headers.empty()) << "the cache as usual";
            EXPECT_EQ(social->requestForPosting, "open_page");
        }
        // Sent again for the same data: nothing more.
        social->visitOpenPage();
        // The loop runs before counting, so a second load that was merely queued would be seen
        // too.
        driver.runLoop();
        EXPECT_EQ(view->requests.size(), c.loaded.empty() ? 0u : 1u);
        window->setHidden(true);
    }
}

TEST_F(OpenPageAndInviteTest, OpenPageRedirectIsPushedOverTheCommunityContentUnchanged) {
    open();
    // Kept for the comparison at the end, which shows that the pushed page leaves the controller's
    // own content as it was.
    const auto content = social->topViewController();
    social->openPageData = nlohmann::json{{"type", "post"}, {"post_id", 12}};
    social->visitOpenPage();
    driver.runLoop();
    auto view = fakeOf(social->postRequestWebView());
    web::NavigationAction redirect;
    redirect.request = web::URLRequest(std::string(kCommunityHost) + "/post.php?id=12");
    redirect.redirect = true;
    // The redirect is refused in the hidden view, since that view serves just to learn the target.
    // The target is then opened as a page of its own on the navigation controller.
    EXPECT_EQ(view->simulateNavigation(redirect), web::NavigationPolicy::Cancel);
    driver.runLoop();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<web::VisitableViewController>(nav->viewControllers().back())->visitableURL(),
              std::string(kCommunityHost) + "/post.php?id=12");
    EXPECT_EQ(social->topViewController(), content);
    // The request counts as answered once its redirect has arrived; left pending, it would claim
    // the next redirect as well.
    EXPECT_EQ(social->requestForPosting, "");
}

TEST_F(OpenPageAndInviteTest, InviteScriptFromTheAddressBook) {
    // In the script this address reads x%2Ey%40z%2Ecom. Even the dot is encoded, which ordinary
    // URL escaping leaves alone.
    const std::string ann = card("", "Ann", {"x.y@z.com"});
    // Just the last address of a contact counts. Here it is "nobody", which has no @, so Bea is
    // left out although her first two addresses would do.
    const std::string bea = card("", "Bea", {"b@b.b", "c@c.c", "nobody"});
    const std::string zoe = card("Lee", "Zo\xC3\xAB", {"a@b.c"});
    // Commas divide the lists, so one inside a value would shift the names against the addresses.
    // A name loses its comma, "Mary, Ann" becoming Mary%20Ann, while an address with a comma drops
    // its contact. The contacts do not follow the file: Zoë is written before Ann but posted after
    // her, and the one without names comes first. The four backslashes in the source are two in
    // the card and one in the name, sent as %5C. Without a usable contact the script still goes
    // out, with empty lists.
    const struct {
        std::string name, vcf, expected;
    } cases[] = {
        {"last address only, accents kept, empty family name", zoe + bea + ann,
         script("x%2Ey%40z%2Ecom,a%40b%2Ec", "Ann,Zo\xC3\xAB", ",Lee")},
        {"a comma in a name is dropped, a space sent as %20", card("van, Dyk", "Mary, Ann", {"m@x"}),
         script("m%40x", "Mary%20Ann", "van%20Dyk")},
        {"an address holding a comma leaves its contact out", card("", "Two", {"a@x, b@x"}) + ann,
         script("x%2Ey%40z%2Ecom", "Ann", "")},
        {"the same address twice", card("", "Cy", {"same@x"}) + card("", "Di", {"same@x"}),
         script("same%40x,same%40x", "Cy,Di", ",")},
        {"a contact without names between two", ann + card("", "", {"n@n"}) + zoe,
         script("n%40n,x%2Ey%40z%2Ecom,a%40b%2Ec", ",Ann,Zo\xC3\xAB", ",,Lee")},
        {"an apostrophe and a backslash cannot end the literal", card("O'Neil", "Jo\\\\", {"j'o@x"}),
         script("j%27o%40x", "Jo%5C", "O%27Neil")},
        {"no usable contact", bea + card("", "None", {}), script("", "", "")},
        {"no contacts at all", "", script("", "", "")},
    };
    contacts::ContactStore::setAuthorizationStatus(contacts::AuthorizationStatus::authorized);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contactsFile(c.vcf);
        open();
        invite();
        EXPECT_EQ(posted(), std::vector<std::string>{c.expected});
        EXPECT_EQ(social->requestForPosting, "show_invite_friends");
        window->setHidden(true);
    }
}

TEST_F(OpenPageAndInviteTest, EnumerationErrorPostsTheContactsReadUntilThen) {
    contacts::ContactStore::setAuthorizationStatus(contacts::AuthorizationStatus::authorized);
    contactsFile(card("", "Ann", {"a@a"}) + card("", "Bea", {"b@b"}) + card("", "Cy", {"c@c"}));
    // Reading breaks off after two contacts, so Ann and Bea are sent and Cy is missing. An error
    // in the middle shortens the invitation but does not call it off.
    contacts::ContactStore::setEnumerationFailureAfter(2);
    open();
    invite();
    EXPECT_EQ(posted(), std::vector<std::string>{script("a%40a,b%40b", "Ann,Bea", ",")});
}

// The prepared answer matters only while the permission is undetermined. The denied and restricted
// cases would be granted if asked, and still load nothing, which shows that the earlier decision
// stands.
TEST_F(OpenPageAndInviteTest, PermissionDecidesWhetherAnythingIsLoaded) {
    using Status = contacts::AuthorizationStatus;
    const struct {
        std::string name;
        Status status;
        std::optional<bool> answer;
        bool posted;
    } cases[] = {
        {"not determined, refused", Status::notDetermined, false, false},
        {"not determined, granted", Status::notDetermined, true, true},
        {"denied", Status::denied, true, false},
        {"restricted", Status::restricted, true, false},
        {"authorised", Status::authorized, std::nullopt, true},
    };
    contactsFile(card("", "Ann", {"a@a"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contacts::ContactStore::setAuthorizationStatus(c.status);
        contacts::ContactStore::setAccessAnswer(c.answer);
        open();
        // A made-up pending request: a refused invitation must leave it as it is, while a granted
        // one replaces it.
        social->requestForPosting = "earlier";
        social->handleOutsideLink(social->session(), "menolia://invite_friends");
        // Taken before the loop runs, so the check below can tell a page loaded directly from one
        // that waits for the answer to the prompt.
        auto view = fakeOf(social->postRequestWebView());
        // Granted before: the page is asked for at once, without a prompt.
        EXPECT_EQ(view->htmlLoads.size(), c.status == Status::authorized ? 1u : 0u);
        driver.runLoop();
        foundation::waitForBackgroundIdle();
        driver.runLoop();
        EXPECT_EQ(social->presentedViewController(), nullptr) << "no alert of ours";
        EXPECT_EQ(view->htmlLoads.size(), c.posted ? 1u : 0u);
        EXPECT_EQ(posted().size(), c.posted ? 1u : 0u);
        EXPECT_EQ(social->requestForPosting, c.posted ? "show_invite_friends" : "earlier");
        window->setHidden(true);
    }
}

TEST_F(OpenPageAndInviteTest, ContactsArePostedOncePerInvitationAndOnlyIntoThePostRequestPage) {
    contacts::ContactStore::setAuthorizationStatus(contacts::AuthorizationStatus::authorized);
    contactsFile(card("", "Ann", {"a@a"}));
    open();
    invite();
    auto view = fakeOf(social->postRequestWebView());
    // One script has gone out for this invitation. The later counts are measured against it, so an
    // extra post anywhere below would show as a 2.
    ASSERT_EQ(posted().size(), 1u);
    // The site answered 200 without a redirect: the request stays pending, but later loads
    // of the view, another page or our own page again, send nothing.
    EXPECT_EQ(social->requestForPosting, "show_invite_friends");
    view->loadRequest(web::URLRequest(std::string(kCommunityHost) + "/invite_no_redirect.php"));
    driver.runLoop();
    social->loadPostRequestPage(social->postRequestWebView());
    driver.runLoop();
    // Reports a finished load by hand as well. The pending name alone must not be enough to post,
    // or the contacts would go out a second time here.
    social->webViewDidFinishLoad(*view);
    EXPECT_EQ(posted().size(), 1u);

    // A load finishing in the view before our page (another page) does not post either.
    social->requestForPosting = "show_invite_friends";
    // With this off the fake leaves a load open until finishLoad() is called, so the test can let
    // another page finish while the invitation's own page has not.
    view->finishesLoadsItself = false;
    social->showInviteFriends();
    view->loadRequest(web::URLRequest(std::string(kCommunityHost) + "/other.php"));
    view->finishLoad();
    driver.runLoop();
    EXPECT_EQ(posted().size(), 1u);

    // The next invitation reads the contacts again and posts once more.
    view->finishesLoadsItself = true;
    contactsFile(card("", "Bea", {"b@b"}));
    invite();
    // Exactly one script was added: the invitation that was interrupted above does not post its
    // contacts late.
    ASSERT_EQ(posted().size(), 2u);
    EXPECT_EQ(posted().back(), script("b%40b", "Bea", ""));
    // The redirect answering the form shows its target and ends the request.
    social->webViewDidReceiveServerRedirect(*view, std::string(kCommunityHost) + "/invited.php");
    driver.runLoop();
    EXPECT_EQ(social->requestForPosting, "");
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    // The request is over by now, so a further finished load finds nothing to send and the count
    // stays at 2.
    social->webViewDidFinishLoad(*view);
    EXPECT_EQ(posted().size(), 2u);
}

} // namespace
