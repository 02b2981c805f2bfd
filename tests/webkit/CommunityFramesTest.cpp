// Frames a community page loads by itself, on the real engine: objects and embeds of another
// site, a frame its script sends away, a frame's meta refresh, a frame that moves itself on.
// None is a navigation of the page: no browser opens over the community, no page screen is
// pushed, nothing of the other site loads in the community view or reaches its bridge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "community/WebSocialController.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PageNavigator.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"
#include "tests/webkit/CommunityScreen.h"

namespace communityframes {

struct Bridge : web::ScriptMessageHandler {
    std::vector<web::ScriptMessage> messages;
    void didReceiveScriptMessage(web::WebView&, const web::ScriptMessage& message) override { messages.push_back(message); }
};

class CommunityFramesTest : public communitytest::CommunityScreenTest {
protected:
    void SetUp() override {
        CommunityScreenTest::SetUp();
        showCommunity();
    }

    testsupport::LocalHttpServer elsewhere;
};

TEST_F(CommunityFramesTest, FramesAPageLoadsByItselfStayInThePage) {
    // Another site's pages tell the bridge they were shown.
    const std::string foreign = elsewhere.baseURL();
    for (const char* path : {"object.html", "embed.html", "sent.html", "refreshed.html", "left.html"})
        elsewhere.serve(std::string("/") + path,
                        std::string("<html><head><title>Foreign</title></head><body>foreign<script>"
                                    "try { webkit.messageHandlers.NativeAppInterface.postMessage({foreign: '") +
                            path + "'}); } catch (e) {}</script></body></html>",
                        200, "text/html");
    site.addPage("refresher.php", "Refresher", "<meta http-equiv=\"refresh\" content=\"0; url=" + foreign + "refreshed.html\">");
    site.addPage("mover.php", "Mover", "<script>setTimeout(function () { location.href = 'moved.php'; }, 0);</script>");
    site.addPage("moved.php", "Moved", "<p style=\"font-size: 30px\">moved on</p>");
    site.addPage("leaver.php", "Leaver",
                 "<script>setTimeout(function () { location.href = '" + foreign + "left.html'; }, 0);</script>");

    const struct {
        std::string name, path, body;
        std::string framed; // a page of the site the frame shows in the end; empty: none
    } pages[] = {
        {"an object of another site", "object-page.php", "<h1>Object</h1><object type=\"text/html\" data=\"" + foreign + "object.html\"></object>", ""},
        {"an embed of another site", "embed-page.php", "<h1>Embed</h1><embed type=\"text/html\" src=\"" + foreign + "embed.html\">", ""},
        {"an empty frame the page's script sends away", "sending-page.php",
         "<h1>Sending</h1><iframe></iframe><script>frames[0].location.href = '" + foreign + "sent.html';</script>", ""},
        {"a frame whose meta refresh leads out", "refresh-page.php", "<h1>Refresh</h1><iframe src=\"refresher.php\"></iframe>", ""},
        {"a frame of the site that moves itself on", "moving-page.php", "<h1>Moving</h1><iframe src=\"mover.php\"></iframe>", "moved.php"},
        {"a frame of the site that moves itself out", "leaving-page.php", "<h1>Leaving</h1><iframe src=\"leaver.php\"></iframe>", ""},
    };
    for (const auto& page : pages) site.addPage(page.path, "Framing", page.body);

    auto view = social->session()->webView();
    auto bridge = std::make_shared<Bridge>();
    // A view's own handler of the name comes before the configuration's: it hears all.
    view->addScriptMessageHandler(WebSocialController::kNativeAppInterfaceName, bridge);
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        bridge->messages.clear();
        social->presentVisitableForSession(social->session(), site.url(page.path), web::VisitAction::Advance, false, "");
        driver.settle();

        EXPECT_EQ(nav->viewControllers().size(), 2u) << "no page screen pushed";
        EXPECT_FALSE(social->presentedViewController()) << "no browser over the community";
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_EQ(view->url(), site.url(page.path));
        EXPECT_EQ(view->title(), "Framing");
        EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().front().path;
        for (const auto& message : bridge->messages) EXPECT_EQ(message.body.dump().find("foreign"), std::string::npos) << message.body.dump();
        if (const char* shots = std::getenv("MENOLIA_SHOTS"))
            driver.snapshot(std::filesystem::path(shots) / ("frames-" + page.path + ".png"));
        if (!page.framed.empty()) {
            EXPECT_TRUE(site.lastRequest("/" + page.framed)) << "the frame moved on in place";
            EXPECT_EQ(view->engine()->evaluate("frames[0].location.pathname"), "/" + page.framed);
        }
        nav->popViewController(false);
        driver.settle();
    }
    view->engine()->removeScriptMessageHandler(WebSocialController::kNativeAppInterfaceName);
}

} // namespace communityframes
