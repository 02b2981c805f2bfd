#include "platform/web/WebKitWebView.h"

#include <webkit/webkit.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <unistd.h>

#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/ProcessActivity.h"
#include "platform/foundation/RunLoop.h"

// The lazily loaded libraries' own (cmake/LazyLibraryStubs.cpp.in); absent where the program
// links them as usual.
extern "C" __attribute__((weak)) void menolia_lazy_load_ahead(const char* const* libraries);

namespace web {

namespace {

using Clock = std::chrono::steady_clock;

// Steps the engine has taken for us (replies, load events, decisions, messages): waits on it
// last while it keeps stepping, however slow the machine.
unsigned long engineSteps = 0;

// What the engine's own processes (the network process, the page processes in their sandbox)
// are doing: a page process that starts on a busy machine works a long while before its first
// step.
foundation::ProcessActivity engineProcesses() { return foundation::activityOfDescendants(getpid()); }

// Turns GLib's default context until `done`, as the run loop waits for outside work: while the
// engine keeps stepping or its processes keep working, up to the loop's wait without either
// and its ceiling in all. Nested turns are fine in GLib; the sources being dispatched just wait.
void spinUntil(const std::function<bool()>& done) {
    const auto& loop = foundation::RunLoop::main();
    foundation::ExternalWait wait(loop.externalWaitLimit(), loop.externalWaitCeiling(), engineProcesses, engineSteps);
    while (!done() && wait.goOn(engineSteps)) {
        bool fired = false;
        const auto slice = std::clamp(static_cast<int>(wait.untilNextLook() * 1000), 1, 20);
        guint timeout = g_timeout_add(slice, [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        }, &fired);
        g_main_context_iteration(nullptr, TRUE);
        if (!fired) g_source_remove(timeout);
    }
}

std::string jsonText(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return "null";
    char* text = jsc_value_to_json(value, 0);
    std::string out = text ? text : "null";
    g_free(text);
    return out;
}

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

// Whether `path` lies in `folder` (or is it), after resolving "..", links and the like.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code ec;
    auto base = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    auto target = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    auto b = base.begin(), t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (b->empty() && std::next(b) == base.end()) break; // a trailing separator
        if (t == target.end() || *b != *t) return false;
    }
    return true;
}

// A content-blocker pattern matching the text as it stands.
std::string regexEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// What all pages share: GTK, the network session (without a store of its own: the cookies
// live in the shared cookie store) and the cookie transfers.
struct Engine {
    WebKitNetworkSession* session = nullptr;
    WebKitCookieManager* cookieManager = nullptr;
    WebKitUserContentFilterStore* filterStore = nullptr;
    std::set<WebKitWebView::Impl*> views;
    int busy = 0; // cookie transfers and filter compilations

    // Cookie transfers run one at a time; loads waiting for one run after it.
    bool syncing = false;
    bool syncAgain = false;
    std::vector<std::function<void()>> waiting;
    std::vector<cookies::Cookie> synced; // what the engine's jar held after the last transfer

    static Engine& shared() {
        static Engine* engine = [] {
            auto* made = new Engine;
            made_ = true;
            return made;
        }();
        return *engine;
    }

    Engine() {
        turnGLibFromRunLoop();
        session = webkit_network_session_new_ephemeral();
        cookieManager = webkit_network_session_get_cookie_manager(session);
        g_signal_connect(cookieManager, "changed", G_CALLBACK(+[](WebKitCookieManager*, gpointer) {
                             Engine::shared().syncCookies(nullptr);
                         }),
                         nullptr);
    }

    static bool made() { return made_; }
    static inline bool made_ = false;

