#pragma once
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cookies/CookieStorage.h"
#include "platform/web/WebKitWebView.h"

namespace web {

// The engine every page of WebKitWebView shares, and its start. Main thread only, but for the
// loading of the engine's library in the start.

// Steps the engine has taken for us (replies, load events, decisions, messages): waits on it
// last while it keeps stepping, however slow the machine.
extern unsigned long engineSteps;

// A script value as JSON text: "null" for undefined and null.
std::string jsonText(JSCValue* value);

// Runs `body` as an async function of the page with `arguments` (floating, taken), in `world`
// (null: the page's own), and `ended` once it has, whatever it gave: a step of the engine.
void callAsyncFunction(::WebKitWebView* view, const char* body, GVariant* arguments, const char* world,
                       std::function<void()> ended);

// Turns GLib's default context until `done`, as the run loop waits for outside work: while the
// engine keeps stepping or its processes keep working, up to the loop's wait without either
// and its ceiling in all. Nested turns are fine in GLib; the sources being dispatched just wait.
void spinUntil(const std::function<bool()>& done);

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

    static Engine& shared();
    Engine();
    static bool made();
    static inline bool made_ = false;

    // The main run loop turns GLib's context, where the engine's replies arrive.
    static void turnGLibFromRunLoop();

    // Hands the page's cookie changes to the shared store and the store's cookies to the
    // engine, then runs `then`.
    void syncCookies(std::function<void()> then);
    void finishSync();
    void applyPolicy();

    // Compiled filters by their rules: a rule set is compiled once a process, and every view
    // with those rules shares it.
    std::map<std::string, WebKitUserContentFilter*> compiled;
    std::map<std::string, std::vector<std::function<void(WebKitUserContentFilter*)>>> compiling;

    // Hands `then` the filter of `rules` (null when it could not be compiled), compiled once.
    void filterFor(const std::string& rules, std::function<void(WebKitUserContentFilter*)> then);
    WebKitUserContentFilterStore* filters();
};

// The engine started a step at a time: its library loads off the loop, and each of the rest
// (the engine's classes with its script engine, its context with its drawing set-up, the
// network session) takes a turn of its own when the loop has nothing sooner to do (input,
// frames). Each step holds the loop for one piece of the start, not the whole of it. (The
// drawing set-up stays on the loop: it is made on the window's own display connection.)
struct EngineStart {
    enum class Stage { None, NetworkNeeds, Network, Toolkit, Library, Classes, Context, Session, Started };
    Stage stage = Stage::None;
    std::vector<std::function<void()>> waiting; // one a turn once started

    static EngineStart& shared();
    bool underWay() const;

    // A piece waits while input came within kQuietAfterInput, but no longer than kMostHeld
    // after it was due.
    static constexpr double kQuietAfterInput = 0.4;
    static constexpr double kMostHeld = 3.0;
    double lastInput = -1e9; // boot time
    double dueSince = -1;    // when the piece now held became due; negative while none is
    bool holding = false;    // a piece waits for input to pause: the loop's timer runs it

    // When the first page waited for, among those still waiting, asked (boot time; negative
    // while none waits). Its library starts loading at once, input or not, as that is done off
    // the loop; the pieces on the loop still wait for input to pause, but only for input after
    // the page asked: the tap that asked for the page is answered by it, and holding the pieces
    // for that tap only made the person wait longer for the page. Meanwhile the pieces take
    // turns with the loop's slices of long work rather than wait for them to end.
    double awaitedSince = -1;

    void next();
    // Runs the next piece, or looks again once input has paused.
    void stepWhenQuiet();
    void begin(std::function<void()> then, bool forAwaitedPage = false);

    // A script engine without a page needs only the engine's classes (no display, no network
    // session): the start takes its first pieces, runs `then` on the loop once the classes have
    // started, and pauses there until a page asks for the rest.
    void beginScripts(std::function<void()> then);
    std::vector<std::function<void()>> scriptsWaiting;
    bool pausedAfterClasses = false;
    static inline bool classesStarted = false;
    void runScriptsWaiting();

    // The first call into the engine loads its library (and its own), which takes long: a
    // thread loads it, and the loop's next call finds it loaded. The network library goes
    // first, on the loop: its start-up opens a module, and a module opened on the loop while
    // the thread loaded it would wait for each other. (What it needs, which takes most of its
    // load and starts no module, loads on a thread before it.) The toolkit's types are registered on the
    // loop too, a piece of their own: the toolkit is the loop's alone (a type registered by two
    // threads at once is refused, and every type made from it waits forever). The thread first
    // does what the loop may still ask of the loader, which is held for the whole of the
    // engine's loading.
    void loadLibraries();
    void step();

    // What is left of the start, at once: the caller needs the engine now.
    void finish();

    // The engine's first class starts its script engine.
    static void startClasses();
};

} // namespace web
