#pragma once
#include <memory>
#include <string>

#include "platform/web/WebView.h"

typedef struct _JSCContext JSCContext;

namespace web {

// A page without a screen: loads a local HTML page, runs its scripts in the script engine and
// answers evaluations. There is no document: only the scripts and the message handlers exist.
//
// A load runs on the main loop after the call returns: the navigation policy is asked, the
// start reported, the page's scripts read (inline blocks and relative src files inside the
// base folder, in page order) and run, then the finish reported. A page address that is not a
// readable local file, or a script outside the base folder or unreadable, fails the load and
// leaves an empty page. A script that throws is reported on stderr and the page goes on.
class HiddenWebView : public WebView {
public:
    HiddenWebView();
    ~HiddenWebView() override;

    // Only file:// addresses load; the page's folder is its base folder.
    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) override;
    void stopLoading() override;
    bool isLoading() const override;
    std::string url() const override;
    std::string evaluate(const std::string& script) override;

protected:
    void scriptMessageHandlersChanged() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;

    void startLoad(unsigned long load, const URLRequest& request, std::optional<std::string> html,
                   std::filesystem::path baseFolder);
    bool stillCurrent(unsigned long load) const;
    void failLoad(unsigned long load, foundation::Error error);
};

// The scripts of a page in page order, as the hidden page runs them.
struct PageScript {
    bool external = false;
    std::string src;  // external: the src attribute as written
    std::string text; // inline: the script text
    unsigned line = 1; // inline: the page line the text starts on
};
std::vector<PageScript> scriptsInPage(const std::string& html);

// The file a page's relative script address names inside `baseFolder`, or none when the
// address is absolute, has a scheme, climbs with "..", or leads outside the folder.
std::optional<std::filesystem::path> resolveScriptPath(const std::filesystem::path& baseFolder,
                                                       const std::string& src);

// A script of a page, read and ready to run.
struct ReadyScript {
    std::string text, uri;
    unsigned line = 1;
};
enum class ScriptsRead { Ready, OutsideFolder, Unreadable };
// Every script of the page read before any runs, as the hidden page and a page's own script
// engine read them: inline blocks under `pageURL`, relative script files inside `baseFolder`.
// A script outside the folder or unreadable stops the reading (`ready` is then incomplete).
ScriptsRead readPageScripts(const std::string& html, const std::filesystem::path& baseFolder,
                            const std::string& pageURL, std::vector<ReadyScript>& ready);
// Runs one script of a page; one that throws is reported on stderr and the page goes on.
void runPageScript(JSCContext* context, const ReadyScript& script);
// The value of `script` as WebView::evaluate answers it: "" on an error or for undefined and
// null, strings as they are, objects as JSON (a function has none and answers "").
std::string evaluateScript(JSCContext* context, const std::string& script);

} // namespace web
