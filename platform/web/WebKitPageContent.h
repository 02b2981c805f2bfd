#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace web {

// What the page's content manager holds for us: the scripts every document runs before its own
// (kFrameNavigationScript, kMuteFramesScript, kPageTimersScript), and the rules that keep the
// page's resources to its base folder's files and, while the network is off, off the network.
class PageContent : public std::enable_shared_from_this<PageContent> {
public:
    // `frameLoaded`: a frame's element told of its load.
    explicit PageContent(std::function<void()> frameLoaded);
    ~PageContent();
    PageContent(const PageContent&) = delete;
    PageContent& operator=(const PageContent&) = delete;

    WebKitUserContentManager* manager() const { return manager_; }
    // Blocks file addresses outside `baseFolder` for every resource of the page, and every
    // network address unless `network`; `then` runs once the rules hold.
    void restrict(const std::optional<std::filesystem::path>& baseFolder, bool network, std::function<void()> then);

private:
    std::function<void()> frameLoaded_;
    WebKitUserContentManager* manager_ = nullptr;
    WebKitUserContentFilter* filter_ = nullptr; // the rules in force
};

} // namespace web
