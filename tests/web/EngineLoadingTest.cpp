#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/web/HiddenWebView.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Whether a shared library whose file name starts with `name` is mapped into this process.
bool loaded(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + name) != std::string::npos;
}

class EngineLoadingTest : public testsupport::AppTest {};

// The web engine and the toolkit load with the first call that needs them, and every call
// then reaches them as if they had been there from the start.
TEST_F(EngineLoadingTest, TheEngineLoadsWhenAPageFirstNeedsIt) {
    for (const char* library : {"libwebkitgtk-6.0.so", "libgtk-4.so", "libjavascriptcoregtk-6.0.so", "libsoup-3.0.so"})
        EXPECT_FALSE(loaded(library)) << library << " is loaded before any page";

    web::HiddenWebView view;
    view.loadHTMLString("<script>var answer = [6, 7].reduce(function (a, b) { return a * b; });</script>",
                        folder_.path());
    runLoop();
    EXPECT_FALSE(loaded("libwebkitgtk-6.0.so")) << "a page nobody asked about yet";
    EXPECT_EQ(view.evaluate("answer"), "42");
    EXPECT_EQ(view.evaluate("JSON.stringify({list: [1.5, 'x']})"), R"({"list":[1.5,"x"]})");
    for (const char* library : {"libwebkitgtk-6.0.so", "libgtk-4.so", "libjavascriptcoregtk-6.0.so"})
        EXPECT_TRUE(loaded(library)) << library;

    // The toolkit's own calls work from here on, with or without a display.
    const bool display = web::WebKitWebView::displayAvailable();
    EXPECT_EQ(display, web::WebKitWebView::displayAvailable());
    if (!display) {
        EXPECT_FALSE(web::WebKitWebView::hasPendingWork());
    }
}

} // namespace
