/*
 * Drives the shared web service against loopback HTTP and HTTPS servers and checks what goes over
 * the wire and which callback comes back. The fixture points the service at its own server; a test
 * then sets up replies, sends requests whose callbacks fill a LayerOutcome, and waits until that
 * outcome is done before it looks at the result or at what the server recorded. Limits,
 * configuration and the activity count belong to the one shared service, so they are reset around
 * each test. Some tests also build requests without sending them, or run the legacy variant beside
 * the current one.
 */
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "online/MNFoundationWebService.h"
#include "online/MNLegacyWebService.h"
#include "online/MNWebService.h"
#include "platform/analytics/Analytics.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/UITest.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What one request handed back. The callbacks hold a reference to it, so it has to outlive the
// request or the request has to be stopped first.
struct LayerOutcome {
    std::optional<json> reply;
    std::optional<MNHTTPResponse> response;
    std::optional<foundation::Error> error;
    // Kept apart from the three optionals because some tests only note that a callback ran, such
    // as a finished download, and store no value.
    bool called = false;
    bool done() const { return called; }
};

// Points the shared service at a server of this test's own. The server is a member and so exists
// before the constructor's body asks for its address; it is also destroyed before
// webServiceSettings_ puts the old settings back.
class LayerTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    LayerTest() {
        MNWebService::sharedService().setLimits({});
        MNWebService::sharedService().setConfiguration(configurationAt(server.baseURL()));
    }
    ~LayerTest() override {
        // Stopping comes first: a failed ASSERT may leave requests whose callbacks refer to
        // outcomes that are already gone, and stop() keeps those callbacks from running.
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setLimits({});
        // Lets go of replies that a test left held, so that none is still waiting when the server
        // is destroyed.
        server.release();
    }

    // Sets both addresses, so that storage requests reach the loopback server as well as the
    // ordinary ones.
    static std::shared_ptr<MNServiceConfiguration> configurationAt(const std::string& base) {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(base);
        configuration->setStorageHost(base);
        return configuration;
    }

    MNWebService& service() { return MNWebService::sharedService(); }

    // The condition is never true, so this waits the full time. It gives a callback that must not
    // come the chance to come.
    void settleFor(double seconds = 0.3) { waitFor([] { return false; }, seconds); }

    // This and the two helpers below set the flag last, after the value, so that a finished
    // outcome already holds its result.
    MNWebService::JSONCompletion onReply(LayerOutcome& o) {
        return [&o](const json& reply) {
            o.reply = reply;
            o.called = true;
        };
    }
    MNWebService::ResponseCompletion onResponse(LayerOutcome& o) {
        return [&o](const MNHTTPResponse& response) {
            o.response = response;
            o.called = true;
        };
    }
    MNWebService::Failure onError(LayerOutcome& o) {
        return [&o](const foundation::Error& error) {
            o.error = error;
            o.called = true;
        };
    }

    // The body a POST of these fields and files sends, as the server received it.
    testsupport::LocalHttpServer::Request posted(const MNParameters& parameters,
                                                  const std::vector<MNFileDescriptor>& files = {},
                                                  std::uint64_t type = MNContentTypeForm, bool compressed = false) {
        server.serve("/echo", "{}");
        LayerOutcome o;
        service().post("echo", parameters, files, type, compressed, onReply(o), onError(o));
        EXPECT_TRUE(waitFor([&] { return o.done(); }));
        // The message is built only from an error that exists; localizedDescription() on an empty
        // optional would be undefined.
        EXPECT_FALSE(o.error) << (o.error ? o.error->localizedDescription() : "");
        // If nothing arrived, an empty request is returned, and the caller's comparisons fail
        // instead of reading an empty optional.
        return server.lastRequest("/echo").value_or(testsupport::LocalHttpServer::Request{});
    }

    testsupport::LocalHttpServer server;
};