    // The main run loop turns GLib's context, where the engine's replies arrive.
    static void turnGLibFromRunLoop() {
        static bool added = false;
        if (added) return;
        added = true;
        foundation::RunLoop::main().addExternalWorkSource({
            [](double maxWait) {
                // Inside a GLib dispatch the host's GLib loop turns the context itself.
                if (g_main_depth() > 0) return false;
                bool did = false;
                if (maxWait > 0) {
                    bool fired = false;
                    guint timeout = g_timeout_add(std::max(1, static_cast<int>(maxWait * 1000)), [](gpointer flag) -> gboolean {
                        *static_cast<bool*>(flag) = true;
                        return G_SOURCE_REMOVE;
                    }, &fired);
                    did = g_main_context_iteration(nullptr, TRUE);
                    if (!fired) g_source_remove(timeout);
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

    // Hands the page's cookie changes to the shared store and the store's cookies to the
    // engine, then runs `then`.
    void syncCookies(std::function<void()> then) {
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

    void finishSync() {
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

    void applyPolicy() {
        WebKitCookieAcceptPolicy policy = WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY;
        switch (cookies::CookieStorage::shared().cookieAcceptPolicy()) {
        case cookies::AcceptPolicy::Always: policy = WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS; break;
        case cookies::AcceptPolicy::Never: policy = WEBKIT_COOKIE_POLICY_ACCEPT_NEVER; break;
        case cookies::AcceptPolicy::OnlyFromMainDocumentDomain: break;
        }
        webkit_cookie_manager_set_accept_policy(cookieManager, policy);
    }

    // Compiled filters by their rules: a rule set is compiled once a process, and every view
    // with those rules shares it.
    std::map<std::string, WebKitUserContentFilter*> compiled;
    std::map<std::string, std::vector<std::function<void(WebKitUserContentFilter*)>>> compiling;

    // Hands `then` the filter of `rules` (null when it could not be compiled), compiled once.
    void filterFor(const std::string& rules, std::function<void(WebKitUserContentFilter*)> then) {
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

    WebKitUserContentFilterStore* filters() {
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
};

// The engine started a step at a time: its library loads off the loop, and each of the rest
// (the engine's classes with its script engine, its context with its drawing set-up, the
// network session) takes a turn of its own when the loop has nothing sooner to do (input,
// frames). Each step holds the loop for one piece of the start, not the whole of it. (The
// drawing set-up stays on the loop: it is made on the window's own display connection.)
struct EngineStart {
    enum class Stage { None, Network, Library, Classes, Context, Session, Started };
    Stage stage = Stage::None;
    std::vector<std::function<void()>> waiting; // one a turn once started

    static EngineStart& shared() {
        static auto* start = new EngineStart;
        return *start;
    }
    bool underWay() const { return (stage != Stage::None && stage != Stage::Started) || !waiting.empty(); }

    void next() {
        g_idle_add_full(G_PRIORITY_LOW, +[](gpointer) -> gboolean {
            EngineStart::shared().step();
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
    }

    void begin(std::function<void()> then) {
        waiting.push_back(std::move(then));
        if (stage == Stage::Started || Engine::made()) {
            stage = Stage::Started;
            if (waiting.size() == 1) next();
            return;
        }
        if (stage != Stage::None) return;
        stage = Stage::Network;
        Engine::turnGLibFromRunLoop();
        next();
    }

    // The first call into the engine loads its library (and its own), which takes long: a
    // thread loads it, and the loop's next call finds it loaded. The network library goes
    // first, on the loop: its start-up opens a module, and a module opened on the loop while
    // the thread loaded it would wait for each other. The thread first does what the loop may
    // still ask of the loader, which is held for the whole of the engine's loading.
    void loadLibraries() {
        soup_get_major_version();
        g_thread_unref(g_thread_new("engine library", +[](gpointer) -> gpointer {
            WebKitWebView::loadAheadOfEngine();
            webkit_get_major_version();
            // The engine's functions too, which the loop's next steps call.
            if (menolia_lazy_load_ahead) menolia_lazy_load_ahead(nullptr);
            EngineStart::shared().next();
            return nullptr;
        }, nullptr));
    }

    void step() {
        ++engineSteps;
        switch (stage) {
        case Stage::None: return;
        case Stage::Network:
            stage = Stage::Library;
            loadLibraries();
            return;
        case Stage::Library:
            stage = Stage::Classes;
            startClasses();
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
            if (!waiting.empty()) next();
            work();
            return;
        }
    }

    // What is left of the start, at once: the caller needs the engine now.
    void finish() {
        if (stage == Stage::None || stage == Stage::Started) return;
        // (The thread, when it was started, goes on to find the library loaded.)
        startClasses();
        webkit_web_context_get_default();
        Engine::shared();
        stage = Stage::Started;
        if (!waiting.empty()) next();
    }

    // The engine's first class starts its script engine.
    static void startClasses() { g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT)); }
};

enum class LoadKind { Request, HTML, Back, Forward, Reload };

// Runs in every frame of every page, in the page's own world before its scripts: keeps the
// timers and animation frames the page asked for and has not had yet, so that a settle waits for
// those due soon (and what they set meanwhile), and for nothing when none is.
constexpr const char* kPageTimersScript = R"JS((function () {
  if (Object.prototype.hasOwnProperty.call(window, '__menoliaTimers')) return;
  var later = window.setTimeout, every = window.setInterval, stop = window.clearTimeout,
      frame = window.requestAnimationFrame, unframe = window.cancelAnimationFrame,
      clock = performance.now.bind(performance), due = new Map(), frames = new Set(), paired = new Map();
  function forget(id) {
    due.delete(id);
    if (paired.has(id)) { stop.call(window, paired.get(id)); paired.delete(id); }
  }
  function timer(native, repeats) {
    return function (handler, delay) {
      var wait = Math.max(0, Number(delay) || 0), args = Array.prototype.slice.call(arguments), id;
      function ran() { if (repeats) due.set(id, clock() + wait); else forget(id); }
      if (typeof handler === 'function') args[0] = function () { ran(); return handler.apply(this, arguments); };
      id = native.apply(window, args);
      due.set(id, clock() + wait);
      // A handler given as text runs as it is; a timer of ours right after it notes its turn.
      if (typeof handler !== 'function') paired.set(id, native.call(window, ran, wait));
      return id;
    };
  }
  window.setTimeout = timer(later, false);
  window.setInterval = timer(every, true);
  window.clearTimeout = function (id) { forget(id); return stop.call(window, id); };
  window.clearInterval = function (id) { forget(id); return stop.call(window, id); };
  window.requestAnimationFrame = function (callback) {
    if (typeof callback !== 'function') return frame.call(window, callback);
    var id = frame.call(window, function (time) { frames.delete(id); return callback.call(window, time); });
    frames.add(id);
    return id;
  };
  window.cancelAnimationFrame = function (id) { frames.delete(id); return unframe.call(window, id); };

  // In how many ms the last of the timers due within `within` ms is due (-Infinity: none), and
  // whether an animation frame is awaited.
  function pending(within) {
    var now = clock(), last = -Infinity;
    due.forEach(function (at) { if (at - now <= within && at - now > last) last = at - now; });
    return { last: last, frames: frames.size > 0 };
  }
  // Resolves once the timers of this page and its frames due within `horizon` ms have run, with
  // those they set meanwhile, and an awaited animation frame has come (or the time is over). A
  // frame whose timers cannot be seen is given the whole time.
  function settle(horizon) {
    var end = clock() + horizon;
    return new Promise(function (done) {
      (function look() {
        var now = clock(), last = -Infinity, framed = false;
        (function visit(w) {
          var mine = null;
          try { mine = w.__menoliaTimers; } catch (e) {}
          var p = mine ? mine.pending(end - now) : { last: end - now, frames: false };
          if (p.last > last) last = p.last;
          framed = framed || p.frames;
          for (var i = 0; i < w.length; i++) visit(w[i]);
        })(window);
        if (now >= end || (last === -Infinity && !framed)) return later.call(window, done, 0);
        var over = false, asked = 0;
        function next() {
          if (over) return;
          over = true;
          if (asked) unframe.call(window, asked);
          later.call(window, look, 0);
        }
        if (framed) asked = frame.call(window, next);
        later.call(window, next, Math.max(0, Math.ceil(last === -Infinity ? end - now : last)));
      })();
    });
  }
  Object.defineProperty(window, '__menoliaTimers', { value: Object.freeze({ pending: pending, settle: settle }) });
})();)JS";

// Runs in every frame of every page, in the page's own world before its scripts: a frame has no
// message handlers, whatever its origin or however it was written, so that only the top page
// speaks to the app. (The engine names no frame when a message arrives.)
constexpr const char* kMuteFramesScript = R"JS((function () {
  if (window === window.top) return;
  // The namespace itself cannot go; what it hands out can, here and on its prototypes.
  var ns = window.webkit;
  if (!ns) return;
  for (var o = Object.getPrototypeOf(ns); o && o !== Object.prototype; o = Object.getPrototypeOf(o))
    try { delete o.messageHandlers; } catch (e) {}
  try { Object.defineProperty(ns, 'messageHandlers', { value: undefined, writable: false, configurable: false }); } catch (e) {}
})();)JS";

// The script world in which we tell a frame's navigation from the page's; pages cannot reach it.
constexpr const char* kFramesWorld = "menolia-frames";

// Runs in every frame of every page, in that world: notes, in the top window, the address of a
// link or form followed in a frame or aimed at one. The engine's questions name no frame, and such
// a navigation leaves no other trace the page's top window could find.
constexpr const char* kFrameNavigationScript = R"JS((function () {
  function aimedAtFrame(target) {
    target = (target || '').toLowerCase();
    if (!target) { var base = document.querySelector('base[target]'); target = base ? base.target.toLowerCase() : ''; }
    if (target === '_blank' || target === '_top') return false;
    if (target === '_parent') return window.parent !== window.top;
    if (target === '' || target === '_self') return window !== window.top;
    return true;
  }
  function note(url, target, form) {
    if (!url || !aimedAtFrame(target)) return;
    try {
      var top = window.top;
      var list = top.__frameNavigations || (top.__frameNavigations = []);
      list.push({url: url.split('#')[0], form: form});
      if (list.length > 16) list.shift();
    } catch (e) {}
  }
  addEventListener('click', function (event) {
    var link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;
    if (link && !event.defaultPrevented) note(link.href, link.target, false);
  });
  addEventListener('submit', function (event) {
    var form = event.target;
    if (form && !event.defaultPrevented) note(form.action, form.target, true);
  });
  // A frame's load ends with its element's load event in the document that holds it.
  document.addEventListener('load', function (event) {
    var t = event.target;
    if (t && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(t.tagName || ''))
      try { webkit.messageHandlers.menoliaFrameLoaded.postMessage(0); } catch (e) {}
  }, true);
})();)JS";

// Answers, in the top window of that world, whether a link or form followed to the address was
// one in a frame or aimed at one.
constexpr const char* kFrameNavigationQuery = R"JS((function (url) {
  url = String(url).split('#')[0];
  // A form's address gains its fields.
  var noted = window.__frameNavigations || [];
  for (var i = 0; i < noted.length; i++)
    if (noted[i].url === url || (noted[i].form && noted[i].url.split('?')[0] === url.split('?')[0])) {
      noted.splice(i, 1);
      return true;
    }
  return false;
}))JS";

} // namespace

struct WebKitWebView::Impl : std::enable_shared_from_this<Impl> {
    WebKitWebView* owner = nullptr;
    GtkWidget* window = nullptr;
    ::WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitUserContentFilter* filter = nullptr;
    std::map<std::string, gulong> registered;
    double width = 375, height = 667; // the viewport, in points
    double scale = 1;                  // pixels a point the page is drawn at
    unsigned long layoutAsked = 0;     // the newest wait for the page to lay out its size
    unsigned long layoutDone = 0;      // the newest such wait that ended
    bool layoutStale = false;          // sized while no window showed it: laid out once one does
    // The app's scripts asked for while the page lays out a new size: they run, in order, once
    // it has, so that what they draw or measure is of the size that is shown.
    std::vector<std::function<void()>> held;

    std::optional<std::filesystem::path> baseFolder; // file addresses allowed inside it
    std::string requestedURL;
    unsigned long load = 0;
    bool preparing = false; // cookies or the file filter before a load
    bool loading = false;   // as the delegate sees it; counted as outside work meanwhile
    int status = 0;         // the HTTP status of the page's main resource
    WebKitNetworkSession* privateSession = nullptr; // a cookie store of the view's own

