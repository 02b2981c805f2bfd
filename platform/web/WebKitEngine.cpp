#include "platform/web/WebKitEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainContextLoop.h"
#include "platform/foundation/ProcessActivity.h"
#include "platform/foundation/RunLoop.h"

// The lazily loaded libraries' own (cmake/LazyLibraryStubs.cpp.in); absent where the program
// links them as usual.
extern "C" __attribute__((weak)) void menolia_lazy_load_ahead(const char* const* libraries);
extern "C" __attribute__((weak)) void menolia_lazy_load_needs(const char* library);

namespace web {

unsigned long engineSteps = 0;

std::string jsonText(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return "null";
    char* text = jsc_value_to_json(value, 0);
    std::string out = text ? text : "null";
    g_free(text);
    return out;
}

void callAsyncFunction(::WebKitWebView* view, const char* body, GVariant* arguments, const char* world,
                       std::function<void()> ended) {
    using Ended = std::function<void()>;
    webkit_web_view_call_async_javascript_function(
        view, body, -1, arguments, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            std::unique_ptr<Ended> ended(static_cast<Ended*>(user));
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) g_object_unref(value);
            ++engineSteps;
            (*ended)();
        },
        new Ended(std::move(ended)));
}

namespace {

// What the engine's own processes (the network process, the page processes in their sandbox)
// are doing: a page process that starts on a busy machine works a long while before its first
// step.
foundation::ProcessActivity engineProcesses() { return foundation::activityOfDescendants(getpid()); }

cookies::Cookie fromSoup(SoupCookie* c) {
    cookies::Cookie cookie;
    cookie.name = soup_cookie_get_name(c);
    cookie.value = soup_cookie_get_value(c);
    cookie.domain = soup_cookie_get_domain(c);
    cookie.path = soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "/";
    if (GDateTime* expires = soup_cookie_get_expires(c)) cookie.expires = g_date_time_to_unix(expires);
    cookie.secure = soup_cookie_get_secure(c);
    cookie.httpOnly = soup_cookie_get_http_only(c);
    return cookie;
}

SoupCookie* toSoup(const cookies::Cookie& cookie) {
    SoupCookie* c = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                    cookie.path.c_str(), -1);
    if (cookie.expires != 0) {
        GDateTime* expires = g_date_time_new_from_unix_utc(cookie.expires);
        soup_cookie_set_expires(c, expires);
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(c, cookie.secure);
    soup_cookie_set_http_only(c, cookie.httpOnly);
    return c;
}

bool sameCookies(const std::vector<cookies::Cookie>& a, const std::vector<cookies::Cookie>& b) {
    if (a.size() != b.size()) return false;
    for (auto& c : a)
        if (std::find(b.begin(), b.end(), c) == b.end()) return false;
    return true;
}

} // namespace

void spinUntil(const std::function<bool()>& done) {
    const auto& loop = foundation::RunLoop::main();
    foundation::ExternalWait wait(loop.externalWaitLimit(), loop.externalWaitCeiling(), engineProcesses, engineSteps);
    while (!done() && wait.goOn(engineSteps)) {
        foundation::turnDefaultContext(std::clamp(wait.untilNextLook(), 0.001, 0.02));
    }
}

Engine& Engine::shared() {
    static Engine* engine = [] {
        auto* made = new Engine;
        made_ = true;
        return made;
    }();
    return *engine;
}

Engine::Engine() {
    turnGLibFromRunLoop();
    session = webkit_network_session_new_ephemeral();
    cookieManager = webkit_network_session_get_cookie_manager(session);
    g_signal_connect(cookieManager, "changed", G_CALLBACK(+[](WebKitCookieManager*, gpointer) {
                         Engine::shared().syncCookies(nullptr);
                     }),
                     nullptr);
}

bool Engine::made() { return made_; }