TEST_F(LayerTest, RepliesAreClassifiedByMethodAndStatus) {
    // Exactly one of reply and userInfo is set in each row, and which one it is decides whether
    // success or failure is expected.
    struct Case {
        const char* name;
        const char* method;
        int status;
        std::string body;
        std::optional<json> reply;       // a success with this value
        std::optional<json> userInfo;    // else a failure with the status and this user info
    };
    const Case cases[] = {
        {"GET 201 is no success", "GET", 201, "{}", std::nullopt, json::object()},
        {"POST 201 is", "POST", 201, R"({"id":7})", json{{"id", 7}}, std::nullopt},
        {"PUT 201 is", "PUT", 201, "{}", json::object(), std::nullopt},
        {"POST 422 keeps the reply", "POST", 422, R"({"x":1})", std::nullopt, json{{"response", {{"x", 1}}}}},
        {"PUT 422 too", "PUT", 422, R"({"x":1})", std::nullopt, json{{"response", {{"x", 1}}}}},
        {"POST 500 with HTML has none", "POST", 500, "<html>oops</html>", std::nullopt, json::object()},
        {"GET 422 has none", "GET", 422, R"({"x":1})", std::nullopt, json::object()},
        {"DELETE 200", "DELETE", 200, "[1]", json::array({1}), std::nullopt},
        {"DELETE 201 is no success", "DELETE", 201, "{}", std::nullopt, json::object()},
        {"GET 200 null is null", "GET", 200, "null", json(nullptr), std::nullopt},
        {"GET 200 true", "GET", 200, "true", json(true), std::nullopt},
        {"GET 200 a bare string", "GET", 200, "\"hi\"", json("hi"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's position in the array, found by subtracting pointers, gives each case a path
        // of its own, so lastRequest() can't find another case's request. This needs c to be a
        // reference; a copy would have an unrelated address.
        const std::string path = "case" + std::to_string(&c - cases);
        server.serve("/" + path, c.body, c.status);
        LayerOutcome o;
        const std::string method = c.method;
        if (method == "GET") service().get(path, onReply(o), onError(o));
        else if (method == "DELETE") service().deletePath(path, onReply(o), onError(o));
        else if (method == "POST") service().post(path, {{"a", "1"}}, {}, onReply(o), onError(o));
        else service().put(path, {{"a", "1"}}, {}, onReply(o), onError(o));
        ASSERT_TRUE(waitFor([&] { return o.done(); }));
        EXPECT_EQ(server.lastRequest("/" + path)->method, method);
        // Tests whether the row has a value, not what it is: the "null" row holds a JSON null,
        // which is a value, and so belongs to the successes.
        if (c.reply) {
            ASSERT_TRUE(o.reply);
            EXPECT_EQ(*o.reply, *c.reply);
        } else {
            ASSERT_TRUE(o.error);
            EXPECT_EQ(o.error->domain, MNWebServiceErrorDomain);
            EXPECT_EQ(o.error->code, c.status);
            // The server's reply is kept under "response" only for a failed POST or PUT whose body
            // is JSON. A failed GET or an HTML page leaves this empty.
            EXPECT_EQ(o.error->userInfo.json(), *c.userInfo);
        }
    }
    // Both counts have to be back at zero after successes and failures alike; a request that
    // forgot to lower them would show here.
    EXPECT_EQ(service().networkActivityCount(), 0);
    EXPECT_EQ(foundation::OutsideWork::count(), 0);
}

TEST_F(LayerTest, HeadGivesStatusAndFieldsAndTheObjectCheckItsAddress) {
    testsupport::LocalHttpServer::Reply reply;
    reply.status = 405;
    reply.headers = {{"X-Thing", "abc"}};
    server.serve("/h405", reply);
    reply.status = 404;
    server.serve("/h404", reply);

    LayerOutcome ok, missing, anyStatus;
    // A plain HEAD takes 405 as success but fails on 404. The variant that ignores the status
    // hands the same 404 to its success callback.
    service().headWithURL(server.baseURL() + "h405", onResponse(ok), onError(ok));
    service().headWithURL(server.baseURL() + "h404", onResponse(missing), onError(missing));
    service().headIgnoringStatusCodeWithURL(server.baseURL() + "h404", onResponse(anyStatus), onError(anyStatus));
    ASSERT_TRUE(waitFor([&] { return ok.done() && missing.done() && anyStatus.done(); }));
    ASSERT_TRUE(ok.response);
    EXPECT_EQ(ok.response->statusCode, 405);
    // The field was sent as "X-Thing" and is found under other letter case.
    EXPECT_EQ(ok.response->valueForHTTPHeaderField("x-THING"), "abc");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, 404);
    ASSERT_TRUE(anyStatus.response);
    EXPECT_EQ(anyStatus.response->statusCode, 404);
    EXPECT_EQ(server.lastRequest("/h404")->method, "HEAD");

    std::optional<std::string> checked;
    server.serve("/object", "");
    service().checkIfS3ObjectExists(server.baseURL() + "object", [&](const std::string& url) { checked = url; },
                                    [](const foundation::Error& e) { ADD_FAILURE() << e.code; });
    ASSERT_TRUE(waitFor([&] { return checked.has_value(); }));
    // The callback gets the full address that was asked about, not a path or a status.
    EXPECT_EQ(*checked, server.baseURL() + "object");
}

TEST_F(LayerTest, FormBodiesFollowTheCallersOrderAndEscapeEverything) {
    auto plain = posted({{"v", "a b&c"}, {"n", 5}, {"f", 1.5}, {"yes", true}, {"no", false}, {"k=y", "é"}});
    // A space becomes %20 and not a plus sign, & becomes %26, and é becomes its two UTF-8 bytes.
    // The key is escaped as well: "k=y" would otherwise read as key "k" with a value. Booleans are
    // sent as 1 and 0.
    EXPECT_EQ(plain.body, "v=a%20b%26c&n=5&f=1.5&yes=1&no=0&k%3Dy=%C3%A9");
    EXPECT_EQ(plain.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");

    auto empty = posted({});
    EXPECT_EQ(empty.body, "");
    // A form without fields still states its type.
    EXPECT_EQ(empty.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");

    auto asJSON = posted({}, {}, MNContentTypeJSON);
    // No parameters give an empty JSON object, not an empty body, which would not be valid JSON.
    EXPECT_EQ(asJSON.body, "{}");
    EXPECT_EQ(asJSON.header("Content-Type"), "application/json");
    auto ordered = posted({{"z", 1}, {"a", "x"}, {"m", true}}, {}, MNContentTypeJSON);
    // The keys keep the caller's order z, a, m, where an ordinary json object would sort them, and
    // here true stays a boolean instead of turning into 1.
    EXPECT_EQ(ordered.body, R"({"z":1,"a":"x","m":true})");
}

TEST_F(LayerTest, MultipartBodiesAreExactAndSurviveValuesHoldingTheBoundary) {
    const MNFileDescriptor file{"f", "x.txt", "text/plain", "hi"};
    // Built and not sent, so that the bytes can be compared exactly; the server hands over the
    // parts already taken apart.
    auto built = service().postRequestWithMethod("echo", {{"a", "1"}}, {file});
    ASSERT_TRUE(built);
    EXPECT_EQ(built->body,
              "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--0xKhTmLbOuNdArY\r\n"
              "Content-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
              "--0xKhTmLbOuNdArY--\r\n");
    auto request = posted({{"a", "1"}}, {file});
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY");
    ASSERT_EQ(request.parts.size(), 2u);
    EXPECT_EQ(request.parts[0].content, "1");
    EXPECT_EQ(request.parts[1].fileName, "x.txt");
    EXPECT_EQ(request.parts[1].content, "hi");

    // A value that holds the fixed boundary gets a body with a boundary of its own.
    const std::string sly = "a\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\ny";
    // Split at the fixed boundary, this value would end early and start a further part named "x".
    // Two parts, with the value whole, show that the other boundary was used.
    auto guarded = posted({{"a", sly}}, {file});
    EXPECT_NE(guarded.header("Content-Type"), "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY");
    ASSERT_EQ(guarded.parts.size(), 2u);
    for (const auto& part : guarded.parts) {
        if (part.name == "a") EXPECT_EQ(part.content, sly);
        else EXPECT_EQ(part.name, "f");
    }

    // Names that would add header lines fail before anything is sent.
    for (const auto& [key, fileName] : {std::pair<std::string, std::string>{"a\r\nX: y", "x.txt"},
                                       {"f", "x\".txt"}, {"f", "x\n.txt"}}) {
        // The first key would start a header line of its own, the quote would close the file name
        // early, and the last name holds a bare line feed. Each has to be refused, not escaped.
        LayerOutcome o;
        service().post("echo", {}, {{key, fileName, "text/plain", "hi"}}, onReply(o), onError(o));
        ASSERT_TRUE(waitFor([&] { return o.done(); }));
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->domain, MNWebServiceErrorDomain);
        EXPECT_EQ(o.error->code, MNWebServiceErrorBadRequest);
    }
    // Only the two requests sent through posted() arrived: the built one was never sent and the
    // three refused ones never left.
    EXPECT_EQ(server.requestCount("/echo"), 2u);
}

TEST_F(LayerTest, CompressedBodiesInflateToThePlainOne) {
    const MNParameters fields = {{"a", "1"}, {"b", std::string(2000, 'x')}};
    auto received = posted(fields, {}, MNContentTypeForm, true);
    EXPECT_EQ(received.header("Content-Encoding"), "gzip");
    // The server inflated it already.
    EXPECT_EQ(received.body, "a=1&b=" + std::string(2000, 'x'));
    auto request = *service().postRequestWithMethod("echo", fields, {}, MNContentTypeForm, true);
    // The plain body has 2006 bytes, 6 for "a=1&b=" and 2000 for the run of x, so a size below 200
    // shows that it really was compressed.
    EXPECT_LT(request.body.size(), 200u);
    std::string inflated(8192, '\0');
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer instead
    // of its own format.
    ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(request.body.data());
    stream.avail_in = static_cast<uInt>(request.body.size());
    stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
    stream.avail_out = static_cast<uInt>(inflated.size());
    // One call is enough because the 8192 bytes of output hold the whole text; with too little
    // room, inflate would not report the end of the stream.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cut to the bytes actually written, or the comparison below would include the zero bytes that
    // filled the buffer.
    inflated.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(inflated, "a=1&b=" + std::string(2000, 'x'));
}

TEST_F(LayerTest, BuiltRequestsCanBeReadWithoutSendingAndBadAddressesFailAtOnce) {
    // A relative path is joined to the configured host; the request comes back complete with
    // method, address and body, and nothing goes out.
    auto request = service().putRequestWithMethod("users/me.json", {{"a", 1}}, {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "PUT");
    EXPECT_EQ(request->url, server.baseURL() + "users/me.json");
    EXPECT_EQ(request->body, "a=1");
    // This way of building a request does not offer PATCH, and the caller gets an empty result.
    EXPECT_FALSE(service().requestWithMethod("x", "PATCH"));
    foundation::Error error;
    // A malformed address is reported through the error argument at once, with no callback and no
    // wait.
    EXPECT_FALSE(MNWebService::requestWithURL("not an address", "GET", &error));
    EXPECT_EQ(error.code, URLErrorBadURL);
    EXPECT_FALSE(error.localizedDescription().empty());
    // Checked last, so it covers each request built above.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LayerTest, CookiesGoBackToTheirHostAndAdditionalHeadersArrive) {
    // Set here so that the outcome doesn't hang on the policy the shared storage happens to have.
    cookies::CookieStorage::shared().setCookieAcceptPolicy(cookies::AcceptPolicy::Always);
    testsupport::LocalHttpServer::Reply login;
    login.body = "{}";
    login.headers = {{"Set-Cookie", "session=s3cr3t; Path=/"}};
    server.serve("/login", login);
    server.serve("/me", "{}");
    LayerOutcome first, second;
    service().post("login", {}, {}, onReply(first), onError(first));
    // The second request may only start now: the cookie is known once the first reply has been
    // handled.
    ASSERT_TRUE(waitFor([&] { return first.done(); }));
    service().getWithURL(server.baseURL() + "me", {{"Authorization", "Bearer abc"}}, onReply(second), onError(second));
    ASSERT_TRUE(waitFor([&] { return second.done(); }));
    auto me = server.lastRequest("/me");
    ASSERT_TRUE(me);
    // Searched for and not compared whole, since the header may hold other cookies too.
    EXPECT_NE(me->header("Cookie").find("session=s3cr3t"), std::string::npos);
    EXPECT_EQ(me->header("Authorization"), "Bearer abc");
}

TEST_F(LayerTest, CancelAndStopCallNothingAndBringCountAndIndicatorToZero) {
    testsupport::LocalHttpServer::Reply held;
    held.body = "{}";
    held.held = true;
    server.serve("/slow", held);
    // Held too, so it is still under way when counted: a transfer's count drops on its own
    // thread as soon as it ends.
    testsupport::LocalHttpServer::Reply later;
    later.body = "[1]";
    later.held = true;
    server.serve("/later", later);
    // Casting to a reference throws std::bad_cast if the shared service is another variant, so the
    // test can't go on with the wrong class.
    auto& web = dynamic_cast<MNFoundationWebService&>(service());

    LayerOutcome cancelled;
    auto task = service().get("slow", onReply(cancelled), onError(cancelled));
    EXPECT_EQ(task->type(), MNServiceTask::SessionTask);
    // Once the server has the request it is certainly under way, and the held reply keeps it so
    // until release().
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 1; }));
    // The indicator is checked only after the loop has run, here and after the cancel below,
    // because it follows the count through the loop.
    runLoop();
    EXPECT_EQ(web.networkActivityCount(), 1);
    EXPECT_TRUE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    task->cancel();
    // After cancel() the count drops when the transfer ends, so it has to be waited for; after
    // stop() below it is zero on return.
    ASSERT_TRUE(waitFor([&] { return web.networkActivityCount() == 0; }));
    runLoop();
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(waitFor([] { return foundation::OutsideWork::count() == 0; }));

    LayerOutcome stopped;
    service().get("slow", onReply(stopped), onError(stopped));
    // The count is 2 because the cancelled request to the same path was the first.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 2; }));
    web.stop();
    EXPECT_EQ(web.networkActivityCount(), 0) << "at once";
    LayerOutcome afterStop;
    // The service stays usable after stop(): a later request is counted from zero and gets its
    // reply.
    service().get("later", onReply(afterStop), onError(afterStop));
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/later") == 1; }));
    EXPECT_EQ(web.networkActivityCount(), 1);
    // Also frees the held replies of the cancelled and the stopped request, so a late answer to
    // either would now have its chance to be delivered.
    server.release();
    ASSERT_TRUE(waitFor([&] { return afterStop.done(); }));
    EXPECT_EQ(afterStop.reply, json::array({1}));
    // Time for such a late callback, without which the two checks below could pass too early.
    settleFor();
    EXPECT_FALSE(cancelled.done());
    EXPECT_FALSE(stopped.done());
    EXPECT_EQ(web.networkActivityCount(), 0);

    web.popNetworkActivity();
    EXPECT_EQ(web.networkActivityCount(), 0) << "never below 0";
    // Two pushes before the reset show that it clears the whole count and doesn't just take one
    // off.
    web.pushNetworkActivity();
    web.pushNetworkActivity();
    web.resetNetworkActivity();
    EXPECT_EQ(web.networkActivityCount(), 0);
}

