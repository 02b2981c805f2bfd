/*
 * Checks the web view that runs a page's scripts without showing it, the conversion between paths
 * and file addresses, and the fake view that stands in for an engine. A load call only queues the
 * work: the delegate's events and script messages arrive while `runLoop()` runs, so tests load,
 * run the loop and only then compare. `evaluate` answers directly, as text, with an empty string
 * where there is no value or the script fails. Pages and scripts are written to a temporary folder
 * that the fixture sets up.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"
#include "platform/web/FakeWebView.h"
#include "platform/web/HiddenWebView.h"
#include "tests/support/TestEnvironment.h"

using namespace web;
namespace fs = std::filesystem;

namespace {

// Notes the delegate calls in the order they come, so a test can compare the whole course of a
// load. `policy` is the answer given to a navigation, and `onFinish`, when set, runs inside the
// finish call, which lets a test use the view from there.
class RecordingDelegate : public WebViewDelegate {
public:
    std::vector<std::string> events;
    std::vector<std::string> askedURLs;
    std::vector<foundation::Error> errors;
    NavigationPolicy policy = NavigationPolicy::Allow;
    std::function<void(WebView&)> onFinish;

    NavigationPolicy decidePolicyForNavigation(WebView&, const NavigationAction& action) override {
        askedURLs.push_back(action.request.url);
        events.push_back("policy");
        return policy;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView& view) override {
        events.push_back("finish");
        if (onFinish) onFinish(view);
    }
    void webViewDidFailLoad(WebView&, const foundation::Error& error) override {
        events.push_back("fail");
        errors.push_back(error);
    }
};

// Keeps the script messages in the order they arrive, so tests can check both their number and
// their content.
class RecordingHandler : public ScriptMessageHandler {
public:
    std::vector<ScriptMessage> messages;
    void didReceiveScriptMessage(WebView&, const ScriptMessage& message) override { messages.push_back(message); }
};

// Makes the folders on the way first. The stream is a temporary that closes at the end of its
// statement, so the text is on disk before a page asks for it.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Gives each test a view with a recording delegate and a base folder for its pages. The base is a
// subfolder of the temporary one, which leaves room for files that exist but lie outside it. The
// delegate is declared after the view, yet both are built before the constructor's body runs, so
// it can be set there.
class HiddenWebViewTest : public testsupport::AppTest {
protected:
    HiddenWebViewTest() {
        base_ = folder_.path() / "page";
        fs::create_directories(base_);
        view_.setDelegate(delegate_);
    }

    fs::path base_;
    HiddenWebView view_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

} // namespace

TEST_F(HiddenWebViewTest, RunsInlineAndRelativeScriptsInPageOrderAndReportsTheFinishOnTheLoop) {
    writeFile(base_ / "a.js", "order.push('a');");
    writeFile(base_ / "lib" / "b.js", "order.push('b');");
    // Mixes what a page may hold: a tag in capitals, both kinds of quotes, a script inside a
    // comment, one whose type is not JavaScript, and one with both a source and a body. Each
    // pushes its own word, so the joined list shows what ran and in which order.
    const std::string html = R"(<!DOCTYPE html><html><head>
<script>var order = ['inline1'];</script>
<SCRIPT type="text/javascript" src="a.js"></SCRIPT>
<!-- <script>order.push('commented');</script> -->
<script type="text/template">order.push('template');</script>
<script src='lib/b.js'>order.push('ignored body');</script>
</head><body><script>
order.push('inline2');</script></body></html>)";

    view_.loadHTMLString(html, base_);
    EXPECT_TRUE(view_.isLoading());
    EXPECT_TRUE(delegate_->events.empty()) << "events come on the loop, not inside the call";
    EXPECT_EQ(view_.evaluate("order"), "") << "nothing runs before the loop";

    runLoop();
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"policy", "start", "finish"}));
    EXPECT_FALSE(view_.isLoading());
    // The words from the comment, the template and the body beside a source are missing, and the
    // files run at their place between the inline scripts.
    EXPECT_EQ(view_.evaluate("order.join(',')"), "inline1,a,b,inline2");
    // Joining with an empty part adds a closing slash, so the page's address is that of a folder.
    EXPECT_EQ(view_.url(), fileURLForPath(base_ / ""));
}

TEST_F(HiddenWebViewTest, EvaluateAnswersTheValueAsText) {
    view_.loadHTMLString("<script>var page = {n: 36.5, list: [1, 'x', null], ok: true};</script>", base_);
    runLoop();
    // A script and the text it should give. Strings come without quotes, numbers as JavaScript
    // prints them, and objects and lists as JSON. Undefined, null, a function, an object that
    // contains itself, a thrown error and a syntax error all give an empty text, so a caller can't
    // tell these apart. The last rows show that the page has neither a document nor a window.
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"1 + 1", "2"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"page.n", "36.5"},
        {"1e21", "1e+21"},
        {"0/0", "NaN"},
        {"page.ok", "true"},
        {"!page.ok", "false"},
        {"'plain text'", "plain text"},
        {"'\\u00e4\\u2028'", "\xC3\xA4\xE2\x80\xA8"},
        {"undefined", ""},
        {"null", ""},
        {"page", R"({"n":36.5,"list":[1,"x",null],"ok":true})"},
        {"page.list", R"([1,"x",null])"},
        {"(function () {})", ""},
        {"var loop = {}; loop.self = loop; loop", ""},
        {"throw new Error('no')", ""},
        {"TTCModule.get_ovulations(", ""},
        {"missingName", ""},
        {"typeof document", "undefined"},
        {"typeof window", "undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(view_.evaluate(c.script), c.expected) << c.script;
    EXPECT_EQ(view_.evaluate("page.n"), "36.5") << "an exception leaves the page usable";
}

TEST_F(HiddenWebViewTest, EvaluateBeforeAnyLoadAnswersNothing) {
    // Even a sum that needs nothing from a page gives an empty text until one is loaded.
    EXPECT_EQ(view_.evaluate("1 + 1"), "");
}

TEST_F(HiddenWebViewTest, AScriptThatThrowsDoesNotStopThePage) {
    // Reading a property of null throws after `a` was set. The first script ends there but keeps
    // its value, and the second still runs, so the sum is 1 + 2 = 3.
    view_.loadHTMLString("<script>var a = 1; null.x;</script><script>var b = 2;</script>", base_);
    runLoop();
    EXPECT_EQ(delegate_->events.back(), "finish");
    EXPECT_EQ(view_.evaluate("a + b"), "3");
}

TEST_F(HiddenWebViewTest, APagesDialogsAreAnsweredAtOnce) {
    // As a page without a dialog of its own is answered: dismissed, not confirmed, no text.
    view_.loadHTMLString("<script>var answers = [String(alert('Saved')), confirm('Delete?'), prompt('Name?', 'Ann')];"
                         " var after = 'went on';</script>",
                         base_);
    runLoop();
    // The page wraps the alert's undefined in `String` because JSON writes an undefined list entry
    // as null, which would look just like the answer of the prompt.
    EXPECT_EQ(view_.evaluate("JSON.stringify(answers)"), "[\"undefined\",false,null]");
    EXPECT_EQ(view_.evaluate("after"), "went on");
}

TEST_F(HiddenWebViewTest, ScriptsOutsideTheBaseFolderFailTheLoadAndNothingOfThePageRuns) {
    // The file does exist, so a failure comes from where it lies and not from its absence.
    writeFile(folder_.path() / "outside.js", "var escaped = true;");
    writeFile(base_ / "ok.js", "var okRan = true;");
    // Both links sit inside the base folder and their addresses look harmless as text; only
    // following them shows that they lead out.
    fs::create_symlink(folder_.path() / "outside.js", base_ / "link.js");
    fs::create_directory_symlink(folder_.path(), base_ / "up");
    // Ways to name a script that is not in the base folder: an absolute path, steps upward both
    // plain and written with percent escapes, links, and addresses with a scheme or a host. An
    // empty source is refused with the same error.
    const std::string sources[] = {
        (folder_.path() / "outside.js").string(), // absolute
        "../outside.js",
        "sub/../../outside.js",
        "%2e%2e/outside.js",
        "link.js",     // a link leading out
        "up/outside.js",
        "file:///etc/hostname",
        "http://127.0.0.1:1/outside.js",
        "//127.0.0.1/outside.js",
        "",
    };
    for (const auto& src : sources) {
        // Emptied for each source, so that the last entry belongs to its own load.
        delegate_->events.clear();
        delegate_->errors.clear();
        // The refused script comes last, behind an inline one and an allowed file. As neither of
        // those may have run, all sources have to be checked before the first script starts.
        view_.loadHTMLString("<script>var inlineRan = true;</script><script src=\"ok.js\"></script>"
                             "<script src=\"" + src + "\"></script>",
                             base_);
        runLoop();
        // Stops the test here on a mismatch, since the checks below read the last error, and the
        // list is empty if none was reported.
        ASSERT_EQ(delegate_->events.back(), "fail") << src;
        EXPECT_EQ(delegate_->errors.back().domain, WebViewErrorDomain);
        EXPECT_EQ(delegate_->errors.back().code, WebViewErrorScriptNotAllowed) << src;
        EXPECT_EQ(view_.evaluate("typeof escaped"), "undefined") << src;
        EXPECT_EQ(view_.evaluate("typeof inlineRan"), "undefined") << src;
        EXPECT_EQ(view_.evaluate("typeof okRan"), "undefined") << src;
    }
}

TEST_F(HiddenWebViewTest, AMissingScriptFailsTheLoadAndLeavesAnEmptyPage) {
    view_.loadHTMLString("<script>var first = 1;</script>", base_);
    runLoop();
    // Makes sure the first page really ran; otherwise its missing value at the end would prove
    // nothing.
    ASSERT_EQ(view_.evaluate("first"), "1");

    view_.loadHTMLString("<script src=\"missing.js\"></script>", base_);
    runLoop();
    EXPECT_EQ(delegate_->events.back(), "fail");
    // A file that is allowed but can't be read has an error code of its own, apart from the one
    // for a script outside the base folder.
    EXPECT_EQ(delegate_->errors.back().code, WebViewErrorScriptUnreadable);
    EXPECT_EQ(view_.evaluate("first"), "") << "the earlier page is gone";
    EXPECT_FALSE(view_.isLoading());
}

TEST_F(HiddenWebViewTest, LoadsAPageFileByItsAddressWithItsFolderAsBase) {
    writeFile(base_ / "my page.html", "<script src=\"lib/x.js\"></script>");
    writeFile(base_ / "lib" / "x.js", "var fromFile = 'yes';");
    URLRequest request;
    request.url = fileURLForPath(base_ / "my page.html");
    // The space has to be escaped in the address and turned back into a space when the file is
    // opened.
    EXPECT_NE(request.url.find("my%20page.html"), std::string::npos);
    view_.loadRequest(request);
    runLoop();
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"policy", "start", "finish"}));
    // The delegate is asked about the same address that was requested, and the view keeps it in
    // its escaped form. The script's relative source is found from the page's own folder.
    EXPECT_EQ(delegate_->askedURLs, std::vector<std::string>{request.url});
    EXPECT_EQ(view_.evaluate("fromFile"), "yes");
    EXPECT_EQ(view_.url(), request.url);
}

TEST_F(HiddenWebViewTest, AddressesThatAreNotReadableLocalFilesFail) {
    // In turn: a file that is not there, a folder in place of a file, another scheme, a file on
    // another host, and text that is no address. All five end in the same error code.
    for (const std::string& url : {fileURLForPath(base_ / "absent.html"), fileURLForPath(base_),
                                  std::string("https://127.0.0.1/page.html"), std::string("file://otherhost/x.html"),
                                  std::string("not an address")}) {
        delegate_->events.clear();
        view_.loadRequest(URLRequest{url});
        runLoop();
        ASSERT_FALSE(delegate_->events.empty()) << url;
        EXPECT_EQ(delegate_->events.back(), "fail") << url;
        EXPECT_EQ(delegate_->errors.back().code, WebViewErrorCannotLoadPage) << url;
    }
}

TEST_F(HiddenWebViewTest, ACancelledNavigationLoadsNothingAndKeepsThePage) {
    view_.loadHTMLString("<script>var kept = 'old';</script>", base_);
    runLoop();
    delegate_->events.clear();
    delegate_->policy = NavigationPolicy::Cancel;
    view_.loadHTMLString("<script>var kept = 'new';</script>", base_);
    runLoop();
    // The delegate is asked, and then nothing more happens: no start, no finish and no failure, so
    // a caller that waits for an end gets none after a cancel.
    EXPECT_EQ(delegate_->events, std::vector<std::string>{"policy"});
    EXPECT_EQ(view_.evaluate("kept"), "old");
    EXPECT_FALSE(view_.isLoading());
}

TEST_F(HiddenWebViewTest, OnlyTheNewestLoadRunsAndReports) {
    view_.loadHTMLString("<script>var which = 'first';</script>", base_);
    // Replaces the first load before the loop has run. The first is dropped without a word, so the
    // delegate hears of a single load.
    view_.loadHTMLString("<script>var which = 'second';</script>", base_);
    runLoop();
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"policy", "start", "finish"}));
    EXPECT_EQ(view_.evaluate("which"), "second");

    delegate_->events.clear();
    view_.loadHTMLString("<script>var which = 'stopped';</script>", base_);
    // Stopping before the loop runs takes the load back altogether: the delegate is not even asked
    // for its policy, and the earlier page stays.
    view_.stopLoading();
    runLoop();
    EXPECT_TRUE(delegate_->events.empty());
    EXPECT_EQ(view_.evaluate("which"), "second");
}

TEST_F(HiddenWebViewTest, TheFinishMayEvaluateAndReload) {
    std::vector<std::string> seen;
    delegate_->onFinish = [&](WebView& view) {
        seen.push_back(view.evaluate("step"));
        // Loads again only after the first finish; without this condition each finish would start
        // another load. One run of the loop carries both loads to their end.
        if (seen.size() == 1) view.loadHTMLString("<script>var step = 2;</script>", base_);
    };
    view_.loadHTMLString("<script>var step = 1;</script>", base_);
    runLoop();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
}

TEST_F(HiddenWebViewTest, ScriptMessagesReachTheirNamedHandlersOnTheLoop) {
    auto handler = std::make_shared<RecordingHandler>();
    view_.addScriptMessageHandler("chart", handler);
    view_.loadHTMLString("<script>webkit.messageHandlers.chart.postMessage({loaded: true, n: [1, 2]});</script>",
                         base_);
    runLoop();
    ASSERT_EQ(handler->messages.size(), 1u);
    EXPECT_EQ(handler->messages[0].name, "chart");
    // The body arrives as a JSON value and not as text, so objects and lists can be compared
    // directly.
    EXPECT_EQ(handler->messages[0].body, nlohmann::json::parse(R"({"loaded": true, "n": [1, 2]})"));

    // `evaluate` returns before its message is delivered. The handler hears it on the next run of
    // the loop, so it is not called in the middle of an evaluation.
    view_.evaluate("webkit.messageHandlers.chart.postMessage('again')");
    EXPECT_EQ(handler->messages.size(), 1u) << "delivered on the loop";
    runLoop();
    ASSERT_EQ(handler->messages.size(), 2u);
    EXPECT_EQ(handler->messages[1].body, "again");

    // Taking the handler away also removes its name from the page that is already loaded. A later
    // post is then an error in the script, which `evaluate` answers with an empty text.
    view_.removeScriptMessageHandler("chart");
    EXPECT_EQ(view_.evaluate("typeof webkit.messageHandlers.chart"), "undefined");
    EXPECT_EQ(view_.evaluate("webkit.messageHandlers.chart.postMessage(1)"), "");
    runLoop();
    EXPECT_EQ(handler->messages.size(), 2u);
}

TEST_F(HiddenWebViewTest, NothingIsDeliveredToAViewOrHandlerThatHasGone) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto handler = std::make_shared<RecordingHandler>();
    {
        HiddenWebView view;
        view.setDelegate(delegate);
        view.addScriptMessageHandler("x", handler);
        view.loadHTMLString("<script>var a = 1;</script>", base_);
        runLoop();
        // Leaves two things waiting when the view goes at the end of the block: a message and a
        // load. The test keeps the delegate and the handler alive, so a late delivery would be
        // noted.
        view.evaluate("webkit.messageHandlers.x.postMessage(1)");
        view.loadHTMLString("<script>var a = 2;</script>", base_);
    }
    // Drops the events of the first, finished load; whatever is in the list afterwards came once
    // the view was gone.
    delegate->events.clear();
    runLoop();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(handler->messages.empty());

    auto gone = std::make_shared<RecordingHandler>();
    view_.addScriptMessageHandler("y", gone);
    // The test gives up its handler while the name is still registered. The page posts to it all
    // the same, and the load has to reach its finish.
    gone.reset();
    view_.loadHTMLString("<script>webkit.messageHandlers.y.postMessage(1);</script>", base_);
    runLoop();
    EXPECT_EQ(delegate_->events.back(), "finish");
}

// A page that no handler listens to runs its scripts when it is first asked, and then only
// once; what it shows is what it would have shown had they run at its load.
TEST_F(HiddenWebViewTest, APageNobodyListensToRunsItsScriptsOnceWhenFirstAsked) {
    // `started` records whether the handler existed from the page's point of view while its
    // scripts ran. Posting to a name that is not there throws, so the page catches it and goes on.
    view_.loadHTMLString("<script>var count = 0; var started = typeof webkit.messageHandlers.late;"
                         " try { webkit.messageHandlers.late.postMessage('at load'); } catch (e) {}</script>",
                         base_);
    runLoop();
    EXPECT_EQ(delegate_->events.back(), "finish") << "the load reports as before";

    // A handler that comes after the load does not hear what the page said while loading.
    auto late = std::make_shared<RecordingHandler>();
    view_.addScriptMessageHandler("late", late);
    // This first question sets the waiting scripts going, which set `count` to 0 before the step
    // to 1. A second run would reset it, and the next answer would be 1 again instead of 2.
    EXPECT_EQ(view_.evaluate("++count"), "1");
    EXPECT_EQ(view_.evaluate("++count"), "2") << "the scripts ran once";
    // The handler was added before the scripts ran, yet the page must not see it: they run with
    // the handlers known at the load.
    EXPECT_EQ(view_.evaluate("started"), "undefined");
    view_.evaluate("webkit.messageHandlers.late.postMessage('later')");
    runLoop();
    ASSERT_EQ(late->messages.size(), 1u);
    EXPECT_EQ(late->messages[0].body, "later");
    // With the handler gone nobody listens again, so the pages below go back to waiting until they
    // are asked.
    view_.removeScriptMessageHandler("late");

    // A page that is replaced before anyone asks never runs.
    view_.loadHTMLString("<script>var first = 1;</script>", base_);
    runLoop();
    view_.loadHTMLString("<script>var second = 2;</script>", base_);
    runLoop();
    EXPECT_EQ(view_.evaluate("typeof first"), "undefined");
    EXPECT_EQ(view_.evaluate("second"), "2");

    // A failed load leaves an empty page, not the one waiting before it.
    view_.loadHTMLString("<script>var third = 3;</script>", base_);
    runLoop();
    view_.loadHTMLString("<script src='missing.js'></script>", base_);
    runLoop();
    EXPECT_EQ(delegate_->events.back(), "fail");
    EXPECT_EQ(view_.evaluate("typeof third"), "undefined");
    EXPECT_EQ(view_.evaluate("typeof second"), "undefined");
}

TEST_F(HiddenWebViewTest, NoDelegateIsANormalCase) {
    HiddenWebView view;
    // With no delegate to ask, the navigation goes ahead as if it had been allowed.
    view.loadHTMLString("<script>var a = 5;</script>", base_);
    runLoop();
    EXPECT_EQ(view.evaluate("a"), "5");
}

TEST_F(HiddenWebViewTest, FileAddressesRoundTrip) {
    // Each odd character has a reason. The space and the two bytes of ü must be escaped in an
    // address, # and ? would begin a fragment or a query, and a bare % would be read as an escape
    // on the way back.
    const fs::path path = "/tmp/a b/ü%#?.html";
    const std::string url = fileURLForPath(path);
    EXPECT_EQ(url, "file:///tmp/a%20b/%C3%BC%25%23%3F.html");
    EXPECT_EQ(pathFromFileURL(url), path);
    // The host localhost means this machine, the same as no host at all. In the next check the
    // query and the fragment are cut off, as they are not part of the path.
    EXPECT_EQ(pathFromFileURL("file://localhost/x/y.html"), fs::path("/x/y.html"));
    EXPECT_EQ(pathFromFileURL("file:///x/y.html?q=1#top"), fs::path("/x/y.html"));
    // No path comes back for an escaped zero byte, for an escape cut short or for an address that
    // is not a file's.
    EXPECT_FALSE(pathFromFileURL("file:///x/%00y"));
    EXPECT_FALSE(pathFromFileURL("file:///x/%2"));
    EXPECT_FALSE(pathFromFileURL("https://127.0.0.1/x"));
}

TEST_F(HiddenWebViewTest, TheShippedModulePagesLoad) {
    // Reads the pages from the program's own resources, so this test notices when they and the
    // engine no longer fit together.
    const fs::path package = foundation::Folders::resources() / "ttc";
    view_.loadRequest(URLRequest{fileURLForPath(package / "ttc.html")});
    runLoop();
    ASSERT_EQ(delegate_->events.back(), "finish");
    EXPECT_EQ(view_.evaluate("typeof TTCModule.get_ovulations"), "function");
    EXPECT_EQ(view_.evaluate("typeof TTCModule.get_ovulation_with_coverline"), "function");
    // No chart has been loaded on this page, so there are 0 images, and asking for the first one
    // gives nothing.
    EXPECT_EQ(view_.evaluate("TTCModule.get_chart_images_count({\"platform\":\"ios\"})"), "0");
    EXPECT_EQ(view_.evaluate("TTCModule.get_chart_image(0, {\"platform\":\"ios\"})"), "");
    EXPECT_EQ(view_.evaluate("TTCModule.get_ovulations("), "") << "a syntax error answers nothing";

    for (const char* page : {"ttc_chart.html", "ttc_chart_preview.html"}) {
        delegate_->events.clear();
        view_.loadRequest(URLRequest{fileURLForPath(package / page)});
        runLoop();
        ASSERT_EQ(delegate_->events.back(), "finish") << page;
        EXPECT_EQ(view_.evaluate("typeof TTCModule.load_chart"), "function") << page;
        EXPECT_EQ(view_.evaluate("TTCModule.load_chart([], {}, {\"platform\":\"ios\",\"kind\":\"ttc\"})"), "");
        // An empty answer from `load_chart` could also mean that it threw. This looks for the
        // chart's height instead, which is a number only if there is a chart object.
        EXPECT_EQ(view_.evaluate("typeof chart.height"), "number") << page;
        EXPECT_EQ(view_.evaluate("TTCModule.get_chart_images_count({})"), "0") << page;
    }

    auto info = nlohmann::json::parse(*foundation::readFile(package / "info.json"));
    EXPECT_TRUE(info["version"].is_number_integer());
    EXPECT_GE(info["version"].get<int>(), 1);
}

// The fake engine other screens' tests steer.
class FakeWebViewTest : public testsupport::AppTest {};

TEST_F(FakeWebViewTest, RecordsAnswersAndReportsAsTold) {
    FakeWebView fake;
    auto delegate = std::make_shared<RecordingDelegate>();
    fake.setDelegate(delegate);
    // The answer is registered under the beginning of a call, so it serves whatever arguments
    // follow.
    fake.answer("TTCModule.get_ovulations(", R"({"status":1,"ovulations":[]})");
    EXPECT_EQ(fake.evaluate("TTCModule.get_ovulations([20240101], {}, {})"), R"({"status":1,"ovulations":[]})");
    // A script with no registered answer gives an empty text, as a failing one does in the hidden
    // view, and is recorded all the same; hence the two evaluations below.
    EXPECT_EQ(fake.evaluate("other()"), "");
    EXPECT_EQ(fake.evaluations.size(), 2u);

    fake.loadHTMLString("<p>", "/pages");
    EXPECT_TRUE(fake.isLoading());
    runLoop();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"policy", "start", "finish"}));

    // From here a load stops after its start and stays open until the test ends it, here with a
    // failure whose code, 7, has to reach the delegate unchanged.
    fake.finishesLoadsItself = false;
    delegate->events.clear();
    fake.loadRequest(URLRequest{"https://127.0.0.1/chart"});
    runLoop();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"policy", "start"}));
    fake.failLoad(foundation::Error("test", 7));
    runLoop();
    EXPECT_EQ(delegate->events.back(), "fail");
    EXPECT_EQ(delegate->errors.back().code, 7);
    // Only `loadRequest` is counted here; the page given as a string before is not a request.
    EXPECT_EQ(fake.requests.size(), 1u);

    delegate->policy = NavigationPolicy::Cancel;
    NavigationAction action;
    action.request.url = "ios:chart_loaded";
    action.type = NavigationType::LinkActivated;
    // Asks the delegate straight away and hands its answer back, with no run of the loop in
    // between.
    EXPECT_EQ(fake.simulateNavigation(action), NavigationPolicy::Cancel);
    EXPECT_EQ(delegate->askedURLs.back(), "ios:chart_loaded");

    auto handler = std::make_shared<RecordingHandler>();
    fake.addScriptMessageHandler("h", handler);
    // The nested braces make a JSON object with the key `a`. The message after it goes to a name
    // without a handler and is dropped, so just one arrives.
    fake.simulateScriptMessage("h", {{"a", 1}});
    fake.simulateScriptMessage("other", 2);
    runLoop();
    ASSERT_EQ(handler->messages.size(), 1u);
    EXPECT_EQ(handler->messages[0].body["a"], 1);
}