    void setLoading(bool on) {
        if (on == loading) return;
        loading = on;
        if (on) foundation::OutsideWork::begin();
        else foundation::OutsideWork::end();
    }
    bool starting = false;  // a navigation is let go and the engine has not started it yet
    bool ownDecision = false; // the next navigation question is the one of our own load
    // The last navigation let go was our own load or one a person followed, not one the page
    // started by itself: its redirects are as much the person's as it was.
    bool followedLoad = true;
    bool provisional = false; // the main frame's load has started and not committed yet
    bool quiet = false;     // stopped: the engine's end of that load is not reported
    std::optional<foundation::Error> refusal; // why the current load was refused, if we refused it
    int outstanding = 0;    // evaluations, pictures, policy questions, measurements
    std::vector<WebKitPolicyDecision*> decisions;

    std::string title;
    double contentHeight = 0;
    std::pair<double, double> scroll{0, 0};
    std::shared_ptr<const gfx::Image> picture;
    double downX = 0, downY = 0, lastX = 0, lastY = 0;
    bool moved = false;
    bool pointerScrolls = true; // off: a drag reaches the page as pointer events
    bool contextMenu = true;    // off: long presses and right clicks open no menu
    bool network = true;        // off: nothing of the page's comes from the network

    // A page's script may navigate from a timer or an animation frame shortly after an
    // evaluation or a load. The page is asked to answer once its own timers due within 50 ms of
    // its clock have run, and those they set meanwhile (the engine reports a navigation they
    // start before that answer): the wait follows the page, however slowly its process runs,
    // and is none when nothing of the page's is due. A page without kPageTimersScript (one
    // that began before it) is given the whole time.
    int activity = 0;      // bumped by every evaluation, load and decision that ends
    bool pinging = false;  // the page is asked to answer after its timers
    int pings = 0;         // which question is the current one
    void settleAfterActivity() {
        ++engineSteps;
        ++activity;
        if (!pinging) ping();
    }
    void ping() {
        if (!view) return;
        pinging = true;
        struct Asked {
            std::weak_ptr<Impl> impl;
            int ping, activity;
        };
        auto* data = new Asked{weak_from_this(), ++pings, activity};
        webkit_web_view_call_async_javascript_function(
            view,
            "var timers = window.__menoliaTimers;"
            "if (timers) return await timers.settle(50);"
            "await new Promise(function (r) { setTimeout(r, 50); });"
            "await new Promise(function (r) { setTimeout(r, 0); });",
            -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<Asked> data(static_cast<Asked*>(user));
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                if (value) g_object_unref(value);
                ++engineSteps;
                auto impl = data->impl.lock();
                if (!impl || !impl->pinging || impl->pings != data->ping) return;
                impl->pinging = false;
                // Something ended meanwhile: what it started is waited for too.
                if (impl->activity != data->activity) impl->ping();
            },
            data);
    }

    bool busy() const {
        return preparing || starting || outstanding > 0 || pinging || resizing() || !held.empty() ||
               (view && webkit_web_view_is_loading(view)) || framesLoading();
    }

    // Frames' loads the page's own load does not cover (a frame the page sent on, added, or
    // that moved itself on from a timer or a refresh): from the navigation we let go until the
    // frame's element tells of its load, its document's request fails (a refusal, a frame
    // removed or sent elsewhere meanwhile) or its reply brings no document. Against what the
    // engine might not tell, a count that has had no news of frames for the loop's wait
    // without a step is let go.
    int frameLoads = 0;
    std::vector<std::string> frameRequests; // let go; their requests not seen yet
    Clock::time_point frameNews{};
    bool framesLoading() const {
        if (frameLoads == 0) return false;
        const auto limit = std::chrono::duration<double>(foundation::RunLoop::main().externalWaitLimit());
        return Clock::now() - frameNews < std::chrono::duration_cast<Clock::duration>(limit);
    }
    void frameLoadBegan(const std::string& url) {
        // One to a place in a document may stay in that document: nothing would tell its end.
        if (url.find('#') != std::string::npos) return;
        ++frameLoads;
        frameRequests.push_back(url);
        frameNews = Clock::now();
    }
    void frameLoadEnded() {
        ++engineSteps;
        frameNews = Clock::now();
        if (frameLoads > 0) --frameLoads;
        settleAfterActivity();
    }
    void framesGone() {
        frameLoads = 0;
        frameRequests.clear();
    }
    // A resource of the page starts: the request of a frame's document let go is followed
    // to its failure.
    void resourceStarted(WebKitWebResource* resource, WebKitURIRequest* request) {
        const char* uri = webkit_uri_request_get_uri(request);
        if (!uri) return;
        auto found = std::find(frameRequests.begin(), frameRequests.end(), uri);
        if (found == frameRequests.end()) return;
        frameRequests.erase(found);
        ++engineSteps;
        frameNews = Clock::now();
        std::weak_ptr<Impl>* alive = new std::weak_ptr<Impl>(weak_from_this());
        g_signal_connect_data(resource, "failed", G_CALLBACK(+[](WebKitWebResource* resource, GError*, gpointer user) {
                                  auto impl = static_cast<std::weak_ptr<Impl>*>(user)->lock();
                                  g_signal_handlers_disconnect_by_data(resource, user);
                                  if (impl) impl->frameLoadEnded();
                              }),
                              alive, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Impl>*>(data); },
                              GConnectFlags(0));
        g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* resource, gpointer user) {
                             g_signal_handlers_disconnect_by_data(resource, user);
                         }),
                         alive);
    }

    // Whether the page has yet to lay out the size it was given last.
    bool resizing() const { return layoutDone != layoutAsked; }
    // Runs `work` now, or once the page has laid out the size it was given last.
    void whenLaidOut(std::function<void()> work) {
        if (!resizing() && held.empty()) {
            work();
            return;
        }
        held.push_back(std::move(work));
    }
    void runHeld() {
        while (!resizing() && !held.empty()) {
            auto work = std::move(held.front());
            held.erase(held.begin());
            work();
        }
    }

    // Runs `work` on the main run loop while both the engine view and this page are alive.
    void post(std::function<void(WebKitWebView&, Impl&)> work) {
        std::weak_ptr<Impl> alive = weak_from_this();
        owner->onMain([alive, work = std::move(work)](WebView& view) {
            if (auto impl = alive.lock()) work(static_cast<WebKitWebView&>(view), *impl);
        });
    }

    // Asks the page for `script`'s value; `done` hears the JSON text or the error, on GLib.
    void run(const std::string& script, std::function<void(std::string, std::optional<std::string>)> done) {
        ++outstanding;
        auto* data = new std::pair<std::weak_ptr<Impl>, decltype(done)>(weak_from_this(), std::move(done));
        webkit_web_view_evaluate_javascript(
            view, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<std::pair<std::weak_ptr<Impl>, decltype(done)>> data(
                    static_cast<std::pair<std::weak_ptr<Impl>, decltype(done)>*>(user));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::string text = jsonText(value);
                std::optional<std::string> failure;
                if (error) {
                    failure = error->message;
                    g_error_free(error);
                }
                if (value) g_object_unref(value);
                auto impl = data->first.lock();
                if (!impl) return;
                --impl->outstanding;
                impl->settleAfterActivity();
                data->second(text, failure);
            },
            data);
    }

    // The widget is the viewport's size in its own units and the page is zoomed by the units a
    // point, so that it lays out in points while the engine draws it with the screen's pixels.
    void applySize() {
        const double units = scale / std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
        const int w = std::max(1, static_cast<int>(std::lround(width * units)));
        const int h = std::max(1, static_cast<int>(std::lround(height * units)));
        int oldW = 0, oldH = 0;
        gtk_widget_get_size_request(GTK_WIDGET(view), &oldW, &oldH);
        if (w == oldW && h == oldH && webkit_web_view_get_zoom_level(view) == units) return;
        webkit_web_view_set_zoom_level(view, units);
        gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
        if (window) gtk_window_set_default_size(GTK_WINDOW(window), w, h);
        awaitLayout();
    }

    // The new size and zoom reach the page's process after the widget's next layout, some turns
    // of the loop later: until the page's viewport is the size in points and laid out at it, the
    // app's scripts wait, pictures wait and the height is not measured. A page that no window
    // shows gets no size: it is waited for once its own window shows it again. (A host window
    // that shows the widget itself sizes it in its own units and shows the page as it lays out.)
    void awaitLayout() {
        if (!window) {
            layoutStale = true;
            return;
        }
        layoutStale = false;
        const unsigned long ticket = ++layoutAsked;
        struct Asked {
            std::weak_ptr<Impl> impl;
            unsigned long ticket;
        };
        GVariantDict size;
        g_variant_dict_init(&size, nullptr);
        g_variant_dict_insert(&size, "w", "d", width);
        g_variant_dict_insert(&size, "h", "d", height);
        g_variant_dict_insert(&size, "ticket", "d", static_cast<double>(ticket));
        // Asked in our own script world: the page cannot hold it up. The page's resize ends the
        // wait as it happens; a timer looks again each turn of the page, as frames (and their
        // resize) of an unseen page may never come. It lasts as long as the size takes to reach
        // the page, however slow the machine; only a size the window gave the widget other than
        // the one asked (told by watchAllocation) ends it once the page has that one, drawn as
        // it is.
        webkit_web_view_call_async_javascript_function(
            view,
            "return await new Promise(function (done) {"
            "  var timer = 0, over = false, given = null;"
            "  function fits(size) { return Math.abs(window.innerWidth - size[0]) <= 1 && Math.abs(window.innerHeight - size[1]) <= 1; }"
            "  function end(asked) {"
            "    if (over) return;"
            "    over = true;"
            "    clearTimeout(timer);"
            "    window.removeEventListener('resize', check);"
            "    if (window.__layoutWait === wait) delete window.__layoutWait;"
            "    if (asked && document.documentElement) document.documentElement.getBoundingClientRect();"
            "    done(asked);"
            "  }"
            "  function check() {"
            "    if (over) return;"
            "    if (fits([w, h])) return end(true);"
            "    if (given && fits(given)) return end(false);"
            "    clearTimeout(timer);"
            "    timer = setTimeout(check, 10);"
            "  }"
            // A newer size ends the wait for an older one.
            "  if (window.__layoutWait) window.__layoutWait.end(false);"
            "  var wait = window.__layoutWait = { ticket: ticket, end: end,"
            "    given: function (gw, gh) { given = [gw, gh]; check(); } };"
            "  window.addEventListener('resize', check);"
            "  check();"
            "});",
            -1, g_variant_dict_end(&size), kFramesWorld, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<Asked> data(static_cast<Asked*>(user));
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                if (value) g_object_unref(value);
                ++engineSteps;
                auto impl = data->impl.lock();
                // A newer wait (a newer size, or a new document) supersedes this one.
                if (!impl || data->ticket != impl->layoutAsked) return;
                impl->layoutDone = data->ticket;
                impl->settleAfterActivity();
                impl->measure(nullptr);
                impl->runHeld();
            },
            new Asked{weak_from_this(), ticket});
        watchAllocation(ticket);
    }

    // Follows the widget's frames while the page waits for the size `ticket` asked: when the
    // window, with room for it, gave the widget another size (its host's constraints), the page
    // is told to end the wait once it has that one.
    void watchAllocation(unsigned long ticket) {
        struct Watch {
            std::weak_ptr<Impl> impl;
            unsigned long ticket;
        };
        gtk_widget_add_tick_callback(
            GTK_WIDGET(view),
            [](GtkWidget* widget, GdkFrameClock*, gpointer user) -> gboolean {
                auto* watch = static_cast<Watch*>(user);
                auto impl = watch->impl.lock();
                if (!impl || watch->ticket != impl->layoutAsked || !impl->resizing()) return G_SOURCE_REMOVE;
                int w = 0, h = 0;
                gtk_widget_get_size_request(widget, &w, &h);
                const int gotW = gtk_widget_get_width(widget), gotH = gtk_widget_get_height(widget);
                if (gotW == w && gotH == h) return G_SOURCE_CONTINUE; // the asked size is on its way
                // A window smaller than the widget asks is still being resized.
                GtkNative* native = gtk_widget_get_native(widget);
                GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
                if (!surface || (gotW != w && gdk_surface_get_width(surface) < w) ||
                    (gotH != h && gdk_surface_get_height(surface) < h))
                    return G_SOURCE_CONTINUE;
                const double units = impl->scale / std::max(1, gtk_widget_get_scale_factor(widget));
                const std::string script = "window.__layoutWait && window.__layoutWait.ticket === " +
                                           std::to_string(watch->ticket) + " && window.__layoutWait.given(" +
                                           std::to_string(gotW / units) + ", " + std::to_string(gotH / units) + ")";
                webkit_web_view_evaluate_javascript(impl->view, script.c_str(), -1, kFramesWorld, nullptr, nullptr,
                                                    nullptr, nullptr);
                return G_SOURCE_REMOVE;
            },
            new Watch{weak_from_this(), ticket}, [](gpointer data) { delete static_cast<Watch*>(data); });
    }

    void setTitle(const std::string& now) {
        if (now == title) return;
        title = now;
        post([](WebKitWebView& view, Impl&) {
            if (auto d = view.delegate()) d->webViewDidChangeTitle(view);
        });
    }

    void measure(std::function<void()> then) {
        run("[document.documentElement ? document.documentElement.scrollHeight : 0, window.scrollX, window.scrollY,"
            " document.title]",
            [this, then = std::move(then)](std::string text, std::optional<std::string> error) {
                auto value = nlohmann::json::parse(text, nullptr, false);
                if (!error && value.is_array() && value.size() == 4) {
                    contentHeight = value[0].get<double>();
                    scroll = {value[1].get<double>(), value[2].get<double>()};
                    // The engine may tell of the title after the load's end; the page knows it.
                    setTitle(value[3].is_string() ? value[3].get<std::string>() : "");
                }
                if (then) then();
            });
    }

    // Before a load, side by side: cookies from the shared store, and only the base folder's
    // files. The load starts when both are done.
    void prepare(unsigned long forLoad, std::function<void()> start) {
        preparing = true;
        std::weak_ptr<Impl> alive = weak_from_this();
        auto left = std::make_shared<int>(2);
        auto done = [alive, forLoad, left, start = std::move(start)] {
            auto impl = alive.lock();
            if (!impl || --*left > 0) return;
            impl->preparing = false;
            if (forLoad == impl->load) start();
        };
        Engine::shared().syncCookies(done);
        restrictFiles(done);
    }

    // Blocks file addresses outside the base folder for every resource of the page, and every
    // network address while the network is off.
    void restrictFiles(std::function<void()> then) {
        nlohmann::json list = nlohmann::json::array();
        // Documents are left to the navigation policy, which tells the delegate why it refused.
        nlohmann::json resources = {"image", "style-sheet", "script", "font", "raw", "svg-document", "media",
                                    "popup", "ping", "fetch", "websocket", "other"};
        list.push_back({{"trigger", {{"url-filter", "^file:"}, {"resource-type", resources}}}, {"action", {{"type", "block"}}}});
        if (baseFolder)
            list.push_back({{"trigger", {{"url-filter", "^" + regexEscaped(fileURLForPath(*baseFolder / ""))}}},
                            {"action", {{"type", "ignore-previous-rules"}}}});
        // (The filters' patterns know no alternatives: one rule a scheme.)
        if (!network)
            for (const char* scheme : {"^https?:", "^wss?:", "^ftps?:"})
                list.push_back({{"trigger", {{"url-filter", scheme}}}, {"action", {{"type", "block"}}}});
        std::weak_ptr<Impl> alive = weak_from_this();
        Engine::shared().filterFor(list.dump(), [alive, then = std::move(then)](WebKitUserContentFilter* filter) {
            auto impl = alive.lock();
            if (!impl) return;
            if (impl->filter != filter) {
                if (impl->filter) {
                    webkit_user_content_manager_remove_filter(impl->content, impl->filter);
                    webkit_user_content_filter_unref(impl->filter);
                    impl->filter = nullptr;
                }
                if (filter) {
                    webkit_user_content_manager_add_filter(impl->content, filter);
                    impl->filter = webkit_user_content_filter_ref(filter);
                }
            }
            then();
        });
    }

    void beginLoad(LoadKind kind, URLRequest request, std::string html) {
        unsigned long forLoad = ++load;
        setLoading(true);
        quiet = false;
        refusal.reset();
        prepare(forLoad, [this, kind, request = std::move(request), html = std::move(html)] {
            starting = true;
            ownDecision = true;
            switch (kind) {
            case LoadKind::Request: {
                WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
                if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r))
                    for (auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
                webkit_web_view_load_request(view, r);
                g_object_unref(r);
                break;
            }
            case LoadKind::HTML:
                webkit_web_view_load_html(view, html.c_str(), request.url.c_str());
                break;
            case LoadKind::Back: webkit_web_view_go_back(view); break;
            case LoadKind::Forward: webkit_web_view_go_forward(view); break;
            case LoadKind::Reload: webkit_web_view_reload(view); break;
            }
        });
    }

    static NavigationType navigationType(WebKitNavigationType type) {
        switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
        default: return NavigationType::Other;
        }
    }

    gboolean decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        ++engineSteps;
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // What the page cannot show (a download) is not taken.
            const bool shown = webkit_response_policy_decision_is_mime_type_supported(response);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                // A frame's load that brings no document ends here.
                const guint status = webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response));
                if (!shown || status == 204 || status == 205) frameLoadEnded();
            }
            if (!shown) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        NavigationAction asked;
        asked.request.url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action)))
            asked.request.httpMethod = method;
        asked.type = navigationType(webkit_navigation_action_get_navigation_type(action));
        asked.redirect = webkit_navigation_action_is_redirect(action);
        // A link or form the user followed (not one a script of the page sent by itself).
        const bool followed = webkit_navigation_action_is_user_gesture(action) &&
                              (asked.type == NavigationType::LinkActivated || asked.type == NavigationType::FormSubmitted);

        if (asked.request.url.rfind("file:", 0) == 0) {
            auto path = pathFromFileURL(asked.request.url);
            if (!path || !baseFolder || !inside(*baseFolder, *path)) {
                webkit_policy_decision_ignore(decision);
                auto error = foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorFileNotAllowed,
                                                                "The page may not open " + asked.request.url + ".");
                refusal = error;
                post([error](WebKitWebView& view, Impl& impl) {
                    impl.setLoading(false);
                    if (auto d = view.delegate()) d->webViewDidFailNavigation(view, error, LoadFailureKind::Provisional);
                });
                return TRUE;
            }
        }
        g_object_ref(decision);
        decisions.push_back(decision);
        ++outstanding;
        // The engine asks about a frame's navigation as about the page's, and names no frame. The
        // page's own are our load, its redirects, and a link or form the user followed in the
        // page itself; everything else a shown page starts is taken for a frame's (its script,
        // a refresh, an object or embed, a frame moving itself on), which delegates keep in the
        // page: no screen of its own, nothing of another site.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            asked.mainFrame = false;
            asked.startedByPage = !followed;
            answer(decision, asked, true);
        } else if (ownDecision) {
            ownDecision = false;
            answer(decision, asked);
        } else if (asked.redirect) {
            // Only a load under way redirects: the main frame's while it has not committed.
            asked.mainFrame = starting || provisional;
            asked.startedByPage = !followedLoad;
            answer(decision, asked);
        } else if (!followed) {
            asked.mainFrame = false;
            asked.startedByPage = true;
            answer(decision, asked);
        } else {
            askWhetherFrameNavigates(asked.request.url, [this, decision, asked](bool frame) mutable {
                asked.mainFrame = !frame;
                answer(decision, asked);
            });
        }
        return TRUE;
    }

    // Hands a held navigation question to the delegate on the main run loop and answers the
    // engine with its policy; without a delegate the navigation goes ahead.
    void answer(WebKitPolicyDecision* decision, const NavigationAction& asked, bool newWindow = false) {
        post([decision, asked, newWindow](WebKitWebView& view, Impl& impl) {
            auto found = std::find(impl.decisions.begin(), impl.decisions.end(), decision);
            if (found == impl.decisions.end()) return;
            impl.decisions.erase(found);
            --impl.outstanding;
            auto d = view.delegate();
            bool allow = !d || d->decidePolicyForNavigation(view, asked) == NavigationPolicy::Allow;
            if (allow) {
                if (!asked.redirect && (asked.mainFrame || asked.startedByPage)) impl.followedLoad = !asked.startedByPage;
                if (asked.mainFrame) impl.starting = true;
                else if (!newWindow && !asked.redirect) impl.frameLoadBegan(asked.request.url); // a redirect goes on with its load
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
                if (asked.mainFrame && impl.decisions.empty() && !webkit_web_view_is_loading(impl.view)) impl.setLoading(false);
            }
            g_object_unref(decision);
            // After the answer: the page hears the question that waits for it after the answer,
            // by which time the frame's load it lets go has begun.
            impl.settleAfterActivity();
        });
    }

    // Asks the page, in a script world of our own, whether the link or form the user just
    // followed to `url` was one in a frame, or aimed at one (noted by kFrameNavigationScript).
    void askWhetherFrameNavigates(const std::string& url, std::function<void(bool)> then) {
        const std::string script =
            std::string(kFrameNavigationQuery) + "(" +
            nlohmann::json(url).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
        auto* data = new std::pair<std::weak_ptr<Impl>, std::function<void(bool)>>(weak_from_this(), std::move(then));
        webkit_web_view_evaluate_javascript(
            view, script.c_str(), -1, kFramesWorld, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<std::pair<std::weak_ptr<Impl>, std::function<void(bool)>>> data(
                    static_cast<std::pair<std::weak_ptr<Impl>, std::function<void(bool)>>*>(user));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                const bool frame = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                ++engineSteps;
                if (data->first.lock()) data->second(frame);
            },
            data);
    }

    void loadChanged(WebKitLoadEvent event) {
        ++engineSteps;
        if (event != WEBKIT_LOAD_REDIRECTED) starting = false;
        // The main frame's load: its own question has been asked; it redirects until it commits.
        ownDecision = false;
        provisional = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
        if (event == WEBKIT_LOAD_COMMITTED) {
            WebKitWebResource* main = webkit_web_view_get_main_resource(view);
            WebKitURIResponse* response = main ? webkit_web_resource_get_response(main) : nullptr;
            const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
            bool http = uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"));
            status = http ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
        }
        if (event == WEBKIT_LOAD_REDIRECTED) {
            // The delegate allowed the redirect; it hears the new address.
            const char* uri = webkit_web_view_get_uri(view);
            post([url = std::string(uri ? uri : "")](WebKitWebView& view, Impl& impl) {
                if (impl.quiet) return;
                if (auto d = view.delegate()) d->webViewDidReceiveServerRedirect(view, url);
            });
        }
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
            // The old document's timers and frames are gone with it; the new one is waited for
            // by its load.
            pinging = false;
            framesGone();
        }
        // A wait for the layout of a new size went with the old document: the new one is asked.
        if (event == WEBKIT_LOAD_COMMITTED && resizing()) awaitLayout();
        if (event == WEBKIT_LOAD_STARTED) {
            quiet = false;
            refusal.reset();
            setLoading(true);
            status = 0;
            post([](WebKitWebView& view, Impl& impl) {
                if (auto d = view.delegate()) d->webViewDidStartLoad(view);
            });
        } else if (event == WEBKIT_LOAD_FINISHED) {
            if (quiet) return;
            bool failed = refusal.has_value();
            measure([this, failed] {
                post([failed](WebKitWebView& view, Impl& impl) {
                    if (!impl.loading || failed || impl.quiet) return;
                    impl.setLoading(false);
                    if (auto d = view.delegate()) d->webViewDidFinishLoad(view);
                });
            });
            // What the page's replies set goes to the shared store.
            Engine::shared().syncCookies(nullptr);
        }
    }

    // The server could not be reached or went away: a missing route, a refused connection, an
    // unknown name, a broken TLS session. Policies, plug-ins and unknown schemes are others.
    static bool transportError(const GError* error) {
        if (error->domain == WEBKIT_NETWORK_ERROR)
            return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED;
        return error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR ||
               error->domain == SOUP_SESSION_ERROR;
    }

    gboolean loadFailed(WebKitLoadEvent event, const char* uri, GError* error) {
        ++engineSteps;
        starting = false;
        ownDecision = false;
        provisional = false;
        if (quiet || refusal) return TRUE;
        // A load we cancelled ends without a word.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            post([](WebKitWebView&, Impl& impl) { impl.setLoading(false); });
            refusal = foundation::Error(WebViewErrorDomain, WebViewErrorLoadFailed);
            return TRUE;
        }
        // One the delegate refused under way (a cancelled redirect) ends as an interruption,
        // which delegates tell from a failure.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
            const auto interruption = foundation::Error::withDescription(
                WebViewErrorDomain, WebViewErrorInterruptedByPolicy, std::string(uri ? uri : "") + ": " + error->message);
            refusal = interruption;
            post([interruption](WebKitWebView& view, Impl& impl) {
                impl.setLoading(false);
                if (auto d = view.delegate())
                    d->webViewDidFailNavigation(view, interruption, LoadFailureKind::InterruptedByPolicy);
            });
            return TRUE;
        }
        auto failure = foundation::Error::withDescription(WebViewErrorDomain,
                                                          transportError(error) ? WebViewErrorNetwork : WebViewErrorLoadFailed,
                                                          std::string(uri ? uri : "") + ": " + error->message);
        refusal = failure;
        const LoadFailureKind kind = event == WEBKIT_LOAD_COMMITTED ? LoadFailureKind::Committed : LoadFailureKind::Provisional;
        post([failure, kind](WebKitWebView& view, Impl& impl) {
            impl.setLoading(false);
            if (auto d = view.delegate()) d->webViewDidFailNavigation(view, failure, kind);
        });
        return TRUE;
    }
};

