/*
 * Turns a page's HTML into runnable scripts and runs them in a JavaScriptCore context with no
 * document behind it. A load takes a number and sets the address at once, then continues in
 * startLoad on the main loop, which asks the delegate, reads the page and its scripts, and only
 * then replaces the context. When no message handler is registered, the scripts are kept aside and
 * run at the first evaluation. The load number ties these steps together: stopping or loading
 * again changes it, and a step that finds its number outdated ends without a report.
 */
#include "platform/web/HiddenWebView.h"

#include <jsc/jsc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/encoding/Percent.h"
#include "platform/foundation/Folders.h"
#include "platform/web/WebKitWebView.h"

namespace web {
namespace fs = std::filesystem;

namespace {

// Works byte by byte and keeps the length, which scriptsInPage relies on. The unsigned char
// parameter matters because std::tolower is undefined for negative values, which bytes above 127
// have where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Script types a page runs; anything else (templates, data blocks, modules) is left alone.
bool runsAsScript(const std::optional<std::string>& type) {
    if (!type) return true;
    std::string t = lowered(*type);
    // Trims and ignores case, then compares the whole value: " Text/JavaScript " runs, while
    // "module" and "text/javascript; charset=utf-8" do not. A missing or blank type counts as a
    // script.
    t.erase(t.begin(), std::find_if(t.begin(), t.end(), [](char c) { return !isSpace(c); }));
    while (!t.empty() && isSpace(t.back())) t.pop_back();
    return t.empty() || t == "text/javascript" || t == "application/javascript" ||
           t == "application/x-javascript" || t == "text/ecmascript" || t == "application/ecmascript";
}

} // namespace

// One forward scan that finds script tags without building a document. Malformed input ends the
// scan early, and the scripts collected before that point are still returned.
std::vector<PageScript> scriptsInPage(const std::string& html) {
    std::vector<PageScript> scripts;
    // Offsets found in the lowered copy are valid in html because both have the same length. Names
    // are matched in the copy, but values and script text are cut from html so that their case
    // survives.
    const std::string lower = lowered(html);
    size_t pos = 0;
    while (pos < lower.size()) {
        size_t tag = lower.find('<', pos);
        if (tag == std::string::npos) break;
        // Comments are skipped whole, so a script tag commented out is not collected. An unclosed
        // comment hides the rest of the page.
        if (lower.compare(tag, 4, "<!--") == 0) {
            size_t end = lower.find("-->", tag + 4);
            if (end == std::string::npos) break;
            pos = end + 3;
            continue;
        }
        // The character after the name must end it, or "<scripts>" would match too. A page that
        // ends right after "<script" passes here and is dropped below as an unterminated tag.
        bool isScript = lower.compare(tag, 7, "<script") == 0 &&
                        (tag + 7 >= lower.size() || isSpace(lower[tag + 7]) || lower[tag + 7] == '>' ||
                         lower[tag + 7] == '/');
        if (!isScript) {
            pos = tag + 1;
            continue;
        }
        // Attributes up to the closing '>'.
        size_t i = tag + 7;
        std::optional<std::string> src, type;
        // Each pass takes one attribute. For src="App.js" defer, the first gives the name src with
        // the value App.js, the second gives defer with an empty value. A stray '=' gives an empty
        // name and is consumed, so the loop still advances.
        while (i < lower.size() && lower[i] != '>') {
            if (isSpace(lower[i]) || lower[i] == '/') {
                ++i;
                continue;
            }
            size_t nameStart = i;
            while (i < lower.size() && !isSpace(lower[i]) && lower[i] != '=' && lower[i] != '>' && lower[i] != '/')
                ++i;
            std::string name = lower.substr(nameStart, i - nameStart);
            while (i < lower.size() && isSpace(lower[i])) ++i;
            std::string value;
            if (i < lower.size() && lower[i] == '=') {
                ++i;
                while (i < lower.size() && isSpace(lower[i])) ++i;
                if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) {
                    char quote = lower[i];
                    size_t end = lower.find(quote, i + 1);
                    // A quote that never closes takes the rest of the page as its value. The index
                    // then stands at the end, and the tag is discarded as unterminated.
                    if (end == std::string::npos) end = lower.size();
                    value = html.substr(i + 1, end - i - 1);
                    i = std::min(end + 1, lower.size());
                } else {
                    size_t start = i;
                    while (i < lower.size() && !isSpace(lower[i]) && lower[i] != '>') ++i;
                    value = html.substr(start, i - start);
                }
            }
            // The first of repeated attributes wins, as in HTML. An empty src still counts as
            // present, so such a script is external and its inline text is not used.
            if (name == "src" && !src) src = value;
            if (name == "type" && !type) type = value;
        }
        if (i >= lower.size()) break; // unterminated tag
        size_t contentStart = i + 1;
        // The text ends at the first "</script", even inside a string literal of the script, as in
        // HTML. Without a closing tag it runs to the end of the page.
        size_t close = lower.find("</script", contentStart);
        size_t contentEnd = close == std::string::npos ? lower.size() : close;
        if (runsAsScript(type)) {
            PageScript script;
            if (src) {
                script.external = true;
                script.src = *src;
            } else {
                script.text = html.substr(contentStart, contentEnd - contentStart);
                script.line = 1 + static_cast<unsigned>(
                                      std::count(html.begin(), html.begin() + static_cast<long>(contentStart), '\n'));
            }
            scripts.push_back(std::move(script));
        }
        if (close == std::string::npos) break;
        size_t closeEnd = lower.find('>', close);
        pos = closeEnd == std::string::npos ? lower.size() : closeEnd + 1;
    }
    return scripts;
}

