/*
 * Thin layer over the page script engine: whenReady and readyNow get the shared engine going on
 * the main thread, and run then reads the page afresh and evaluates one call in an engine made for
 * that call alone.
 */
#include "fertility/TtcModuleRunner.h"

#include <utility>

#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"
#include "platform/web/PageScriptEngine.h"

TtcModuleRunner::TtcModuleRunner(std::filesystem::path page, std::filesystem::path folder)
    : page_(std::move(page)), folder_(std::move(folder)) {}

void TtcModuleRunner::whenReady(std::function<void()> ready) {
    MENOLIA_ASSERT_MAIN_THREAD();
    web::PageScriptEngine::prepareInSteps(std::move(ready));
}

void TtcModuleRunner::readyNow() {
    MENOLIA_ASSERT_MAIN_THREAD();
    web::PageScriptEngine::prepare();
}

std::string TtcModuleRunner::run(const std::string& call) {
    // No script state passes from one call to the next, and an unreadable page gives the same
    // empty answer as a failed load.
    const std::optional<std::string> html = foundation::readFile(page_);
    if (!html) return "";
    auto engine = web::PageScriptEngine::load(*html, folder_);
    return engine ? engine->evaluate(call) : "";
}
