/*
 * Runs a page's scripts in a JavaScriptCore context of its own: load gathers them first, then
 * makes the engine and runs them in order, and evaluate asks that same context, so it sees the
 * globals they left.
 */
#include "platform/web/PageScriptEngine.h"

#include <jsc/jsc.h>

#include <vector>

#include "platform/foundation/MainThread.h"
#include "platform/web/HiddenWebView.h"
#include "platform/web/WebKitEngine.h"
#include "platform/web/WebKitWebView.h"

namespace web {
namespace fs = std::filesystem;

struct PageScriptEngine::Impl {
    JSCVirtualMachine* machine = nullptr;
    JSCContext* context = nullptr;

    // The context is let go before the machine it was made in; either is null if load had not made
    // it yet.
    ~Impl() {
        if (context) g_object_unref(context);
        if (machine) g_object_unref(machine);
    }
};

void PageScriptEngine::prepare() {
    MENOLIA_ASSERT_MAIN_THREAD();
    WebKitWebView::startEngine();
}

void PageScriptEngine::prepareInSteps(std::function<void()> ready) {
    MENOLIA_ASSERT_MAIN_THREAD();
    EngineStart::shared().beginScripts(std::move(ready));
}

PageScriptEngine::PageScriptEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PageScriptEngine::~PageScriptEngine() = default;

std::unique_ptr<PageScriptEngine> PageScriptEngine::load(const std::string& html, const fs::path& baseFolder) {
    // Joining an empty name adds a trailing separator: /a/page becomes /a/page/, so relative
    // addresses resolve inside the folder.
    const std::string pageURL = baseFolder.empty() ? "about:blank" : fileURLForPath(baseFolder / "");
    std::vector<ReadyScript> ready;
    // Checked before any script runs, so a refused page is never half run.
    if (readPageScripts(html, baseFolder, pageURL, ready) != ScriptsRead::Ready) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->machine = jsc_virtual_machine_new();
    impl->context = jsc_context_new_with_virtual_machine(impl->machine);
    for (const ReadyScript& script : ready) runPageScript(impl->context, script);
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<PageScriptEngine>(new PageScriptEngine(std::move(impl)));
}

std::string PageScriptEngine::evaluate(const std::string& script) { return evaluateScript(impl_->context, script); }

} // namespace web
