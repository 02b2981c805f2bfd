// Push-named pages and invitations on the real engine, against the site stand-in: the hidden
// post-request view carries the session to open_page.php and its redirect is pushed over the
// community; the contacts are posted to the invitation page once and its answer is pushed.
#include <gtest/gtest.h>

#include "community/WebSocialController.h"
#include "platform/contacts/ContactStore.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/UITest.h"
#include "tests/webkit/CommunityScreen.h"

namespace {

class CommunityOpenPageInviteTest : public communitytest::CommunityScreenTest {
protected:
    void SetUp() override {
        CommunityScreenTest::SetUp();
        site.acceptToken("tok", "ann@example.com");
        showCommunity(0, [](WebSocialController& controller) {
            controller.accountStatus = 2;
            controller.authenticationToken = "tok";
        });
        ASSERT_EQ(content(), webHost + "/following.php") << "signed in";
    }
    void TearDown() override {
        CommunityScreenTest::TearDown();
        contacts::ContactStore::setAccessAnswer(std::nullopt);
    }
    std::string pushed() const {
        auto page = std::dynamic_pointer_cast<web::VisitableViewController>(nav->viewControllers().back());
        return nav->viewControllers().size() > 1 && page ? page->visitableURL() : "none";
    }
    void addressBook() {
        std::filesystem::create_directories(contacts::ContactStore::folder());
        ASSERT_TRUE(foundation::writeFileAtomically(
            contacts::ContactStore::folder() / "contacts.vcf",
            "BEGIN:VCARD\nN:Lee;Zo\xC3\xAB;;;\nEMAIL:a@b.c\nEND:VCARD\n"
            "BEGIN:VCARD\nN:;Bea;;;\nEMAIL:b@b.b\nEMAIL:c@c.c\nEMAIL:nobody\nEND:VCARD\n"
            "BEGIN:VCARD\nN:;Ann;;;\nEMAIL:x.y@z.com\nEND:VCARD\n"));
        contacts::ContactStore::setAuthorizationStatus(contacts::AuthorizationStatus::authorized);
    }
    void invite() {
        social->handleOutsideLink(social->session(), "menolia://invite_friends");
        driver.settle();
    }
};

TEST_F(CommunityOpenPageInviteTest, PushNamedPageIsRequestedWithTheSessionAndPushedOverTheCommunity) {
    const auto shown = social->topViewController();
    // As the home screen does when a push message arrives while the community is open.
    social->openPageData = nlohmann::json{{"type", "post"}, {"post_id", 12}};
    social->visitOpenPage();
    driver.settle();
    const auto asked = requests("/open_page.php");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].query, "type=post&post_id=12");
    EXPECT_NE(asked[0].cookie.find(testsupport::CommunitySite::kSessionCookieName), std::string::npos);
    EXPECT_EQ(pushed(), webHost + "/post.php?id=12");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(social->topViewController(), shown) << "the content area is unchanged";
    EXPECT_EQ(content(), webHost + "/following.php");
    EXPECT_EQ(social->requestForPosting, "");
    // The navigator's view fetched the page with the session; the hidden view never loaded it.
    const auto pages = requests("/post.php");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].cookie.find(testsupport::CommunitySite::kSessionCookieName), std::string::npos);
    EXPECT_NE(social->session()->webView()->engine()->evaluate("document.body.innerText").find("Signed in as ann@example.com"),
              std::string::npos);
}

TEST_F(CommunityOpenPageInviteTest, ContactsArePostedOnceAndTheAnswerIsPushed) {
    addressBook();
    // The link as the user taps it; on this width it wraps over two lines, with another link
    // at the centre of its whole box.
    auto page = social->session()->webView()->engine();
    ASSERT_EQ(page->evaluate("String(document.querySelector('a[href=\"menolia://invite_friends\"]').getClientRects().length)"),
              "2");
    ASSERT_TRUE(driver.tapLink("Invite friends"));
    driver.settle();
    const auto posts = requests("/show_invite_friends.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_NE(posts[0].cookie.find(testsupport::CommunitySite::kSessionCookieName), std::string::npos);
    EXPECT_EQ(posts[0].fields, (std::map<std::string, std::string>{{"emails", "x%2Ey%40z%2Ecom,a%40b%2Ec"},
                                                                   {"first_names", "Ann,Zo\xC3\xAB"},
                                                                   {"last_names", ",Lee"}}));
    EXPECT_EQ(pushed(), webHost + "/invited.php?count=2");
    EXPECT_EQ(social->requestForPosting, "");
    EXPECT_EQ(content(), webHost + "/following.php");

    // Later finished loads of the view post nothing.
    social->webViewDidFinishLoad(*social->postRequestWebView()->engine());
    social->loadPostRequestPage(social->postRequestWebView());
    driver.settle();
    EXPECT_EQ(requests("/show_invite_friends.php").size(), 1u);
}

TEST_F(CommunityOpenPageInviteTest, AnswerWithoutRedirectSendsTheContactsNoMore) {
    addressBook();
    site.setInviteRedirects(false);
    invite();
    ASSERT_EQ(requests("/show_invite_friends.php").size(), 1u);
    EXPECT_EQ(social->requestForPosting, "show_invite_friends") << "no redirect cleared it";
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The view loads again, our page and a page of the site: the contacts stay home.
    social->loadPostRequestPage(social->postRequestWebView());
    driver.settle();
    social->postRequestWebView()->loadRequest(WebSocialController::pageRequest(webHost + "/chats.php"));
    driver.settle();
    EXPECT_EQ(requests("/show_invite_friends.php").size(), 1u);
    EXPECT_EQ(social->postRequestWebView()->engine()->evaluate("document.title"), "Chats");

    // A new invitation posts once more.
    site.setInviteRedirects(true);
    invite();
    EXPECT_EQ(requests("/show_invite_friends.php").size(), 2u);
    EXPECT_EQ(pushed(), webHost + "/invited.php?count=2");
}

} // namespace
