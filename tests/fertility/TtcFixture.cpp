#include "tests/fertility/TtcFixture.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/HiddenWebView.h"

namespace ttctest {

json callArguments(const std::string& call) {
    web::HiddenWebView page;
    page.loadHTMLString("<script>var TTCModule = new Proxy({}, {get: function (target, name) {"
                        " return function () { return JSON.stringify([name].concat(Array.prototype.slice.call(arguments))); };"
                        "}});</script>",
                        foundation::Folders::temporary());
    foundation::RunLoop::main().runUntilIdle();
    json arguments = json::parse(page.evaluate(call), nullptr, false);
    EXPECT_TRUE(arguments.is_array()) << call.substr(0, 120);
    return arguments;
}

} // namespace ttctest
