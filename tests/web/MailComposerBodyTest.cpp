// What the mail composer shows of the body before sending: an HTML body as a page (no page
// scripts, no network, no navigation), a long one handed to the page a piece a turn, a plain
// body as text (the fake engine).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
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

namespace {

// The text that document.write calls in `script` hand the page, their JSON strings decoded.
std::string composerWrittenBy(const std::string& script) {
    std::string text;
    const std::string call = "document.write(";
    for (std::size_t at = script.find(call); at != std::string::npos; at = script.find(call, at)) {
        at += call.size();
        std::size_t end = at;
        // The argument is one JSON string: up to its closing quote, skipping escapes.
        for (++end; end < script.size() && script[end] != '"'; ++end)
            if (script[end] == '\\') ++end;
        text += nlohmann::json::parse(script.substr(at, end + 1 - at)).get<std::string>();
        at = end + 1;
    }
    return text;
}

// A report-like HTML body of about `bytes`, with characters of two to four bytes throughout, so
// that pieces of any length meet them at their ends.
std::string longComposerBody(std::size_t bytes, const std::string& mark) {
    std::string body = "<html><body>";
    for (int i = 0; body.size() < bytes; ++i)
        body += "<b>Period Start:</b> day " + std::to_string(i) + " " + mark + " é 🩸 ∑ &lt;tag&gt;<br/>";
    return body + "</body></html>";
}

TEST_F(MailComposerBodyTest, ALongHtmlBodyReachesThePageAPieceATurn) {
    struct Case {
        const char* name;
        std::size_t bytes;
        int shift; // bytes added in front, so that pieces end on every byte of a character
    };
    const Case cases[] = {{"a few pieces", 300 * 1024, 0},    {"shifted by one", 300 * 1024, 1},
                          {"shifted by two", 300 * 1024, 2},  {"shifted by three", 300 * 1024, 3},
                          {"megabytes", 3 * 1024 * 1024, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.clear();
        const std::string body = std::string(static_cast<std::size_t>(c.shift), 'x') + longComposerBody(c.bytes, c.name);
        auto composer = std::make_shared<mail::ComposeViewController>();
        composer->setSubject("Menolia Notes");
        auto window = show(composer);
        composer->setMessageBody(body, true);
        EXPECT_EQ(composer->message().body, body) << "the mail keeps the body whole";
        ASSERT_EQ(fakes.size(), 1u);
        const web::FakeWebView& page = *fakes.back();
        // Each turn of the loop hands the page at most one piece, and no piece is the body.
        std::size_t seen = 0;
        int turns = 0;
        for (; turns < 10000 && (foundation::OutsideWork::count() > 0 || turns == 0); ++turns) {
            foundation::RunLoop::main().runUntilIdle();
            EXPECT_LE(page.evaluations.size(), seen + 1) << "turn " << turns;
            seen = page.evaluations.size();
        }
        EXPECT_EQ(foundation::OutsideWork::count(), 0) << "the last piece ends the work";
        for (const auto& [html, folder] : page.htmlLoads) EXPECT_LT(html.size(), body.size() / 2);
        std::string written;
        for (const std::string& script : page.evaluations) {
            EXPECT_LT(script.size(), body.size() / 2) << "a piece, not the body";
            written += composerWrittenBy(script);
        }
        EXPECT_EQ(written.size(), body.size());
        EXPECT_TRUE(written == body) << "the pieces are the body, every character whole";
        ASSERT_FALSE(page.evaluations.empty());
        EXPECT_EQ(page.evaluations.front().rfind("document.open();", 0), 0u);
        EXPECT_NE(page.evaluations.back().find("document.close();"), std::string::npos);
    }
}

TEST_F(MailComposerBodyTest, ABodyGivenWhileALongOneIsWrittenStopsTheOldPieces) {
    const std::string first = longComposerBody(600 * 1024, "first");
    const std::string second = longComposerBody(400 * 1024, "second");
    auto composer = std::make_shared<mail::ComposeViewController>();
    auto window = show(composer);
    composer->setMessageBody(first, true);
    for (int i = 0; i < 3; ++i) foundation::RunLoop::main().runUntilIdle();
    const std::size_t firstPieces = fakes.back()->evaluations.size();
    ASSERT_GT(firstPieces, 0u);
    composer->setMessageBody(second, true);
    driver.settle();
    const auto& scripts = fakes.back()->evaluations;
    std::string written;
    for (std::size_t i = firstPieces; i < scripts.size(); ++i) written += composerWrittenBy(scripts[i]);
    // What came after the first body's pieces that were under way is the second body whole.
    const std::size_t begins = written.find("<html><body>");
    ASSERT_NE(begins, std::string::npos);
    EXPECT_TRUE(written.substr(begins) == second);
    EXPECT_EQ(written.find("first", begins), std::string::npos) << "nothing of the first after the second began";
    EXPECT_EQ(composer->message().body, second);
    EXPECT_EQ(foundation::OutsideWork::count(), 0);
}

} // namespace
