#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"

typedef struct _WebKitWebView WebKitWebView;

namespace web {

// The pictures of a page, drawn by the page's process, and the last one of them: a page held by
// its dialog (until the person answers) draws none, and shows its last picture meanwhile, if it
// is of the document that asks.
class PagePicture {
public:
    // Asks the engine for a picture of the view's visible part; `done` hears when it came or
    // failed, on GLib's loop, while this lives. `pointsWide`: the viewport's width in points.
    void ask(::WebKitWebView* view, double pointsWide, std::function<void()> done);
    // The last picture taken; null before the first.
    const std::shared_ptr<const gfx::Image>& last() const { return state_->picture; }
    // A new document is shown: the pictures asked before are of another.
    void newDocument() { ++state_->document; }
    // The picture to show under a dialog that holds the page at `url`: the last one, if of this
    // document. A document that asked before it was ever pictured (from its load handler, say)
    // has none: null, and the reason is told once on the standard error.
    std::shared_ptr<const gfx::Image> underDialog(const std::string& url);

private:
    struct State {
        std::shared_ptr<const gfx::Image> picture;
        unsigned long document = 1; // the document shown now
        unsigned long pictured = 0; // the document the picture was asked of
        unsigned long told = 0;     // the document told of as having no picture
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace web
