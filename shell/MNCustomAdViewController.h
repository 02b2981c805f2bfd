/*
 * Declares a web screen that acts as its own web view delegate, so page loads report straight back
 * to the object that owns the buttons. The setters only store values: the page address, the logo
 * and its hiding must be set before the view loads, because viewDidLoad reads them once. The view
 * accessors expose what loadView and viewDidLoad build.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebView.h"

// A sponsor's page with a browsing toolbar (back, forward, share) and an "Advertise Here" link
// to the advertising page. Its owner sets the addresses and the logo and presents it inside a
// navigation controller.
class MNCustomAdViewController : public ui::ViewController, public web::WebViewDelegate {
public:
    MNCustomAdViewController() = default;

    const std::string& urlString() const { return urlString_; }
    void setUrlString(std::string url) { urlString_ = std::move(url); }
    const std::string& advertiseUrlString() const { return advertiseUrlString_; }
    // Read at each tap on the label, so unlike the page address it may still change while the
    // screen is up.
    void setAdvertiseUrlString(std::string url) { advertiseUrlString_ = std::move(url); }
    const ui::ImageRef& titleImage() const { return titleImage_; }
    void setTitleImage(ui::ImageRef image) { titleImage_ = std::move(image); }
    bool hideTitleLogo() const { return hideTitleLogo_; }
    void setHideTitleLogo(bool hide) { hideTitleLogo_ = hide; }

    // This and the next three accessors return null until loadView has run.
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::ActivityIndicator>& spinner() const { return spinner_; }
    const std::shared_ptr<ui::View>& contentSubview() const { return contentSubview_; }
    // The three item accessors return null before viewDidLoad, and again once nothing holds the
    // items any longer.
    ui::BarButtonItem* prevItem() const { return prevItem_.get(); }
    ui::BarButtonItem* nextItem() const { return nextItem_.get(); }
    ui::BarButtonItem* actionItem() const { return actionItem_.get(); }
    const std::shared_ptr<ui::Label>& advertiseLabel() const { return advertiseLabel_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void done();
    void goBack();
    void goForward();
    void share();
    void advertise();
    // Takes the state from the web view at each call, so calling it again does no harm.
    void updateToolbarButtons();

    void webViewDidStartLoad(web::WebView&) override;
    void webViewDidFinishLoad(web::WebView&) override;
    void webViewDidFailLoad(web::WebView&, const foundation::Error&) override;

    // One colour for both the toolbar and the label, which has to be tinted by itself.
    static ui::Color tintColor() { return ui::Color::rgb(50, 148, 255); }

private:
    std::string urlString_;
    std::string advertiseUrlString_;
    ui::ImageRef titleImage_;
    bool hideTitleLogo_ = false;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::ActivityIndicator> spinner_;
    std::shared_ptr<ui::Label> advertiseLabel_;
    // Held by the toolbar; the screen only points at them.
    ui::Weak<ui::BarButtonItem> prevItem_;
    ui::Weak<ui::BarButtonItem> nextItem_;
    ui::Weak<ui::BarButtonItem> actionItem_;
};