void Engine::turnGLibFromRunLoop() {
    static bool added = false;
    if (added) return;
    added = true;
    foundation::RunLoop::main().addExternalWorkSource({
        [](double maxWait) {
            // Inside a GLib dispatch the host's GLib loop turns the context itself.
            if (g_main_depth() > 0) return false;
            bool did = false;
            if (maxWait > 0) {
                did = foundation::turnDefaultContext(maxWait);
            } else {
                // Back to the loop as soon as it has work due: what GLib dispatched (the
                // engine's start, one piece a turn) may have handed it some, which goes
                // before GLib's next piece.
                auto& loop = foundation::RunLoop::main();
                for (int i = 0; i < 200 && loop.nextDueBootTime() > foundation::Clock::bootTime() &&
                                g_main_context_iteration(nullptr, FALSE);
                     ++i)
                    did = true;
            }
            return did;
        },
        [] { return g_main_depth() == 0 && WebKitWebView::hasPendingWork(); },
        [] { return engineSteps; },
        engineProcesses,
    });
}

void Engine::syncCookies(std::function<void()> then) {
    if (then) waiting.push_back(std::move(then));
    if (syncing) {
        syncAgain = true;
        return;
    }
    syncing = true;
    ++busy;
    webkit_cookie_manager_get_all_cookies(cookieManager, nullptr, [](GObject* source, GAsyncResult* result, gpointer) {
        auto& engine = Engine::shared();
        GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        std::vector<cookies::Cookie> now;
        for (GList* item = list; item; item = item->next) now.push_back(fromSoup(static_cast<SoupCookie*>(item->data)));
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        auto& store = cookies::CookieStorage::shared();
        store.applyChanges(engine.synced, now);
        engine.applyPolicy();
        auto wanted = store.cookies();
        if (sameCookies(wanted, now)) {
            engine.synced = now;
            engine.finishSync();
            return;
        }
        engine.synced = wanted;
        if (wanted.empty()) {
            // Replacing needs at least one cookie: the engine's are deleted one by one.
            auto* left = new int(static_cast<int>(now.size()));
            for (auto& cookie : now) {
                SoupCookie* c = toSoup(cookie);
                webkit_cookie_manager_delete_cookie(engine.cookieManager, c, nullptr,
                                                    [](GObject* source, GAsyncResult* result, gpointer user) {
                                                        webkit_cookie_manager_delete_cookie_finish(
                                                            WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                                                        auto* left = static_cast<int*>(user);
                                                        if (--*left > 0) return;
                                                        delete left;
                                                        Engine::shared().finishSync();
                                                    },
                                                    left);
                soup_cookie_free(c);
            }
            return;
        }
        GList* replacement = nullptr;
        for (auto& cookie : wanted) replacement = g_list_prepend(replacement, toSoup(cookie));
        webkit_cookie_manager_replace_cookies(engine.cookieManager, replacement, nullptr,
                                              [](GObject* source, GAsyncResult* result, gpointer) {
                                                  webkit_cookie_manager_replace_cookies_finish(
                                                      WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                                                  Engine::shared().finishSync();
                                              },
                                              nullptr);
        g_list_free_full(replacement, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    }, nullptr);
}

void Engine::finishSync() {
    ++engineSteps;
    syncing = false;
    --busy;
    if (syncAgain) {
        syncAgain = false;
        syncCookies(nullptr);
        return;
    }
    auto ready = std::move(waiting);
    waiting.clear();
    for (auto& then : ready) then();
}

void Engine::applyPolicy() {
    WebKitCookieAcceptPolicy policy = WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY;
    switch (cookies::CookieStorage::shared().cookieAcceptPolicy()) {
    case cookies::AcceptPolicy::Always: policy = WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS; break;
    case cookies::AcceptPolicy::Never: policy = WEBKIT_COOKIE_POLICY_ACCEPT_NEVER; break;
    case cookies::AcceptPolicy::OnlyFromMainDocumentDomain: break;
    }
    webkit_cookie_manager_set_accept_policy(cookieManager, policy);
}

void Engine::filterFor(const std::string& rules, std::function<void(WebKitUserContentFilter*)> then) {
    if (auto found = compiled.find(rules); found != compiled.end()) {
        then(found->second);
        return;
    }
    auto& waiting = compiling[rules];
    waiting.push_back(std::move(then));
    if (waiting.size() > 1) return;
    ++busy;
    const std::string identifier = "page-" + std::to_string(compiled.size() + compiling.size());
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(
        filters(), identifier.c_str(), source, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer user) {
            std::unique_ptr<std::string> rules(static_cast<std::string*>(user));
            auto& engine = Engine::shared();
            --engine.busy;
            ++engineSteps;
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            if (error) {
                std::fprintf(stderr, "web page: file filter: %s (%s)\n", error->message,
                             webkit_user_content_filter_store_get_path(engine.filters()));
                g_error_free(error);
            }
            // A failed compile is tried again by the next load.
            if (filter) engine.compiled[*rules] = filter;
            auto ready = std::move(engine.compiling[*rules]);
            engine.compiling.erase(*rules);
            for (auto& then : ready) then(filter);
        },
        new std::string(rules));
    g_bytes_unref(source);
}

WebKitUserContentFilterStore* Engine::filters() {
    if (!filterStore) {
        // Compiled filters live as long as the process, which outlives any data folder.
        std::string pattern = (std::filesystem::path(g_get_tmp_dir()) / "menolia-page-filters-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            static std::string folder = pattern;
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            });
        }
        filterStore = webkit_user_content_filter_store_new(pattern.c_str());
    }
    return filterStore;
}

