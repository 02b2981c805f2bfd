#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebView.h"

// The in-app browser: a web address, or an HTML text when no address is set. The opener sets
// one of them (and usually a title) before it shows the screen. A spinner shows until the
// first page has finished loading.
class QVBlogViewController : public ui::ViewController, public web::WebViewDelegate {
public:
    explicit QVBlogViewController(std::string interfaceFile = "QVBlogViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::string& URLString() const { return URLString_; }
    void setURLString(std::string url) { URLString_ = std::move(url); }
    const std::optional<std::string>& htmlContentString() const { return htmlContentString_; }
    void setHtmlContentString(std::optional<std::string> html) { htmlContentString_ = std::move(html); }

    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::ActivityIndicator>& progressIndicator() const { return progressIndicator_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    void webViewDidFinishLoad(web::WebView&) override;

private:
    std::string interfaceFile_;
    std::string URLString_;
    std::optional<std::string> htmlContentString_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ActivityIndicator> progressIndicator_;
};
