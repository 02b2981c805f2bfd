#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;
typedef struct _WebKitWebView WebKitWebView;

namespace web {

// An element of the page shown on the whole screen leaves it on Escape wherever the keys go: a
// click on what the program draws beside the page takes them from the page, which alone knew
// the key. Held by the page's window while the element is shown so.
class FullScreenEscape {
public:
    FullScreenEscape() = default;
    ~FullScreenEscape() { changed(nullptr, false); }
    FullScreenEscape(const FullScreenEscape&) = delete;
    FullScreenEscape& operator=(const FullScreenEscape&) = delete;

    // The engine showed an element of `view` on the whole screen (`on`) or ended it.
    void changed(::WebKitWebView* view, bool on);

private:
    ::WebKitWebView* view_ = nullptr;
    GtkEventController* escape_ = nullptr;
    GtkWidget* window_ = nullptr;
};

} // namespace web
