#include "platform/web/PageScriptEngine.h"

#include <jsc/jsc.h>

#include <cstdio>
#include <vector>

#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"
#include "platform/web/HiddenWebView.h"
#include "platform/web/WebKitWebView.h"

namespace web {
namespace fs = std::filesystem;

struct PageScriptEngine::Impl {
    JSCVirtualMachine* machine = nullptr;
    JSCContext* context = nullptr;

    ~Impl() {
        if (context) g_object_unref(context);
        if (machine) g_object_unref(machine);
    }

    void run(const std::string& text, const std::string& uri, unsigned line) {
        jsc_context_clear_exception(context);
        JSCValue* result =
            jsc_context_evaluate_with_source_uri(context, text.data(), static_cast<gssize>(text.size()), uri.c_str(), line);
        if (JSCException* exception = jsc_context_get_exception(context)) {
            char* report = jsc_exception_report(exception);
            std::fprintf(stderr, "page script error: %s\n", report ? report : "(unknown)");
            g_free(report);
            jsc_context_clear_exception(context);
        }
        if (result) g_object_unref(result);
    }
};

void PageScriptEngine::prepare() {
    MENOLIA_ASSERT_MAIN_THREAD();
    WebKitWebView::startEngine();
}

PageScriptEngine::PageScriptEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PageScriptEngine::~PageScriptEngine() = default;

std::unique_ptr<PageScriptEngine> PageScriptEngine::load(const std::string& html, const fs::path& baseFolder) {
    struct Ready {
        std::string text, uri;
        unsigned line;
    };
    // Every script is read before any runs, as the hidden page reads them.
    const std::string pageURL = baseFolder.empty() ? "about:blank" : fileURLForPath(baseFolder / "");
    std::vector<Ready> ready;
    for (auto& script : scriptsInPage(html)) {
        if (!script.external) {
            ready.push_back({std::move(script.text), pageURL, script.line});
            continue;
        }
        auto path = baseFolder.empty() ? std::nullopt : resolveScriptPath(baseFolder, script.src);
        if (!path) return nullptr;
        std::error_code ec;
        std::optional<std::string> text;
        if (fs::is_regular_file(*path, ec)) text = foundation::readFile(*path);
        if (!text) return nullptr;
        ready.push_back({std::move(*text), fileURLForPath(*path), 1});
    }
    auto impl = std::make_unique<Impl>();
    impl->machine = jsc_virtual_machine_new();
    impl->context = jsc_context_new_with_virtual_machine(impl->machine);
    for (const Ready& script : ready) impl->run(script.text, script.uri, script.line);
    return std::unique_ptr<PageScriptEngine>(new PageScriptEngine(std::move(impl)));
}

std::string PageScriptEngine::evaluate(const std::string& script) {
    JSCContext* context = impl_->context;
    jsc_context_clear_exception(context);
    JSCValue* value = jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
    std::string answer;
    if (value && !jsc_context_get_exception(context) && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
        char* text = jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : jsc_value_to_string(value);
        if (text && !jsc_context_get_exception(context)) answer = text;
        g_free(text);
    }
    jsc_context_clear_exception(context);
    if (value) g_object_unref(value);
    return answer;
}

} // namespace web
