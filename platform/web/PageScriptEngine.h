#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace web {

// The scripts of a page run without a page, for a computation longer than a frame: an engine of
// its own, which a worker thread makes, asks and drops (each thread its own engine, as the script
// engine allows; one thread at a time). It has no document and no message handlers.
class PageScriptEngine {
public:
    // Main thread, before the first engine: the page engine starts first, as for the hidden page
    // (a script engine started before it would leave the page engine's replies undelivered).
    // At once.
    static void prepare();
    // The same a piece at a time, each piece a turn of the main loop of its own and the engine's
    // library loaded off it (no display needed); `ready` then runs on the main loop. Main thread.
    static void prepareInSteps(std::function<void()> ready);

    // Any thread. The page's scripts (inline blocks and relative script files inside
    // `baseFolder`, in page order, as the hidden page reads them) run now; a script that throws
    // is reported on stderr and the page goes on. None when a script lies outside the folder or
    // cannot be read, as such a page loads empty.
    static std::unique_ptr<PageScriptEngine> load(const std::string& html, const std::filesystem::path& baseFolder);

    ~PageScriptEngine();
    PageScriptEngine(const PageScriptEngine&) = delete;
    PageScriptEngine& operator=(const PageScriptEngine&) = delete;

    // Runs `script` and answers its value as WebView::evaluate does: "" on an error or for
    // undefined and null, strings as they are, objects as JSON.
    std::string evaluate(const std::string& script);

private:
    struct Impl;
    explicit PageScriptEngine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace web
