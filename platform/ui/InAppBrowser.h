#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

namespace ui {

// A web page of another site shown over the application, the platform's in-app browser: one
// address in an on-screen web view of its own (no script handlers, a private cookie store that
// ends with it), under a bar in the preferred tint that names the site shown, with "Back" and
// "Forward" through what the person opened in it (also the desktop's keys and mouse buttons for
// them), and "Done", which closes it. What it shows no page of (a mail address, a download) goes
// to the desktop. Presented modally by the screen that opens the address.
class InAppBrowserViewController : public NavigationController {
public:
    explicit InAppBrowserViewController(std::string url);
    // A page's request: a form that sends (its fields, if any, in formFields) is sent with its
    // method, encoding and fields; anything else is loaded by its address.
    explicit InAppBrowserViewController(web::URLRequest request);

    const std::string& url() const { return url_; }
    std::optional<gfx::Color> preferredBarTintColor() { return navigationBar().barTintColor(); }
    void setPreferredBarTintColor(std::optional<gfx::Color> color) { navigationBar().setBarTintColor(color); }
    // The page's web view (made with the screen's view).
    std::shared_ptr<WebView> webView() const;
    // Closes the browser ("Done").
    void done();

private:
    std::string url_;
};

} // namespace ui
