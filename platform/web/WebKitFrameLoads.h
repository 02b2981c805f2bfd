#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _WebKitWebResource WebKitWebResource;
typedef struct _WebKitURIRequest WebKitURIRequest;

namespace web {

// Frames' loads the page's own load does not cover (a frame the page sent on, added, or that
// moved itself on from a timer or a refresh): from the navigation the view let go until the
// frame's element tells of its load, its document's request fails (a refusal, a frame removed or
// sent elsewhere meanwhile) or its reply brings no document. Against what the engine might not
// tell, a count that has had no news of frames for the loop's wait without a step is let go.
class FrameLoads : public std::enable_shared_from_this<FrameLoads> {
public:
    // `ended`: a frame's load ended (the page may go on from it).
    explicit FrameLoads(std::function<void()> ended) : ended_(std::move(ended)) {}

    bool loading() const;
    // A frame's navigation to `url` was let go.
    void began(const std::string& url);
    // A frame's load ended: its element told, or its reply brings no document.
    void ended();
    // The document went, with its frames.
    void gone();
    // A resource of the page starts: the request of a frame's document let go is followed to
    // its failure.
    void resourceStarted(WebKitWebResource* resource, WebKitURIRequest* request);

private:
    using Clock = std::chrono::steady_clock;
    std::function<void()> ended_;
    int loads_ = 0;
    std::vector<std::string> requests_; // let go; their requests not seen yet
    Clock::time_point news_{};
};

} // namespace web