TEST_F(LayerTest, ServerTimeAsksTheProductionHostWhateverIsInstalled) {
    // The production preset is pointed at the loopback server; another preset stays installed.
    testsupport::LocalHttpServer other;
    service().setConfiguration(configurationAt(other.baseURL()));
    // The production preset reads its host from this file, which is how the time request is led to
    // the first server while the installed configuration names the other one.
    ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(),
                                                json{{"host", server.baseURL()}}.dump()));
    struct Case {
        const char* name;
        int status;
        std::optional<std::string> date;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"a date", 200, "Tue, 15 Nov 1994 08:12:31 GMT", 784887151.0},
        {"any status", 503, "Tue, 15 Nov 1994 08:12:31 GMT", 784887151.0},
        {"an unreadable date", 200, "yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LocalHttpServer::Reply reply;
        reply.status = c.status;
        if (c.date) reply.headers = {{"Date", *c.date}};
        server.serve("/timecheck", reply);
        // The outer optional tells that the callback ran; the inner one is empty when the date
        // could not be read, which is a success without a date and not a failure.
        std::optional<foundation::OptionalDate> got;
        service().getServerTime([&](const foundation::OptionalDate& date) { got = date; },
                                [](const foundation::Error& e) { ADD_FAILURE() << e.code; });
        ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
        if (c.seconds) {
            ASSERT_TRUE(*got);
            EXPECT_EQ((*got)->timeIntervalSince1970(), *c.seconds);
        } else {
            EXPECT_FALSE(*got);
        }
    }
    EXPECT_EQ(server.lastRequest("/timecheck")->method, "HEAD");
    // The installed preset's server must not have been asked, or the time would come from the
    // wrong host.
    EXPECT_TRUE(other.requests().empty());

    // The storage clock: the installed preset's storage address, 200 or 405 only.
    testsupport::LocalHttpServer::Reply forbidden;
    forbidden.status = 403;
    forbidden.headers = {{"Date", "Tue, 15 Nov 1994 08:12:31 GMT"}};
    other.serve("/", forbidden);
    LayerOutcome s3;
    service().getS3ServerTime([&](const foundation::OptionalDate&) { s3.called = true; }, onError(s3));
    ASSERT_TRUE(waitFor([&] { return s3.done(); }));
    ASSERT_TRUE(s3.error);
    // The reply did carry a readable date, but the status is checked first, unlike in
    // getServerTime() above.
    EXPECT_EQ(s3.error->code, 403);
}

