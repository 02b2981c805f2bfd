#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace web {

// The view's load as its delegate sees it: what was asked, whether it goes on, and how it ended.
// While it loads (and no dialog of the page holds it for the person) it counts as the program's
// outside work, which the run loop waits for.
class PageLoad {
public:
    PageLoad() = default;
    ~PageLoad() { count(false); }
    PageLoad(const PageLoad&) = delete;
    PageLoad& operator=(const PageLoad&) = delete;

    // The address asked for, shown until the engine has one; file addresses inside
    // `baseFolder` alone are allowed.
    void asked(std::string url, std::optional<std::filesystem::path> baseFolder) {
        requestedURL_ = std::move(url);
        baseFolder_ = std::move(baseFolder);
    }
    const std::string& requestedURL() const { return requestedURL_; }
    const std::optional<std::filesystem::path>& baseFolder() const { return baseFolder_; }

    // A load of the view's own: a newer one than any before, reported again, refused by nothing.
    unsigned long begin() {
        started();
        return ++ticket_;
    }
    // Still the newest load of the view's.
    bool current(unsigned long ticket) const { return ticket == ticket_; }
    unsigned long ticket() const { return ticket_; }
    // The view stopped its load: none before is current, and what the engine says of it is not
    // reported.
    void stop() {
        ++ticket_;
        preparing_ = false;
        quiet_ = true;
    }
    // The engine started the main frame's load.
    void started() {
        quiet_ = false;
        refusal_.reset();
    }
    bool quiet() const { return quiet_; }

    // Cookies or the file rules are being readied before the load goes to the engine.
    void setPreparing(bool on) { preparing_ = on; }
    bool preparing() const { return preparing_; }

    // `held`: a dialog of the page holds the load, which waits for the person, not the program.
    void setLoading(bool on, bool held) {
        loading_ = on;
        count(loading_ && !held);
    }
    bool loading() const { return loading_; }

    // Why the current load was refused or failed, if it was.
    void refuse(foundation::Error why) { refusal_ = std::move(why); }
    const std::optional<foundation::Error>& refusal() const { return refusal_; }

    // The HTTP status of the page's main resource; 0 for none.
    void setStatus(int status) { status_ = status; }
    int status() const { return status_; }

private:
    void count(bool on);

    std::string requestedURL_;
    std::optional<std::filesystem::path> baseFolder_;
    unsigned long ticket_ = 0;
    bool preparing_ = false;
    bool loading_ = false;
    bool counted_ = false; // counted as outside work
    bool quiet_ = false;
    std::optional<foundation::Error> refusal_;
    int status_ = 0;
};

} // namespace web
