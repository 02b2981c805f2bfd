/*
 * Stands in for the TTC module by answering its calls from a test's rules or evaluator, and reads
 * a call's text back as JSON. Calls may come from a worker, so run records the call and picks its
 * answer under the mutex that answer also takes.
 */
#include "tests/fertility/TtcFixture.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/HiddenWebView.h"

namespace ttctest {

void FakeTtcModule::answer(const std::string& callPrefix, std::string reply) {
    foundation::MutexLock lock(mutex_);
    rules_.emplace_back(callPrefix, std::move(reply));
}

void FakeTtcModule::whenReady(std::function<void()> ready) {
    ++readies;
    foundation::dispatchMainNextTurn(std::move(ready));
}

void FakeTtcModule::readyNow() {
    ++readies;
    ++readiesNow;
}

std::string FakeTtcModule::run(const std::string& call) {
    std::function<std::string(const std::string&)> answering;
    {
        foundation::MutexLock lock(mutex_);
        evaluations.push_back(call);
        answering = evaluator;
        // Rules are tried in the order added, so a longer prefix must be added before a shorter
        // one that also matches.
        if (!answering)
            for (const auto& [prefix, reply] : rules_)
                if (call.rfind(prefix, 0) == 0) return reply;
    }
    // Outside the lock: an answer a test holds back leaves the main thread's calls free.
    return answering ? answering(call) : "";
}

json callArguments(const std::string& call) {
    web::HiddenWebView page;
    // Any method name works: TTCModule.f(1, "a") comes back as ["f",1,"a"].
    page.loadHTMLString("<script>var TTCModule = new Proxy({}, {get: function (target, name) {"
                        " return function () { return JSON.stringify([name].concat(Array.prototype.slice.call(arguments))); };"
                        "}});</script>",
                        foundation::Folders::temporary());
    foundation::RunLoop::main().runUntilIdle();
    // Parsing without exceptions turns bad output into a non-array, which the next check reports.
    json arguments = json::parse(page.evaluate(call), nullptr, false);
    EXPECT_TRUE(arguments.is_array()) << call.substr(0, 120);
    return arguments;
}

} // namespace ttctest