TEST_F(LayerTest, LimitsEndHeldShortAndOversizedRepliesAsFailures) {
    MNWebServiceLimits limits;
    // One second without data ends the request; the wait below allows eight, so a slow machine
    // doesn't fail the test.
    limits.dataTimeout = 1;
    service().setLimits(limits);
    testsupport::LocalHttpServer::Reply held;
    held.held = true;
    server.serve("/held", held);
    LayerOutcome timedOut;
    service().get("held", onReply(timedOut), onError(timedOut));
    ASSERT_TRUE(waitFor([&] { return timedOut.done(); }, 8));
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->domain, URLErrorDomain);
    EXPECT_EQ(timedOut.error->code, URLErrorTimedOut);
    server.release();
    // Back to the defaults, so that the one-second limit can't end the next request and be
    // mistaken for the cut body.
    service().setLimits({});

    testsupport::LocalHttpServer::Reply shortBody;
    shortBody.body = R"({"a": "a long reply that never ends"})";
    // Five bytes are just {"a": and then the connection ends. The reply fails as a transfer error,
    // before anyone tries to read it as JSON.
    shortBody.cutShortAfter = 5;
    server.serve("/short", shortBody);
    LayerOutcome cut;
    service().get("short", onReply(cut), onError(cut));
    ASSERT_TRUE(waitFor([&] { return cut.done(); }));
    EXPECT_FALSE(cut.reply);
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.error->domain, URLErrorDomain);

    limits = {};
    // Replies and downloads have a limit each, so the 64 bytes are fetched both ways to pass each
    // limit of 10.
    limits.maxReplyBytes = 10;
    limits.maxDownloadBytes = 10;
    service().setLimits(limits);
    server.serve("/big", std::string(64, 'x'), 200, "application/octet-stream");
    LayerOutcome big, download;
    service().get("big", onReply(big), onError(big));
    service().downloadTaskWithURL(server.baseURL() + "big", [&](const fs::path&) { download.called = true; },
                                  onError(download));
    ASSERT_TRUE(waitFor([&] { return big.done() && download.done(); }));
    ASSERT_TRUE(big.error && download.error);
    EXPECT_EQ(big.error->code, URLErrorDataLengthExceedsMaximum);
    EXPECT_EQ(download.error->code, URLErrorDataLengthExceedsMaximum);
    // A download that is broken off has to remove what it had already written.
    EXPECT_TRUE(fs::is_empty(foundation::Folders::temporary())) << "no file left";
}

