#pragma once
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace ui {
class WebView;
}

namespace web {

class PageNavigator;

// The screen of one page that a page navigator visits: it holds the page's address and the
// page view in which the navigator shows its one web view, and tells the navigator when it
// appears. Passing the first appearance on (calling this class's viewWillAppear and
// viewDidAppear) is what lets the navigator complete the visit; a screen that holds it back
// keeps the page from loading.
class VisitableViewController : public ui::ViewController {
public:
    explicit VisitableViewController(std::string url);

    const std::string& visitableURL() const { return url_; }
    // Made on first use; the navigator places the web view in it, filling it.
    std::shared_ptr<ui::View> visitableView();
    // The page's web view while this screen shows it; null otherwise.
    std::shared_ptr<ui::WebView> visitableWebView() const;

    // Asks the navigator to load this screen's page again.
    void reloadVisitable();
    // The navigator tells the screen that its page has rendered (finished, with its title).
    virtual void visitableDidRender() {}

    // Installs the page view over the whole view.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Keeps the page clear of the bars, as a scrolling page's insets would.
    void viewDidLayoutSubviews() override;

private:
    void placeWebView();
    friend class PageNavigator;
    std::string url_;
    std::shared_ptr<ui::View> pageView_;
    std::weak_ptr<PageNavigator> navigator_;
    bool appearancePassedOn_ = false;
    bool rendered_ = false; // its page has shown once
};

} // namespace web