bool WebKitWebView::displayAvailable() {
    static const bool available = gtk_init_check();
    return available;
}

const char* WebKitWebView::noDisplayMessage() {
    return "menolia: web pages need a display: set DISPLAY or run under xvfb-run (package xvfb)";
}

void WebKitWebView::startEngine() {
    // The engine's start-up runs with its first class; no display is opened for it, so runs
    // that never show a page stay as they were.
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
}

void WebKitWebView::loadAheadOfEngine() {
    // A thread starts through the loader: the loop's work finds its workers there.
    foundation::startBackgroundWorkers();
    // The toolkit looks a type of its templates (its tooltip's, on the first move of the
    // pointer) up through the loader unless it is registered.
    gtk_test_register_all_types();
    // The engine brings in the locale data, the XML reader, JPEG and the Secret Service anyway;
    // the network library and OpenSSL are loaded for the first screen that reaches a server.
    static const char* const libraries[] = {"icuuc", "icui18n", "xml2", "jpeg", "secret-1", "curl",
                                            "ssl",   "crypto",  "minizip", nullptr};
    if (menolia_lazy_load_ahead) menolia_lazy_load_ahead(libraries);
}

void WebKitWebView::startEngineInSteps(std::function<void()> then) { EngineStart::shared().begin(std::move(then)); }

