// The headless system browser: redirects followed to the first address of another scheme.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/SystemBrowser.h"
#include "tests/support/LocalHttpServer.h"

namespace {

using Reply = testsupport::LocalHttpServer::Reply;

// The location is sent just as given, so a case can use a full address or a path relative to the
// page.
Reply redirect(const std::string& location, int status = 302) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html";
    reply.body = "<html></html>";
    reply.headers.emplace_back("Location", location);
    return reply;
}

TEST(SystemBrowserTest, FollowsRedirectsToTheFirstAddressOfAnotherScheme) {
    testsupport::LocalHttpServer server;
    const std::string base = server.baseURL();
    server.serve("/start", redirect(base + "hop"));
    server.serve("/hop", redirect("/last", 303)); // relative to the page
    // The chain ends here: the address has another scheme, so it is returned whole, query
    // included, and not requested.
    server.serve("/last", redirect("tovanimenoliafitbit://fitbit?status=1&enabled_types=step,sleep"));
    server.serve("/page", "<html><body>Sign in</body></html>", 200, "text/html");
    server.serve("/loop", redirect(base + "loop"));
    server.serve("/broken", redirect(base + "missing"));
    // An address is reached only by way of a redirect: one of another scheme given at the outset
    // counts as a failure, like a page that simply loads. Port 1 stands for a refused connection.
    const struct {
        const char* what;
        std::string url;
        std::optional<std::string> reached;
    } cases[] = {
        {"a chain of redirects", base + "start", "tovanimenoliafitbit://fitbit?status=1&enabled_types=step,sleep"},
        {"a page that does not send the browser on", base + "page", std::nullopt},
        {"a page that redirects to itself", base + "loop", std::nullopt},
        {"a redirect to a missing page", base + "broken", std::nullopt},
        {"an address that is no web page", "tovanimenoliafitbit://fitbit?status=1", std::nullopt},
        {"nothing listening", "http://127.0.0.1:1/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(ui::SystemBrowser::follow(c.url, &error), c.reached);
        // Result and error exclude each other: an address leaves the error empty, and no address
        // must come with a reason.
        EXPECT_EQ(error.empty(), c.reached.has_value()) << error;
    }
    // The first request is no redirect, so a loop costs one request more than the redirects
    // allowed. This also proves that the browser stops by count.
    EXPECT_EQ(server.requestCount("/loop"), static_cast<std::size_t>(ui::SystemBrowser::MaxRedirects + 1));
}

} // namespace