// Checks the address as text first, then on disk. A colon only marks a scheme before the first
// slash: "data:x" is refused, while "a/b:c.js" goes on as a file name. None also comes back when
// the base folder does not exist.
std::optional<fs::path> resolveScriptPath(const fs::path& baseFolder, const std::string& src) {
    std::string address = src;
    // The query and fragment are cut before decoding: "app.js?v=2" names app.js, while an encoded
    // "a%3Fb.js" keeps its question mark as part of the file name.
    if (auto cut = address.find_first_of("?#"); cut != std::string::npos) address.resize(cut);
    if (address.empty() || address[0] == '/' || address[0] == '\\') return std::nullopt;
    // A scheme ("http:", "file:", "data:") comes before any '/'.
    if (auto colon = address.find(':'); colon != std::string::npos && colon < address.find('/'))
        return std::nullopt;
    // A stray "%" or a NUL would make the file another than the page names.
    const auto decoded = encoding::percentDecode(address);
    // The leading slash is tested again because decoding can produce one: "%2Fetc/x.js" becomes
    // "/etc/x.js", and joining an absolute path to the base would replace the base altogether.
    if (!decoded || decoded->empty() || (*decoded)[0] == '/' || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    fs::path relative(*decoded);
    // Compares whole components after decoding, so "%2E%2E/x.js" is refused and "a..b.js" is
    // allowed. "lib/../x.js" is refused too, although it would stay inside the folder.
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    fs::path base = fs::canonical(baseFolder, ec);
    if (ec) return std::nullopt;
    // The weak form accepts a file that does not exist, so a missing script gets a path here and
    // is reported by readPageScripts as unreadable rather than as outside the folder.
    fs::path target = fs::weakly_canonical(base / relative, ec);
    if (ec) return std::nullopt;
    // Links must not lead out of the folder either.
    auto [baseEnd, targetAt] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    // The whole base must match component by component, with something left over. For base
    // /pages/app, the target /pages/app2/x.js differs at the last base component, where a plain
    // string prefix would match. A src of "." names the folder itself and is refused.
    if (baseEnd != base.end() || targetAt == target.end()) return std::nullopt;
    return target;
}

ScriptsRead readPageScripts(const std::string& html, const fs::path& baseFolder, const std::string& pageURL,
                            std::vector<ReadyScript>& ready) {
    for (auto& script : scriptsInPage(html)) {
        if (!script.external) {
            ready.push_back({std::move(script.text), pageURL, script.line});
            continue;
        }
        // A page without a base folder can have inline scripts only; an external one counts as
        // outside the folder.
        auto path = baseFolder.empty() ? std::nullopt : resolveScriptPath(baseFolder, script.src);
        if (!path) return ScriptsRead::OutsideFolder;
        std::error_code ec;
        std::optional<std::string> text;
        if (fs::is_regular_file(*path, ec)) text = foundation::readFile(*path);
        if (!text) return ScriptsRead::Unreadable;
        ready.push_back({std::move(*text), fileURLForPath(*path), 1});
    }
    return ScriptsRead::Ready;
}

void runPageScript(JSCContext* context, const ReadyScript& script) {
    // An exception stays on the context until cleared, so one left by earlier code would otherwise
    // be reported as this script's.
    jsc_context_clear_exception(context);
    JSCValue* result = jsc_context_evaluate_with_source_uri(context, script.text.data(),
                                                            static_cast<gssize>(script.text.size()),
                                                            script.uri.c_str(), script.line);
    if (JSCException* exception = jsc_context_get_exception(context)) {
        char* report = jsc_exception_report(exception);
        std::fprintf(stderr, "page script error: %s\n", report ? report : "(unknown)");
        g_free(report);
        jsc_context_clear_exception(context);
    }
    if (result) g_object_unref(result);
}

std::string evaluateScript(JSCContext* context, const std::string& script) {
    jsc_context_clear_exception(context);
    JSCValue* value = jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
    std::string answer;
    // A script that throws may still yield a value, so the exception is checked as well as the
    // value.
    if (value && !jsc_context_get_exception(context) && !jsc_value_is_undefined(value) &&
        !jsc_value_is_null(value)) {
        // The array [1,2] answers "[1,2]" and the string a answers a without quotes. Either
        // conversion can run page code such as toJSON or toString, which is why the exception is
        // checked again before the text is used.
        char* text = jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : jsc_value_to_string(value);
        if (text && !jsc_context_get_exception(context)) answer = text;
        g_free(text);
    }
    jsc_context_clear_exception(context);
    if (value) g_object_unref(value);
    return answer;
}

// Holds the page in one of three states: no context before the first load, a pending page with
// stored scripts and a null context, or a live context. pagePending must be false whenever a live
// context is to be used, since usableContext builds a new one otherwise.
struct HiddenWebView::Impl {
    JSCVirtualMachine* machine = nullptr;
    JSCContext* context = nullptr; // the page shown; none before the first load
    unsigned long load = 0;        // the newest load; older loads report nothing
    bool loading = false;
    std::string url;

    using Ready = ReadyScript;
    // A page that no script message handler listened to when it loaded can show nothing of its
    // scripts until it is asked: its context is made and its scripts run on first use, so a
    // page loaded at launch and never asked costs nothing.
    bool pagePending = false;
    std::vector<Ready> pendingScripts;

    ~Impl() {
        if (context) g_object_unref(context);
        if (machine) g_object_unref(machine);
    }

    // What a handler function needs to find its way back to the view. Each function owns its own
    // Poster, deleted by the destroy callback given at its creation; the view pointer is not
    // owned.
    struct Poster {
        HiddenWebView* view;
        std::string name;
    };

    static void postMessage(JSCValue* body, gpointer data) {
        auto* poster = static_cast<Poster*>(data);
        nlohmann::json json; // null for undefined, functions and what cannot be written as JSON
        if (body) {
            JSCContext* context = jsc_value_get_context(body);
            if (char* text = jsc_value_to_json(body, 0)) {
                // Parses with exceptions turned off, so that none is thrown through the script
                // engine that called this function. Text that does not parse becomes null.
                json = nlohmann::json::parse(text, nullptr, false);
                if (json.is_discarded()) json = nullptr;
                g_free(text);
            }
            // Converting a body can throw, as a cyclic object does; clearing keeps that failure
            // off the context, and the message is still posted with a null body.
            jsc_context_clear_exception(context);
        }
        poster->view->postScriptMessage(ScriptMessage{poster->name, std::move(json), poster->view->url()});
    }

    // webkit.messageHandlers.<name>.postMessage for every name.
    void installMessageHandlers(HiddenWebView& view) { installMessageHandlers(view, view.scriptMessageHandlerNames()); }
    // Builds a fresh webkit object instead of editing the present one, so removed names disappear.
    // Does nothing without a context; handlers registered that early are put in when a page is
    // made. The names are a parameter so that usableContext can install an empty set.
    void installMessageHandlers(HiddenWebView& view, const std::vector<std::string>& names) {
        if (!context) return;
        JSCValue* handlers = jsc_value_new_object(context, nullptr, nullptr);
        for (const auto& name : names) {
            JSCValue* handler = jsc_value_new_object(context, nullptr, nullptr);
            JSCValue* function = jsc_value_new_function(
                context, "postMessage", G_CALLBACK(&Impl::postMessage), new Poster{&view, name},
                [](gpointer data) { delete static_cast<Poster*>(data); }, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
            jsc_value_object_set_property(handler, "postMessage", function);
            jsc_value_object_set_property(handlers, name.c_str(), handler);
            g_object_unref(function);
            g_object_unref(handler);
        }
        JSCValue* bridge = jsc_value_new_object(context, nullptr, nullptr);
        jsc_value_object_set_property(bridge, "messageHandlers", handlers);
        jsc_context_set_value(context, "webkit", bridge);
        g_object_unref(bridge);
        g_object_unref(handlers);
    }

    // Replaces the page by an empty one.
    void commitEmptyPage(HiddenWebView& view) {
        // A new context is what clears the old page's globals. The handlers go in before the
        // caller runs any script, so scripts can post while the page loads.
        if (context) g_object_unref(context);
        context = newContext();
        installMessageHandlers(view);
    }

    JSCContext* newContext() {
        if (!machine) {
            // On-screen pages made later hear from their engine only if it started first.
            WebKitWebView::startEngine();
            // Made once and shared by the later contexts of this view. The caller owns the
            // returned context.
            machine = jsc_virtual_machine_new();
        }
        JSCContext* made = jsc_context_new_with_virtual_machine(machine);
        // A page's dialogs are answered at once, as the on-screen engine answers them: no one
        // sees this page.
        static const char kDialogs[] = "var alert = function () {}, confirm = function () { return false; },"
                                       " prompt = function () { return null; };";
        if (JSCValue* done = jsc_context_evaluate(made, kDialogs, -1)) g_object_unref(done);
        return made;
    }

    // Replaces the page by one whose scripts run when it is first used.
    void commitPendingPage(std::vector<Ready> scripts) {
        // The old page goes now, not at first use, so evaluations after this load never reach it.
        // The script texts were already read, so later changes to the files have no effect on
        // them.
        if (context) g_object_unref(context);
        context = nullptr;
        pagePending = true;
        pendingScripts = std::move(scripts);
    }

    // The context of the page shown, made now for a pending page: its scripts run as they would
    // have at its load, when no handler listened, and then meet today's handlers.
    JSCContext* usableContext(HiddenWebView& view) {
        if (!pagePending) return context;
        // Cleared before anything runs, so that from here on the new context counts as the page
        // and is not built a second time.
        pagePending = false;
        context = newContext();
        // The empty set gives the scripts a webkit.messageHandlers object without names, as at
        // their load. Handlers registered since then are installed only after the scripts have
        // run.
        installMessageHandlers(view, {});
        std::vector<Ready> scripts = std::move(pendingScripts);
        pendingScripts.clear();
        for (const auto& script : scripts) runPageScript(context, script);
        if (!view.scriptMessageHandlerNames().empty()) installMessageHandlers(view);
        return context;
    }

};

HiddenWebView::HiddenWebView() : impl_(std::make_unique<Impl>()) {}

HiddenWebView::~HiddenWebView() = default;

void HiddenWebView::loadRequest(const URLRequest& request) {
    // Two calls in a row take the numbers 1 and 2; when the first queued step runs, it finds 2 as
    // the newest and returns silently. Until its own step runs, the previous page goes on
    // answering evaluations.
    unsigned long load = ++impl_->load;
    impl_->loading = true;
    impl_->url = request.url;
    onMain([load, request](WebView& view) {
        static_cast<HiddenWebView&>(view).startLoad(load, request, std::nullopt, {});
    });
}

void HiddenWebView::loadHTMLString(const std::string& html, const fs::path& baseFolder) {
    unsigned long load = ++impl_->load;
    impl_->loading = true;
    URLRequest request;
    // Appending an empty component adds the trailing slash, so /pages/app becomes the address of
    // /pages/app/, a folder.
    request.url = baseFolder.empty() ? "about:blank" : fileURLForPath(baseFolder / "");
    impl_->url = request.url;
    onMain([load, request, html, baseFolder](WebView& view) {
        static_cast<HiddenWebView&>(view).startLoad(load, request, html, baseFolder);
    });
}

void HiddenWebView::stopLoading() {
    // A new number makes a queued load outdated. The delegate is told nothing, and the page shown
    // stays.
    ++impl_->load;
    impl_->loading = false;
}

bool HiddenWebView::isLoading() const { return impl_->loading; }

std::string HiddenWebView::url() const { return impl_->url; }

bool HiddenWebView::stillCurrent(unsigned long load) const { return load == impl_->load; }

void HiddenWebView::failLoad(unsigned long load, foundation::Error error) {
    if (!stillCurrent(load)) return;
    impl_->loading = false;
    // The pending state is dropped before the empty page is made; otherwise the next evaluation
    // would run the stored scripts of an earlier page in place of the empty one. The delegate is
    // called last, when the view is settled and can take a new load.
    impl_->pagePending = false;
    impl_->pendingScripts.clear();
    impl_->commitEmptyPage(*this);
    if (auto d = delegate()) d->webViewDidFailNavigation(*this, error, LoadFailureKind::Provisional);
}

void HiddenWebView::startLoad(unsigned long load, const URLRequest& request, std::optional<std::string> html,
                              fs::path baseFolder) {
    // Repeated after each delegate call below, because the delegate may stop this load or start
    // another from inside the call.
    if (!stillCurrent(load)) return;
    if (auto d = delegate()) {
        NavigationAction action;
        action.request = request;
        if (d->decidePolicyForNavigation(*this, action) == NavigationPolicy::Cancel) {
            // A refused load leaves the previous page in place and reports no failure. The flag is
            // cleared only for the newest load, since otherwise it belongs to one the delegate has
            // just started.
            if (stillCurrent(load)) impl_->loading = false;
            return;
        }
        if (!stillCurrent(load)) return;
        d->webViewDidStartLoad(*this);
        if (!stillCurrent(load)) return;
    }

    if (!html) {
        // Anything but a readable regular file, including an address that gives no path, ends in
        // the same failure.
        auto path = pathFromFileURL(request.url);
        std::error_code ec;
        std::optional<std::string> text;
        if (path && fs::is_regular_file(*path, ec)) text = foundation::readFile(*path);
        if (!text) {
            failLoad(load, foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorCannotLoadPage,
                                                             "The page could not be loaded."));
            return;
        }
        html = std::move(text);
        baseFolder = path->parent_path();
    }

    // Every script is read before any runs: a page with a script it cannot have runs nothing.
    std::vector<ReadyScript> ready;
    switch (readPageScripts(*html, baseFolder, request.url, ready)) {
    case ScriptsRead::Ready: break;
    case ScriptsRead::OutsideFolder:
        failLoad(load, foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorScriptNotAllowed,
                                                         "A script lies outside the page's folder."));
        return;
    case ScriptsRead::Unreadable:
        failLoad(load, foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorScriptUnreadable,
                                                         "A script of the page could not be read."));
        return;
    }

    // With no handler registered, the finish is reported before the scripts have run, and their
    // errors appear on stderr only at the first evaluation.
    if (scriptMessageHandlerNames().empty()) {
        impl_->commitPendingPage(std::move(ready));
    } else {
        // Forgets an earlier page still pending, which would otherwise replace this one at the
        // next evaluation.
        impl_->pagePending = false;
        impl_->pendingScripts.clear();
        impl_->commitEmptyPage(*this);
        for (const auto& script : ready) runPageScript(impl_->context, script);
    }
    impl_->loading = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

// Answers synchronously. The first call on a pending page also creates its context and runs its
// scripts, so it can take much longer than later ones. Before the first load the answer is "".
std::string HiddenWebView::evaluate(const std::string& script) {
    JSCContext* context = impl_->usableContext(*this);
    return context ? evaluateScript(context, script) : "";
}

void HiddenWebView::scriptMessageHandlersChanged() {
    // A pending page stays pending: its handlers are put in when it is made.
    if (!impl_->pagePending) impl_->installMessageHandlers(*this);
}

} // namespace web