void WebKitWebView::finishEngineStart() { EngineStart::shared().finish(); }

bool WebKitWebView::hasPendingWork() {
    if (!displayAvailable()) return false;
    if (EngineStart::shared().underWay()) return true;
    if (!Engine::made()) return false;
    auto& engine = Engine::shared();
    if (engine.busy > 0) return true;
    for (auto* impl : engine.views)
        if (impl->busy()) return true;
    return false;
}

WebKitWebView::WebKitWebView(double width, double height, std::shared_ptr<WebViewConfiguration> configuration, bool ownWindow)
    : impl_(std::make_shared<Impl>()) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "%s\n", noDisplayMessage());
        std::exit(1);
    }
    auto& engine = Engine::shared();
    auto* impl = impl_.get();
    impl->owner = this;
    impl->width = width;
    impl->height = height;

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    impl->content = webkit_user_content_manager_new();
    WebKitUserScript* frameNavigations =
        webkit_user_script_new_for_world(kFrameNavigationScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFramesWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(impl->content, frameNavigations);
    webkit_user_content_manager_register_script_message_handler(impl->content, "menoliaFrameLoaded", kFramesWorld);
    g_signal_connect(impl->content, "script-message-received::menoliaFrameLoaded",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer user) {
                         static_cast<Impl*>(user)->frameLoadEnded();
                     }),
                     impl);
    webkit_user_script_unref(frameNavigations);
    WebKitUserScript* muted = webkit_user_script_new(kMuteFramesScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(impl->content, muted);
    webkit_user_script_unref(muted);
    WebKitUserScript* timers = webkit_user_script_new(kPageTimersScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(impl->content, timers);
    webkit_user_script_unref(timers);
    if (configuration && configuration->cookieStore == WebViewConfiguration::CookieStore::Private)
        impl->privateSession = webkit_network_session_new_ephemeral();
    impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session",
                                              impl->privateSession ? impl->privateSession : engine.session, "settings",
                                              settings, "user-content-manager", impl->content, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(impl->view);

    g_signal_connect(impl->view, "decide-policy", G_CALLBACK(+[](::WebKitWebView*, WebKitPolicyDecision* decision,
                                                                 WebKitPolicyDecisionType type, gpointer user) {
                         return static_cast<Impl*>(user)->decidePolicy(decision, type);
                     }),
                     impl);
    g_signal_connect(impl->view, "load-changed", G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, gpointer user) {
                         static_cast<Impl*>(user)->loadChanged(event);
                     }),
                     impl);
    g_signal_connect(impl->view, "load-failed", G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, const char* uri,
                                                               GError* error, gpointer user) {
                         return static_cast<Impl*>(user)->loadFailed(event, uri, error);
                     }),
                     impl);
    // A page's alert, confirm and prompt never hold it up: answered at once, as a page without a
    // dialog of its own is answered (dismissed, not confirmed, no text). The engine's own dialog
    // would stop the page until someone closed it, and a page loaded unseen has no one.
    g_signal_connect(impl->view, "script-dialog", G_CALLBACK(+[](::WebKitWebView*, WebKitScriptDialog* dialog, gpointer) -> gboolean {
                         ++engineSteps;
                         const auto type = webkit_script_dialog_get_dialog_type(dialog);
                         if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                         // Leaving the page is never held up either.
                         if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                         return TRUE;
                     }),
                     impl);
    g_signal_connect(impl->view, "context-menu", G_CALLBACK(+[](::WebKitWebView*, WebKitContextMenu*, gpointer, gpointer user) {
                         return static_cast<Impl*>(user)->contextMenu ? FALSE : TRUE;
                     }),
                     impl);
    g_signal_connect(impl->view, "resource-load-started",
                     G_CALLBACK(+[](::WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, gpointer user) {
                         static_cast<Impl*>(user)->resourceStarted(resource, request);
                     }),
                     impl);
    g_signal_connect(impl->view, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer user) {
                         auto* impl = static_cast<Impl*>(user);
                         const char* title = webkit_web_view_get_title(impl->view);
                         impl->setTitle(title ? title : "");
                     }),
                     impl);
    gtk_widget_set_size_request(GTK_WIDGET(impl->view), static_cast<int>(width), static_cast<int>(height));
    // The page is the size asked for, in a window that may stay larger when it shrinks.
    gtk_widget_set_halign(GTK_WIDGET(impl->view), GTK_ALIGN_START);
    gtk_widget_set_valign(GTK_WIDGET(impl->view), GTK_ALIGN_START);
    if (ownWindow) returnToOwnWindow();
    // A window of another display scale (the host's) takes the page: the units a point change.
    g_signal_connect(impl->view, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer user) {
                         static_cast<Impl*>(user)->applySize();
                     }),
                     impl);
    engine.views.insert(impl);
    if (configuration) setConfiguration(std::move(configuration));
}