EngineStart& EngineStart::shared() {
    static auto* start = new EngineStart;
    return *start;
}

bool EngineStart::underWay() const {
    if (holding) return false;
    if (!scriptsWaiting.empty()) return true;
    return (stage != Stage::None && stage != Stage::Started && !pausedAfterClasses) || !waiting.empty();
}

void EngineStart::next() {
    // Below the loop's slices of long work, which a start for no one in particular waits for;
    // beside them for a page someone waits for, which they would otherwise starve.
    g_idle_add_full(awaitedSince >= 0 ? G_PRIORITY_DEFAULT_IDLE : G_PRIORITY_LOW, +[](gpointer) -> gboolean {
        EngineStart::shared().stepWhenQuiet();
        return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
}

void EngineStart::stepWhenQuiet() {
    const double now = foundation::Clock::bootTime();
    if (dueSince < 0) dueSince = now;
    const double input = awaitedSince >= 0 && lastInput < awaitedSince ? -1e9 : lastInput;
    const double until = std::min(input + kQuietAfterInput, dueSince + kMostHeld);
    const bool beforeLibrary = stage == Stage::NetworkNeeds || stage == Stage::Network || stage == Stage::Toolkit;
    if (now < until && !(awaitedSince >= 0 && beforeLibrary)) {
        holding = true;
        foundation::dispatchAfter(until - now, [] {
            EngineStart::shared().holding = false;
            EngineStart::shared().next();
        });
        return;
    }
    dueSince = -1;
    step();
}

void EngineStart::begin(std::function<void()> then, bool forAwaitedPage) {
    if (forAwaitedPage && awaitedSince < 0) awaitedSince = foundation::Clock::bootTime();
    waiting.push_back(std::move(then));
    if (stage == Stage::Started || Engine::made()) {
        stage = Stage::Started;
        pausedAfterClasses = false;
        if (waiting.size() == 1) next();
        return;
    }
    if (pausedAfterClasses) {
        pausedAfterClasses = false;
        next();
        return;
    }
    if (stage != Stage::None) return;
    stage = Stage::NetworkNeeds;
    Engine::turnGLibFromRunLoop();
    next();
}

void EngineStart::beginScripts(std::function<void()> then) {
    if (classesStarted) {
        foundation::dispatchMain(std::move(then));
        return;
    }
    scriptsWaiting.push_back(std::move(then));
    if (stage != Stage::None) return;
    stage = Stage::NetworkNeeds;
    Engine::turnGLibFromRunLoop();
    next();
}

void EngineStart::runScriptsWaiting() {
    auto ready = std::move(scriptsWaiting);
    scriptsWaiting.clear();
    for (auto& then : ready) foundation::dispatchMain(std::move(then));
}

void EngineStart::loadLibraries() {
    // MENOLIA_LOAD_AHEAD=0 leaves all that to the first calls: the benchmarks weigh the two.
    const char* ahead = std::getenv("MENOLIA_LOAD_AHEAD");
    static const bool loadAhead = !ahead || std::string(ahead) != "0";
    g_thread_unref(g_thread_new("engine library", +[](gpointer) -> gpointer {
        if (loadAhead) WebKitWebView::loadAheadOfEngine();
        webkit_get_major_version();
        // The engine's functions too, which the loop's next steps call.
        if (loadAhead && menolia_lazy_load_ahead) menolia_lazy_load_ahead(nullptr);
        // (On the loop's thread, which owns what decides the next piece's turn.)
        foundation::dispatchMain([] { EngineStart::shared().next(); });
        return nullptr;
    }, nullptr));
}

void EngineStart::step() {
    ++engineSteps;
    switch (stage) {
    case Stage::None: return;
    case Stage::NetworkNeeds:
        stage = Stage::Network;
        // What the network library needs loads off the loop; the library itself, next, on it.
        g_thread_unref(g_thread_new("network library", +[](gpointer) -> gpointer {
            if (menolia_lazy_load_needs) menolia_lazy_load_needs("soup-3.0");
            foundation::dispatchMain([] { EngineStart::shared().next(); });
            return nullptr;
        }, nullptr));
        return;
    case Stage::Network:
        stage = Stage::Toolkit;
        soup_get_major_version();
        next();
        return;
    case Stage::Toolkit:
        stage = Stage::Library;
        // The toolkit looks a type of its templates (its tooltip's, on the first move of the
        // pointer) up through the loader unless it is registered, and the thread will hold
        // the loader.
        gtk_test_register_all_types();
        loadLibraries();
        return;
    case Stage::Library:
        stage = Stage::Classes;
        startClasses();
        runScriptsWaiting();
        // Started for scripts only: the rest (which needs a display) waits for a page.
        if (waiting.empty()) {
            pausedAfterClasses = true;
            return;
        }
        next();
        return;
    case Stage::Classes:
        stage = Stage::Context;
        webkit_web_context_get_default();
        next();
        return;
    case Stage::Context:
        stage = Stage::Session;
        Engine::shared();
        next();
        return;
    case Stage::Session:
    case Stage::Started:
        stage = Stage::Started;
        if (waiting.empty()) return;
        auto work = std::move(waiting.front());
        waiting.erase(waiting.begin());
        if (waiting.empty()) awaitedSince = -1;
        if (!waiting.empty()) next();
        // A task of the loop, as what waits would be without the start: the window places and
        // draws what it changes (a page made now) after the loop's turns, not after GLib's.
        foundation::dispatchMain(std::move(work));
        return;
    }
}

void EngineStart::finish() {
    if (stage == Stage::None || stage == Stage::Started) return;
    // (The thread, when it was started, goes on to find the library loaded.)
    pausedAfterClasses = false;
    startClasses();
    runScriptsWaiting();
    webkit_web_context_get_default();
    Engine::shared();
    stage = Stage::Started;
    if (!waiting.empty()) next();
}

void EngineStart::startClasses() {
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    classesStarted = true;
}

void WebKitWebView::startEngine() {
    // The engine's start-up runs with its first class; no display is opened for it, so runs
    // that never show a page stay as they were.
    EngineStart::startClasses();
}

void WebKitWebView::loadAheadOfEngine() {
    // A thread starts through the loader: the loop's work finds its workers there. (Nothing
    // of the toolkit here: it is the loop's alone.)
    foundation::startBackgroundWorkers();
    // The toolkit hands work to GLib's shared threads (its icon theme loads on one), whose
    // new thread would wait for the loader: one that has just worked waits 15 s for the next,
    // longer than the engine's library takes to load.
    GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_run_in_thread_sync(task, +[](GTask* t, gpointer, gpointer, GCancellable*) { g_task_return_boolean(t, TRUE); });
    g_object_unref(task);
    // The engine brings in the locale data, the XML reader, JPEG and the Secret Service anyway;
    // the network library and OpenSSL are loaded for the first screen that reaches a server.
    static const char* const libraries[] = {"icuuc", "icui18n", "xml2", "jpeg", "secret-1", "curl",
                                            "ssl",   "crypto",  "minizip", nullptr};
    if (menolia_lazy_load_ahead) menolia_lazy_load_ahead(libraries);
}

void WebKitWebView::startEngineInSteps(std::function<void()> then) {
    MENOLIA_ASSERT_MAIN_THREAD();
    EngineStart::shared().begin(std::move(then));
}

void WebKitWebView::finishEngineStart() { EngineStart::shared().finish(); }

void WebKitWebView::inputArrived() {
    MENOLIA_ASSERT_MAIN_THREAD();
    EngineStart::shared().lastInput = foundation::Clock::bootTime();
}

} // namespace web
