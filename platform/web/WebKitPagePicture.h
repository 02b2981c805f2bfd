#pragma once
#include <functional>
#include <memory>

#include "platform/graphics/Image.h"

typedef struct _WebKitWebView WebKitWebView;

namespace web {

// The pictures of a page, drawn by the page's process, and the last one of them: a page held by
// its dialog (until the person answers) draws none, and shows its last picture meanwhile.
class PagePicture {
public:
    // Asks the engine for a picture of the view's visible part; `done` hears when it came or
    // failed, on GLib's loop, while this lives. `pointsWide`: the viewport's width in points.
    void ask(::WebKitWebView* view, double pointsWide, std::function<void()> done);
    // The last picture taken; null before the first.
    const std::shared_ptr<const gfx::Image>& last() const { return state_->picture; }

private:
    struct State {
        std::shared_ptr<const gfx::Image> picture;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace web