WebKitWebView::~WebKitWebView() {
    auto* impl = impl_.get();
    Engine::shared().views.erase(impl);
    g_signal_handlers_disconnect_by_data(impl->view, impl);
    g_signal_handlers_disconnect_by_data(impl->content, impl);
    for (auto* decision : impl->decisions) {
        webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    }
    webkit_web_view_stop_loading(impl->view);
    if (impl->window) gtk_window_destroy(GTK_WINDOW(impl->window));
    else if (gtk_widget_get_parent(GTK_WIDGET(impl->view))) gtk_widget_unparent(GTK_WIDGET(impl->view));
    if (impl->filter) webkit_user_content_filter_unref(impl->filter);
    g_object_unref(impl->view);
    g_object_unref(impl->content);
    if (impl->privateSession) g_object_unref(impl->privateSession);
    impl->setLoading(false);
}

GtkWidget* WebKitWebView::gtkWidget() const { return GTK_WIDGET(impl_->view); }

void WebKitWebView::returnToOwnWindow() {
    GtkWidget* widget = GTK_WIDGET(impl_->view);
    if (impl_->window || gtk_widget_get_parent(widget)) return;
    // The engine lays out and draws only a page that is shown: an invisible window of the
    // viewport's size shows it until a host window takes the widget.
    int w = 0, h = 0;
    gtk_widget_get_size_request(widget, &w, &h);
    impl_->window = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(impl_->window), FALSE);
    gtk_widget_set_opacity(impl_->window, 0);
    gtk_widget_set_can_target(impl_->window, FALSE);
    gtk_window_set_default_size(GTK_WINDOW(impl_->window), std::max(1, w), std::max(1, h));
    gtk_window_set_child(GTK_WINDOW(impl_->window), widget);
    gtk_window_present(GTK_WINDOW(impl_->window));
    if (impl_->layoutStale) impl_->awaitLayout();
}