TEST_F(LayerTest, HttpsWorksWithTheTestAuthorityAndFailsWithoutIt) {
    auto certificate = testsupport::makeTestCertificate(foundation::Folders::data() / "tls");
    testsupport::LocalHttpServer secure(certificate);
    secure.serve("/secure", R"({"ok":true})");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(secure.baseURL().rfind("https://127.0.0.1:", 0), 0u);

    LayerOutcome untrusted;
    // The test authority is not in the limits yet, so the connection has to fail even though the
    // server is running.
    service().getWithURL(secure.baseURL() + "secure", onReply(untrusted), onError(untrusted));
    ASSERT_TRUE(waitFor([&] { return untrusted.done(); }));
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->domain, URLErrorDomain);

    MNWebServiceLimits limits;
    // The only change between the two requests, so it alone explains why the second one succeeds.
    limits.trustedCAFile = certificate.caFile;
    service().setLimits(limits);
    LayerOutcome trusted;
    service().getWithURL(secure.baseURL() + "secure", onReply(trusted), onError(trusted));
    ASSERT_TRUE(waitFor([&] { return trusted.done(); }));
    ASSERT_TRUE(trusted.reply) << (trusted.error ? trusted.error->localizedDescription() : "");
    EXPECT_EQ(*trusted.reply, json({{"ok", true}}));
    // The name is checked too: the certificate names 127.0.0.1 and localhost only.
    LayerOutcome wrongName;
    service().getWithURL("https://127.0.0.2:" + std::to_string(secure.port()) + "/secure", onReply(wrongName),
                         onError(wrongName));
    ASSERT_TRUE(waitFor([&] { return wrongName.done(); }));
    EXPECT_TRUE(wrongName.error);
}

