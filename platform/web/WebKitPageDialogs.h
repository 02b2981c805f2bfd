#pragma once
#include <functional>
#include <memory>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace web {

class WebView;

// A page's alert, confirm and prompt go to the view's delegate, which may show them and answer
// when the person does: the dialog is held until then, and the page with it, never the program.
// Otherwise they are answered at once as on a page without dialogs (dismissed, not confirmed, no
// text): the engine's own dialog would stop the page until someone closed it, and a page loaded
// unseen has no one. Leaving the page is never held up.
class PageDialogs : public std::enable_shared_from_this<PageDialogs> {
public:
    // `answered`: a held dialog's answer has reached the page, which goes on. `holds`: a dialog
    // shown to the person holds the page from now on.
    explicit PageDialogs(std::function<void()> answered, std::function<void()> holds = nullptr)
        : answered_(std::move(answered)), holds_(std::move(holds)) {}
    // Dismisses the dialogs still held: their page goes with the view.
    ~PageDialogs();
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    // The engine's question: asks the delegate of `owner`, whose page `widget` shows. Answers
    // the engine's signal (always handled).
    int ask(WebKitScriptDialog* dialog, WebView& owner, GtkWidget* widget);
    // A dialog waits for the person, and the page with it: the page draws and answers nothing.
    bool holding() const { return !held_.empty(); }

private:
    // Answers a held dialog once; `text` null: a prompt without one.
    void answer(WebKitScriptDialog* dialog, bool confirmed, const char* text);

    std::function<void()> answered_, holds_;
    std::vector<WebKitScriptDialog*> held_;
};

} // namespace web