void WebKitWebView::detachFromOwnWindow() {
    if (!impl_->window) return;
    gtk_window_set_child(GTK_WINDOW(impl_->window), nullptr); // the view keeps its own reference
    gtk_window_destroy(GTK_WINDOW(impl_->window));
    impl_->window = nullptr;
    // The host sizes the page from now on: nothing waits for the size asked last.
    impl_->layoutDone = impl_->layoutAsked;
    impl_->runHeld();
}

void WebKitWebView::loadRequest(const URLRequest& request) {
    // The engine asks for a page with GET and nothing else: another method or a body would be
    // dropped on the way, so such a load fails, as a refused one does.
    if (request.httpMethod != "GET" || !request.body.empty()) {
        stopLoading();
        impl_->requestedURL = request.url;
        const auto error = foundation::Error::withDescription(
            WebViewErrorDomain, WebViewErrorLoadFailed, "A page is loaded with GET and no body, not as this " + request.httpMethod + " request.");
        impl_->post([error](WebKitWebView& view, Impl&) {
            if (auto d = view.delegate()) d->webViewDidFailNavigation(view, error, LoadFailureKind::Provisional);
        });
        return;
    }
    auto path = pathFromFileURL(request.url);
    impl_->baseFolder = path ? std::optional(path->parent_path()) : std::nullopt;
    impl_->requestedURL = request.url;
    impl_->beginLoad(LoadKind::Request, request, {});
    if (request.timeoutInterval > 0) {
        // Still this load when the time is up: it ends as a time-out.
        std::weak_ptr<Impl> alive = impl_;
        const unsigned long forLoad = impl_->load;
        foundation::dispatchAfter(request.timeoutInterval, [alive, forLoad] {
            auto impl = alive.lock();
            if (!impl || impl->load != forLoad || !impl->loading) return;
            WebKitWebView& view = *impl->owner;
            view.stopLoading();
            if (auto d = view.delegate())
                d->webViewDidFailNavigation(view, foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorTimedOut,
                                                                                     "The request timed out."),
                                            LoadFailureKind::Provisional);
        });
    }
}

void WebKitWebView::loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) {
    URLRequest base;
    base.url = baseFolder.empty() ? "about:blank" : fileURLForPath(baseFolder / "");
    impl_->baseFolder = baseFolder.empty() ? std::nullopt : std::optional(std::filesystem::absolute(baseFolder));
    impl_->requestedURL = base.url;
    impl_->beginLoad(LoadKind::HTML, base, html);
}

void WebKitWebView::stopLoading() {
    ++impl_->load;
    impl_->preparing = false;
    impl_->setLoading(false);
    impl_->quiet = true;
    webkit_web_view_stop_loading(impl_->view);
}

bool WebKitWebView::isLoading() const { return impl_->loading; }

int WebKitWebView::httpStatusCode() const { return impl_->status; }

void WebKitWebView::setConfiguration(std::shared_ptr<WebViewConfiguration> configuration) {
    WebView::setConfiguration(configuration);
    // The engine's own agent, then the application's name after a space.
    WebKitSettings* settings = webkit_web_view_get_settings(impl_->view);
    webkit_settings_set_user_agent(settings, nullptr);
    if (configuration && !configuration->applicationNameForUserAgent.empty()) {
        std::string agent = webkit_settings_get_user_agent(settings);
        webkit_settings_set_user_agent(settings, (agent + " " + configuration->applicationNameForUserAgent).c_str());
    }
}

std::string WebKitWebView::userAgent() const {
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(impl_->view));
    return agent ? agent : "";
}

std::string WebKitWebView::url() const {
    const char* uri = webkit_web_view_get_uri(impl_->view);
    return uri && *uri ? uri : impl_->requestedURL;
}

std::string WebKitWebView::evaluate(const std::string& script) {
    // Held by the reply as well: a wait that gives up on a stuck page leaves the reply to come.
    struct Answer {
        bool done = false;
        std::string text;
    };
    auto answer = std::make_shared<Answer>();
    // After the scripts asked for before it, at the size shown.
    spinUntil([&] { return !impl_->resizing() && impl_->held.empty(); });
    impl_->run(script, [answer](std::string text, std::optional<std::string> error) {
        answer->done = true;
        if (error) return;
        auto value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded() || value.is_null()) return;
        answer->text = value.is_string() ? value.get<std::string>() : value.dump();
    });
    spinUntil([&] { return answer->done; });
    return answer->done ? answer->text : std::string();
}

void WebKitWebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    std::weak_ptr<Impl> alive = impl_;
    impl_->whenLaidOut([alive, script, completion = std::move(completion)]() mutable {
        auto impl = alive.lock();
        if (!impl) return;
        impl->run(script, [alive, completion = std::move(completion)](std::string text, std::optional<std::string> error) {
            auto impl = alive.lock();
            if (!impl) return;
            impl->post([text, error, completion](WebKitWebView&, Impl&) {
                if (!completion) return;
                if (error) {
                    completion(nullptr, foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorJavaScript, *error));
                    return;
                }
                auto value = nlohmann::json::parse(text, nullptr, false);
                completion(value.is_discarded() ? nlohmann::json() : value, std::nullopt);
            });
        });
    });
}

bool WebKitWebView::canGoBack() const { return webkit_web_view_can_go_back(impl_->view); }
bool WebKitWebView::canGoForward() const { return webkit_web_view_can_go_forward(impl_->view); }

void WebKitWebView::goBack() {
    if (canGoBack()) impl_->beginLoad(LoadKind::Back, {}, {});
}

void WebKitWebView::goForward() {
    if (canGoForward()) impl_->beginLoad(LoadKind::Forward, {}, {});
}

void WebKitWebView::reload() { impl_->beginLoad(LoadKind::Reload, {}, {}); }

std::string WebKitWebView::title() const { return impl_->title; }
double WebKitWebView::contentHeight() const { return impl_->contentHeight; }
std::pair<double, double> WebKitWebView::scrollOffset() const { return impl_->scroll; }