TEST_F(LayerTest, ATapOnAButtonThatSendsARequestShowsTheReplyInTheNextDump) {
    server.serve("/greeting", R"({"text":"Hello from the server"})");
    auto screen = std::make_shared<ui::ViewController>();
    show(screen);
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 200, 300, 30}, "waiting");
    auto button = ui::Button::make(ui::ButtonType::System, {20, 100, 100, 44});
    button->setTitle("Fetch");
    // The label is captured by value as a shared pointer, here and in both callbacks, so it stays
    // alive until the reply comes, even if the screen is gone by then.
    button->addAction(ui::ControlEvent::TouchUpInside, [label](ui::Control&) {
        MNWebService::sharedService().get(
            "greeting", [label](const json& reply) { label->setText(reply.value("text", "")); },
            [label](const foundation::Error&) { label->setText("failed"); });
    });
    screen->view()->addSubview(button);
    screen->view()->addSubview(label);
    ASSERT_TRUE(driver.tap("Fetch"));
    // Nothing waits between the tap and this dump: the driver itself has to see the request
    // through before it shows the screen.
    EXPECT_NE(driver.dump().find("Hello from the server"), std::string::npos) << driver.dump();
}

// A redirect away from the service must not carry the request (its cookies, its form with the
// password) to another server, whichever kind of request it is.
TEST_F(LayerTest, RedirectsAreFollowedOnlyToTheRequestsOwnSchemeHostAndPort) {
    auto certificate = testsupport::makeTestCertificate(foundation::Folders::data() / "tls");
    testsupport::LocalHttpServer secure(certificate);
    testsupport::LocalHttpServer other;
    MNWebServiceLimits limits;
    limits.trustedCAFile = certificate.caFile;
    service().setLimits(limits);
    // All three servers answer the target path, so a redirect that is wrongly followed would be
    // answered and counted, and not just end in a 404.
    for (auto* target : {&server, &secure, &other}) target->serve("/sessions.json", R"({"at":"target"})");
    const std::string port = std::to_string(server.port());
    // Already escaped, since it is set as the body directly; the same text has to arrive after a
    // redirect that keeps the POST.
    const std::string form = "email=ann%40example.com&password=secret1";

    // One redirect: where it starts, how it is asked for, where it points, and whether it may be
    // followed.
    struct Case {
        const char* name;
        testsupport::LocalHttpServer* origin;
        const char* kind; // "POST", "GET", "download" or "raw"
        int status;
        std::string location;
        const char* methodThere; // the method the origin's target receives; none when refused
    };
    const Case cases[] = {
        {"307 to a path of its own keeps the POST", &server, "POST", 307, "/sessions.json", "POST"},
        {"308 to its own address keeps the POST", &server, "POST", 308, server.baseURL() + "sessions.json", "POST"},
        {"302 to its own address", &server, "GET", 302, "sessions.json", "GET"},
        {"https to its own https address", &secure, "POST", 307, secure.baseURL() + "sessions.json", "POST"},
        {"307 to another port", &server, "POST", 307, other.baseURL() + "sessions.json", nullptr},
        {"302 to another port", &server, "GET", 302, other.baseURL() + "sessions.json", nullptr},
        {"301 of a download to another port", &server, "download", 301, other.baseURL() + "sessions.json", nullptr},
        {"307 of a raw request to another port", &server, "raw", 307, other.baseURL() + "sessions.json", nullptr},
        {"307 to another host name", &server, "POST", 307, "http://localhost:" + port + "/sessions.json", nullptr},
        {"307 to another scheme", &server, "POST", 307, "https://127.0.0.1:" + port + "/sessions.json", nullptr},
        {"https to plain http", &secure, "POST", 307, other.baseURL() + "sessions.json", nullptr},
        {"https to plain http of its own host", &secure, "GET", 302, "http://127.0.0.1:" + std::to_string(secure.port()) + "/sessions.json", nullptr},
    };
    // Counts over all three servers, so that a request sent to the wrong one is noticed wherever
    // it ends up.
    auto requestsEverywhere = [&] { return server.requests().size() + secure.requests().size() + other.requests().size(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LocalHttpServer::Reply moved;
        moved.status = c.status;
        moved.contentType = "text/html";
        moved.body = "<html>moved</html>";
        moved.headers = {{"Location", c.location}};
        // Replaces the redirect of the case before, as the servers are shared by all the cases.
        c.origin->serve("/start", moved);
        // Both counts are taken before sending. They grow from case to case, so only the
        // difference says anything about this one.
        const std::size_t before = requestsEverywhere();
        const std::size_t targetBefore = c.origin->requestCount("/sessions.json");
        const std::string start = c.origin->baseURL() + "start";
        const std::string kind = c.kind;

        LayerOutcome o;
        if (kind == "POST") {
            // Built by hand and sent through the upload call, so that the exact body is known and
            // can be compared at the target.
            auto request = MNWebService::requestWithURL(start, "POST");
            ASSERT_TRUE(request);
            request->body = form;
            request->headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
            dynamic_cast<MNFoundationWebService&>(service()).uploadTaskWithRequest(*request, onReply(o), onError(o));
        } else if (kind == "GET") {
            service().getWithURL(start, onReply(o), onError(o));
        } else if (kind == "download") {
            service().downloadTaskWithURL(start, [&o](const fs::path& file) {
                // With exceptions off, an unreadable text gives a discarded value that fails the
                // comparison, instead of throwing inside a callback.
                o.reply = json::parse(foundation::readFile(file).value_or(""), nullptr, false);
                o.called = true;
            }, onError(o));
        } else {
            MNURLRequest request{"POST", start, {{"Content-Type", "text/plain"}}, form};
            // A raw request hands back the body as text, so it is parsed here to be compared like
            // the others.
            service().sendRawRequest(request, [&o](const MNHTTPResponse&, const std::string& body) {
                o.reply = json::parse(body, nullptr, false);
                o.called = true;
            }, onError(o));
        }
        ASSERT_TRUE(waitFor([&] { return o.done(); }));
        if (c.methodThere) {
            ASSERT_TRUE(o.reply) << (o.error ? o.error->localizedDescription() : "");
            EXPECT_EQ(*o.reply, json({{"at", "target"}}));
            ASSERT_EQ(c.origin->requestCount("/sessions.json"), targetBefore + 1);
            const auto there = c.origin->lastRequest("/sessions.json");
            EXPECT_EQ(there->method, c.methodThere);
            if (std::string(c.methodThere) == "POST") {
                EXPECT_EQ(there->body, form);
            }
            // One request for the redirect and one for its target. A refused redirect adds only
            // the first, as checked below.
            EXPECT_EQ(requestsEverywhere(), before + 2);
        } else {
            // A refusal is a failure with a code of its own; the redirect's HTML page is not
            // passed off as the reply.
            ASSERT_TRUE(o.error) << "followed";
            EXPECT_EQ(o.error->domain, URLErrorDomain);
            EXPECT_EQ(o.error->code, URLErrorRedirectRefused);
            EXPECT_EQ(requestsEverywhere(), before + 1) << "the redirect's target heard nothing";
        }
    }
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(service().networkActivityCount(), 0);
    EXPECT_TRUE(fs::is_empty(foundation::Folders::temporary())) << "no download left";
}

// A captive portal's page or a cut body under a success status is no reply: in both variants it
// fails as a server failure would, so the screens alert instead of showing an empty list.
TEST_F(LayerTest, ASuccessWhoseBodyIsNotJSONFailsAsTheServersFailure) {
    // An object of this test's own, so it needs its configuration set separately from the shared
    // service's.
    MNLegacyWebService legacy;
    legacy.setConfiguration(configurationAt(server.baseURL()));
    struct Case {
        const char* name;
        const char* method;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"GET, an empty body", "GET", 200, ""},
        {"GET, a captive portal's page", "GET", 200, "<html><body>Sign in to use this network</body></html>"},
        {"GET, JSON that stops early", "GET", 200, R"({"messages": [{"id": 1},)"},
        {"DELETE, a page", "DELETE", 200, "<html></html>"},
        {"POST 200, a page", "POST", 200, "<html></html>"},
        {"POST 201, an empty body", "POST", 201, ""},
        {"PUT 200, plain text", "PUT", 200, "OK"},
    };
    // Both entries have to have the same pointer type, or the list in braces would have none that
    // the loop could use.
    for (MNWebService* variant : {&service(), static_cast<MNWebService*>(&legacy)}) {
        SCOPED_TRACE(variant == &legacy ? "legacy" : "current");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = "unreadable" + std::to_string(&c - cases);
            // Served again for the second variant under the same paths. The type is HTML for each
            // row, including the one with cut JSON.
            server.serve("/" + path, c.body, c.status, "text/html");
            LayerOutcome o;
            const std::string method = c.method;
            if (method == "GET") variant->get(path, onReply(o), onError(o));
            else if (method == "DELETE") variant->deletePath(path, onReply(o), onError(o));
            else if (method == "POST") variant->post(path, {{"a", "1"}}, {}, onReply(o), onError(o));
            else variant->put(path, {{"a", "1"}}, {}, onReply(o), onError(o));
            ASSERT_TRUE(waitFor([&] { return o.done(); }));
            EXPECT_FALSE(o.reply) << "an empty success";
            ASSERT_TRUE(o.error);
            EXPECT_EQ(o.error->domain, MNWebServiceErrorDomain);
            // The statuses here are successes and would say nothing as error codes, so an
            // unreadable body has a code of its own.
            EXPECT_EQ(o.error->code, MNWebServiceErrorUnreadableReply);
            // The body that could not be read is not passed on in the error.
            EXPECT_EQ(o.error->userInfo.json(), json::object());
        }
    }
}

