// What the mail composer shows of the body before sending: an HTML body as a page (no page
// scripts, no network, no navigation), a plain body as text (the fake engine).
#include <gtest/gtest.h>

#include "platform/mail/ComposeViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/UITest.h"

namespace {

class MailComposerBodyTest : public testsupport::UITest {
protected:
    void SetUp() override {
        ui::WebView::setEngineFactory([this](ui::Size) {
            fakes.push_back(std::make_shared<web::FakeWebView>());
            return fakes.back();
        });
    }
    void TearDown() override { ui::WebView::setEngineFactory(nullptr); }

    // The shown web views and the texts of the shown labels under `root`.
    static void collect(ui::View& root, std::vector<ui::WebView*>& pages, std::vector<std::string>& texts) {
        if (root.isHidden()) return;
        if (auto* page = dynamic_cast<ui::WebView*>(&root)) pages.push_back(page);
        if (auto* label = dynamic_cast<ui::Label*>(&root)) texts.push_back(label->text());
        for (auto& sub : root.subviews()) collect(*sub, pages, texts);
    }

    std::vector<std::shared_ptr<web::FakeWebView>> fakes;
};

TEST_F(MailComposerBodyTest, AnHtmlBodyIsAPageAndAPlainBodyIsText) {
    const std::string html = "<html><body><b>Period Start:</b> Mar 01, 2015<br/>&lt;ok&gt; &amp; fine"
                             "<script>alert(1)</script></body></html>";
    const std::string plain = "Keep <this> & that as typed";
    struct Step {
        const char* name;
        std::string body;
        bool isHTML;
    };
    const Step steps[] = {{"an HTML body", html, true}, {"a plain body in its place", plain, false}, {"HTML again", html, true}};
    auto composer = std::make_shared<mail::ComposeViewController>();
    composer->setSubject("Menolia Notes");
    show(composer);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        composer->setMessageBody(s.body, s.isHTML);
        composer->setToRecipients({"someone@example.com"}); // a later change keeps the body as it is
        runLoop();
        std::vector<ui::WebView*> pages;
        std::vector<std::string> texts;
        collect(*composer->view(), pages, texts);
        for (const std::string& text : texts) {
            EXPECT_EQ(text.find("<b>"), std::string::npos) << text;
            EXPECT_EQ(text.find("&lt;"), std::string::npos) << text;
        }
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Subject: Menolia Notes"), texts.end());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), plain) != texts.end(), !s.isHTML) << "the plain body as typed";
        ASSERT_EQ(pages.size(), s.isHTML ? 1u : 0u);
        if (!s.isHTML) continue;
        ASSERT_EQ(fakes.size(), 1u) << "one page for the composer";
        const auto& page = *fakes.back();
        ASSERT_FALSE(page.htmlLoads.empty());
        EXPECT_EQ(page.htmlLoads.back().first, html);
        if (&s == &steps[0]) {
            EXPECT_EQ(page.htmlLoads.size(), 1u) << "loaded with the body, not with every change of the mail";
        }
        EXPECT_TRUE(page.htmlLoads.back().second.empty()) << "no folder to read from";
        EXPECT_FALSE(page.pageScriptsEnabled);
        EXPECT_FALSE(page.networkEnabled);
        EXPECT_EQ(page.url(), "about:blank");
        EXPECT_FALSE(page.isLoading()) << "the body itself is allowed";
        // A link in the body goes nowhere: the composer stays on the body.
        for (const char* link : {"https://example.com/", "mailto:someone@example.com", "file:///etc/passwd"}) {
            web::NavigationAction tap;
            tap.request.url = link;
            tap.type = web::NavigationType::LinkActivated;
            EXPECT_EQ(fakes.back()->simulateNavigation(tap), web::NavigationPolicy::Cancel) << link;
        }
    }
}

} // namespace