void WebKitWebView::setScrollOffset(double x, double y) {
    impl_->scroll = {x, y};
    impl_->run("window.scrollTo(" + std::to_string(x) + ", " + std::to_string(y) + ")", [this](std::string, std::optional<std::string>) {
        impl_->measure(nullptr);
    });
}

void WebKitWebView::setViewportSize(double width, double height) {
    int w = std::max(1, static_cast<int>(width)), h = std::max(1, static_cast<int>(height));
    if (w == static_cast<int>(impl_->width) && h == static_cast<int>(impl_->height)) return;
    impl_->width = w;
    impl_->height = h;
    impl_->applySize();
}

void WebKitWebView::setScale(double pixelsPerPoint) {
    if (!(pixelsPerPoint > 0) || pixelsPerPoint == impl_->scale) return;
    impl_->scale = pixelsPerPoint;
    impl_->applySize();
}

void WebKitWebView::setPointerScrolls(bool on) { impl_->pointerScrolls = on; }
void WebKitWebView::setContextMenuEnabled(bool on) { impl_->contextMenu = on; }

void WebKitWebView::setPageScriptsEnabled(bool on) {
    // The markup's scripts only: the app's evaluations (measuring, pictures) still run.
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(impl_->view), on);
}

void WebKitWebView::setNetworkEnabled(bool on) { impl_->network = on; }

namespace {

// The events a mouse sends at (x, y): the element under the pointer at its press keeps
// hearing its moves and release, as with pointer capture.
std::string pointerScript(const char* phase, double x, double y, bool click) {
    return std::string("(function(phase, x, y, click) { var t = document.elementFromPoint(x, y) || document.body ||"
                       " document.documentElement; if (phase === 'pointerdown') window.__pointerTarget = t;"
                       " else if (window.__pointerTarget && window.__pointerTarget.isConnected) t = window.__pointerTarget;"
                       " if (!t) return false;"
                       " var o = {bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, view: window,"
                       " pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0,"
                       " buttons: phase === 'pointerup' || phase === 'pointercancel' ? 0 : 1};"
                       " t.dispatchEvent(new PointerEvent(phase, o));"
                       " var m = {pointerdown: 'mousedown', pointermove: 'mousemove', pointerup: 'mouseup'}[phase];"
                       " if (m) t.dispatchEvent(new MouseEvent(m, o));"
                       " if (phase === 'pointerup' || phase === 'pointercancel') window.__pointerTarget = null;"
                       " if (click) { var e = document.elementFromPoint(x, y); if (e) { if (e.focus) e.focus(); e.click(); } }"
                       " return true; })('") +
           phase + "', " + std::to_string(x) + ", " + std::to_string(y) + ", " + (click ? "true" : "false") + ")";
}

} // namespace

void WebKitWebView::sendPointer(PointerPhase phase, double x, double y) {
    auto& impl = *impl_;
    if (!impl.pointerScrolls) {
        auto done = [](std::string, std::optional<std::string>) {};
        switch (phase) {
        case PointerPhase::Down:
            impl.downX = impl.lastX = x;
            impl.downY = impl.lastY = y;
            impl.moved = false;
            impl.run(pointerScript("pointerdown", x, y, false), done);
            break;
        case PointerPhase::Move:
            impl.lastX = x;
            impl.lastY = y;
            if (std::abs(x - impl.downX) + std::abs(y - impl.downY) > 4) impl.moved = true;
            impl.run(pointerScript("pointermove", x, y, false), done);
            break;
        case PointerPhase::Up: impl.run(pointerScript("pointerup", x, y, !impl.moved), done); break;
        case PointerPhase::Cancel:
            impl.moved = true;
            impl.run(pointerScript("pointercancel", impl.lastX, impl.lastY, false), done);
            break;
        }
        return;
    }
    switch (phase) {
    case PointerPhase::Down:
        impl.downX = impl.lastX = x;
        impl.downY = impl.lastY = y;
        impl.moved = false;
        break;
    case PointerPhase::Move: {
        double dx = impl.lastX - x, dy = impl.lastY - y;
        impl.lastX = x;
        impl.lastY = y;
        if (std::abs(x - impl.downX) + std::abs(y - impl.downY) > 4) impl.moved = true;
        if (!impl.moved) break;
        impl.run("window.scrollBy(" + std::to_string(dx) + ", " + std::to_string(dy) + ")",
                 [this](std::string, std::optional<std::string>) { impl_->measure(nullptr); });
        break;
    }
    case PointerPhase::Up: {
        if (impl.moved) break;
        // A tap: the events a finger sends, at the element under it.
        std::string script = "(function(x, y) { var e = document.elementFromPoint(x, y); if (!e) return false;"
                             " var o = {bubbles: true, cancelable: true, clientX: x, clientY: y, view: window};"
                             " e.dispatchEvent(new PointerEvent('pointerdown', o)); e.dispatchEvent(new MouseEvent('mousedown', o));"
                             " e.dispatchEvent(new PointerEvent('pointerup', o)); e.dispatchEvent(new MouseEvent('mouseup', o));"
                             " if (e.focus) e.focus(); e.click(); return true; })(" +
                             std::to_string(x) + ", " + std::to_string(y) + ")";
        impl.run(script, [](std::string, std::optional<std::string>) {});
        break;
    }
    case PointerPhase::Cancel: impl.moved = true; break;
    }
}

std::shared_ptr<const gfx::Image> WebKitWebView::takeSnapshot() {
    if (g_main_depth() > 0 || !impl_->window) return impl_->picture;
    // A picture of the page as it is laid out at its present size and scale.
    spinUntil([&] { return !impl_->resizing(); });
    // Held by the reply as well, which may come after a wait that gave up.
    auto done = std::make_shared<bool>(false);
    ++impl_->outstanding;
    using Asked = std::pair<std::weak_ptr<Impl>, std::shared_ptr<bool>>;
    auto* data = new Asked(impl_, done);
    webkit_web_view_get_snapshot(
        impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            std::unique_ptr<Asked> data(static_cast<Asked*>(user));
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            auto impl = data->first.lock();
            *data->second = true;
            if (impl) --impl->outstanding;
            if (!texture) return;
            if (impl) {
                int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
                cairo_surface_flush(surface);
                gdk_texture_download(texture, cairo_image_surface_get_data(surface),
                                     static_cast<gsize>(cairo_image_surface_get_stride(surface)));
                cairo_surface_mark_dirty(surface);
                impl->picture = std::make_shared<gfx::Image>(surface, impl->width > 0 ? w / impl->width : 1, "web page");
            }
            g_object_unref(texture);
        },
        data);
    spinUntil([&] { return *done; });
    return impl_->picture;
}

void WebKitWebView::scriptMessageHandlersChanged() {
    auto names = scriptMessageHandlerNames();
    auto* impl = impl_.get();
    for (auto it = impl->registered.begin(); it != impl->registered.end();) {
        if (std::find(names.begin(), names.end(), it->first) != names.end()) {
            ++it;
            continue;
        }
        g_signal_handler_disconnect(impl->content, it->second);
        webkit_user_content_manager_unregister_script_message_handler(impl->content, it->first.c_str(), nullptr);
        it = impl->registered.erase(it);
    }
    for (auto& name : names) {
        if (impl->registered.count(name)) continue;
        if (!webkit_user_content_manager_register_script_message_handler(impl->content, name.c_str(), nullptr)) continue;
        struct Binding {
            Impl* impl;
            std::string name;
        };
        gulong id = g_signal_connect_data(
            impl->content, ("script-message-received::" + name).c_str(),
            G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer user) {
                auto* binding = static_cast<Binding*>(user);
                ++engineSteps;
                auto body = nlohmann::json::parse(jsonText(value), nullptr, false);
                if (body.is_discarded()) body = nullptr;
                // Only the top document has the handlers (kMuteFramesScript): the view's address
                // is the poster's.
                const char* page = webkit_web_view_get_uri(binding->impl->view);
                binding->impl->owner->postScriptMessage(ScriptMessage{binding->name, std::move(body), page ? page : ""});
            }),
            new Binding{impl, name}, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); },
            GConnectFlags(0));
        impl->registered[name] = id;
    }
}

} // namespace web
