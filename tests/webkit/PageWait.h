#pragma once

#include <chrono>
#include <functional>

#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Driver.h"
#include "platform/web/WebKitWebView.h"

namespace testsupport {

// Until `condition` holds, while the page or a reply of another thread (the web service, which
// the loop cannot wait for by itself) is under way: each is waited for as the driver waits, for
// as long as it keeps coming, not in steps of time.
inline bool waitForPage(ui::Driver& driver, const std::function<bool()>& condition) {
    const auto& loop = foundation::RunLoop::main();
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::duration<double>(loop.externalWaitCeiling());
    while (!condition() && (foundation::OutsideWork::count() > 0 || web::WebKitWebView::hasPendingWork()) &&
           std::chrono::steady_clock::now() < ceiling)
        driver.settle(0);
    driver.runLoop();
    return condition();
}

} // namespace testsupport