// A peer that sends a byte now and then must not hold a screen for a quarter of an hour: a reply
// read whole ends at the reply time, a download below the floor; a download that keeps up may
// take longer than a reply. The floor is judged over two seconds, so that a busy machine's stall
// while the connections start is not taken for a slow peer.
TEST_F(LayerTest, ASlowPeerEndsAReplyAtTheReplyTimeAndADownloadBelowTheFloor) {
    MNWebServiceLimits limits;
    limits.dataTimeout = 2;
    // Bounds the whole reply. The slow peer sends something now and then, so a limit on silence
    // alone might never end it.
    limits.replyTimeout = 1;
    limits.downloadLowSpeed = 1024;
    service().setLimits(limits);
    std::string longList = "[";
    // Gives 20001 numbers in 40003 bytes: the opening bracket, 20000 times "1," and the closing
    // "1]".
    for (int i = 0; i < 20000; ++i) longList += "1,";
    longList += "1]";
    testsupport::LocalHttpServer::Reply trickle;
    trickle.body = longList;
    trickle.contentType = "application/octet-stream";
    // At 200 bytes a second the list would take about 200 seconds, and the rate is below the floor
    // of 1024.
    trickle.trickleBytesPerSecond = 200;
    server.serve("/trickle", trickle);
    testsupport::LocalHttpServer::Reply steady;
    steady.body = longList;
    steady.contentType = "application/octet-stream";
    // About two seconds for the list: well above the floor, yet longer than the one-second reply
    // time, which therefore must not apply to downloads.
    steady.trickleBytesPerSecond = 20000;
    server.serve("/steady", steady);

    LayerOutcome reply, download, kept;
    std::optional<fs::path> keptFile;
    // The same trickling path is asked for twice, as a reply and as a download, since each is
    // ended by a different limit.
    service().get("trickle", onReply(reply), onError(reply));
    service().downloadTaskWithURL(server.baseURL() + "trickle", [&](const fs::path&) { download.called = true; },
                                  onError(download));
    service().downloadTaskWithURL(server.baseURL() + "steady", [&](const fs::path& file) {
        // Read inside the callback, while the file is sure to be there.
        kept.reply = json::parse(foundation::readFile(file).value_or(""), nullptr, false);
        kept.called = true;
    }, onError(kept));
    // Far less than the 200 seconds the trickle would need, so a limit that doesn't work makes
    // this wait fail.
    ASSERT_TRUE(waitFor([&] { return reply.done() && download.done() && kept.done(); }, 20));
    for (const LayerOutcome* slow : {&reply, &download}) {
        ASSERT_TRUE(slow->error);
        EXPECT_EQ(slow->error->domain, URLErrorDomain);
        EXPECT_EQ(slow->error->code, URLErrorTimedOut);
    }
    ASSERT_TRUE(kept.reply) << (kept.error ? kept.error->localizedDescription() : "");
    // The full number of entries shows that the steady download was complete and not merely
    // readable.
    EXPECT_EQ(kept.reply->size(), 20001u);
    EXPECT_TRUE(fs::is_empty(foundation::Folders::temporary())) << "no file left";
}

} // namespace
